// pag16000-server: the application server of the loan and leasing module.
//
//   pag16000-server [--config FILE] [--listen ADDR:PORT] [--db URL] [--init]
//                   [--demo [--demo-scale N]] [--workers N] [--conn-per-address N]
//                   [--db-pool N] [--token-hours H] [--max-payload MB]
//                   [--max-bodies MB] [--header-seconds S]
//                   [--tls-cert FILE --tls-key FILE | --plain-http] [--log-level LEVEL]
//   pag16000-server --make-certificate NAMES --tls-cert FILE --tls-key FILE

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server/app/app.hpp"
#include "server/app/embedded.hpp"
#include "server/http/certificate.hpp"
#include "server/http/http_server.hpp"
#include "server/storage/migrate.hpp"

namespace {

const char* kUsage =
    "Usage: pag16000-server [options]\n"
    "  --config FILE        read the settings of FILE first (NAME = VALUE lines, NAME an\n"
    "                       option below without its dashes); the command line wins\n"
    "  --listen ADDR:PORT   address to serve on (default 127.0.0.1:8211)\n"
    "  --db URL             sqlite:PATH or postgresql://... (default: a SQLite file in the\n"
    "                       user's data folder)\n"
    "  --init               create or migrate the schema, then exit\n"
    "  --demo               load the demo data into an empty database, then serve\n"
    "  --demo-scale N       with --demo: N extra generated contracts\n"
    "  --workers N          threads answering calls at the same time (default 64)\n"
    "  --conn-per-address N open connections allowed per client address (default 64)\n"
    "  --db-pool N          database connections per kind, read and write (default 16)\n"
    "  --token-hours H      lifetime of a login (default 12)\n"
    "  --max-payload MB     largest request body (default 64)\n"
    "  --max-bodies MB      bytes of all request bodies being received at once (default 256)\n"
    "  --header-seconds S   time a request's headers have to arrive (default 10)\n"
    "  --trusted-proxies A,B  proxies whose X-Forwarded-For gives the client's address\n"
    "  --tls-cert FILE      serve HTTPS with this PEM certificate (chain)\n"
    "  --tls-key FILE       its PEM key, readable by the server's user only\n"
    "  --plain-http         allow plain HTTP on an address other than loopback\n"
    "  --log-level LEVEL    trace, debug, info, warn, error (default info)\n"
    "  --make-certificate NAMES\n"
    "                       write a new key (--tls-key) and a self-signed certificate\n"
    "                       (--tls-cert) for the host names and addresses NAMES (separated\n"
    "                       by commas), then exit\n";

bool parseListen(const std::string& s, std::string& host, int& port) {
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = s.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  try {
    std::size_t used = 0;
    port = std::stoi(s.substr(colon + 1), &used);
    return used == s.size() - colon - 1 && port >= 0 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

struct Cli {
  std::string listen = "127.0.0.1:8211";
  std::string db;
  bool init = false, demo = false;
  std::size_t demoScale = 0;
  int workers = 64;
  int connPerAddress = 64;
  // Connections per kind (read, write); a worker waits for a free one. PostgreSQL allows 100
  // connections by default, shared by every server in front of it.
  int dbPool = 16;
  int tokenHours = 12;
  std::size_t maxPayloadMb = 64;
  std::size_t maxBodiesMb = 256;
  int headerSeconds = 10;
  std::vector<std::string> trustedProxies;
  std::string logLevel = "info";
  std::string tlsCert, tlsKey;
  bool plainHttp = false;
  // Actions of the command line only.
  std::string config, makeCertificate;
  bool dbFromCommandLine = false;
};

template <class T>
bool positive(const std::string& v, T& out, bool zeroAllowed = false) {
  try {
    std::size_t used = 0;
    long long n = std::stoll(v, &used);
    if (used != v.size() || n < (zeroAllowed ? 0 : 1)) return false;
    out = static_cast<T>(n);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool flag(const std::string& v, bool& out) {
  if (v == "true" || v == "yes" || v == "1") {
    out = true;
    return true;
  }
  if (v == "false" || v == "no" || v == "0") {
    out = false;
    return true;
  }
  return false;
}

// Addresses separated by commas.
bool addresses(const std::string& v, std::vector<std::string>& out) {
  out.clear();
  std::size_t from = 0;
  while (from <= v.size()) {
    std::size_t comma = v.find(',', from);
    if (comma == std::string::npos) comma = v.size();
    std::string a = v.substr(from, comma - from);
    a.erase(0, a.find_first_not_of(" \t"));
    a.erase(a.find_last_not_of(" \t") + 1);
    if (!a.empty()) out.push_back(a);
    from = comma + 1;
  }
  return !out.empty();
}

bool text(const std::string& v, std::string& out) {
  out = v;
  return !v.empty();
}

// Every setting: an option of the command line (--NAME VALUE, --NAME=VALUE, or --NAME for a
// flag) and a line of the configuration file (NAME = VALUE; a flag's value true or false).
struct Setting {
  const char* name;
  bool isFlag;
  bool (*set)(Cli&, const std::string&);
};

const Setting kSettings[] = {
    {"listen", false, [](Cli& c, const std::string& v) { return text(v, c.listen); }},
    {"db", false, [](Cli& c, const std::string& v) { return text(v, c.db); }},
    {"demo", true, [](Cli& c, const std::string& v) { return flag(v, c.demo); }},
    {"demo-scale", false,
     [](Cli& c, const std::string& v) { return positive(v, c.demoScale, true); }},
    {"workers", false, [](Cli& c, const std::string& v) { return positive(v, c.workers); }},
    {"conn-per-address", false,
     [](Cli& c, const std::string& v) { return positive(v, c.connPerAddress); }},
    {"db-pool", false, [](Cli& c, const std::string& v) { return positive(v, c.dbPool); }},
    {"token-hours", false, [](Cli& c, const std::string& v) { return positive(v, c.tokenHours); }},
    {"max-payload", false,
     [](Cli& c, const std::string& v) { return positive(v, c.maxPayloadMb); }},
    {"max-bodies", false, [](Cli& c, const std::string& v) { return positive(v, c.maxBodiesMb); }},
    {"header-seconds", false,
     [](Cli& c, const std::string& v) { return positive(v, c.headerSeconds); }},
    {"trusted-proxies", false,
     [](Cli& c, const std::string& v) { return addresses(v, c.trustedProxies); }},
    {"tls-cert", false, [](Cli& c, const std::string& v) { return text(v, c.tlsCert); }},
    {"tls-key", false, [](Cli& c, const std::string& v) { return text(v, c.tlsKey); }},
    {"plain-http", true, [](Cli& c, const std::string& v) { return flag(v, c.plainHttp); }},
    {"log-level", false, [](Cli& c, const std::string& v) { return text(v, c.logLevel); }},
};

const Setting* findSetting(std::string_view name) {
  for (const auto& s : kSettings)
    if (name == s.name) return &s;
  return nullptr;
}

std::string trim(std::string s) {
  const char* blanks = " \t\r";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// The configuration file's settings into `cli`; an error's text, or "" when all went in.
std::string readConfig(const std::string& file, Cli& cli) {
  std::ifstream in(file);
  if (!in) return "cannot read " + file + ": " + std::strerror(errno);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    std::string name = trim(line.substr(0, eq));
    const Setting* s = eq == std::string::npos ? nullptr : findSetting(name);
    if (!s) return fmt::format("{}:{}: not a setting: {}", file, n, name);
    std::string value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (!s->set(cli, value))
      return fmt::format("{}:{}: bad value for {}: {}", file, n, name, value);
  }
  return {};
}

// -1: go on; otherwise the exit status.
int parse(int argc, char** argv, Cli& cli) {
  // The configuration file first, so that the command line wins over it.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--config=")) cli.config = a.substr(9);
    if (a == "--config" && i + 1 < argc) cli.config = argv[i + 1];
  }
  if (!cli.config.empty()) {
    if (std::string error = readConfig(cli.config, cli); !error.empty()) {
      std::cerr << "pag16000-server: " << error << "\n";
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    bool inline_ = false;
    if (auto eq = a.find('='); eq != std::string::npos && a.starts_with("--")) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inline_ = true;
    }
    auto next = [&]() {
      if (inline_) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    auto bad = [&]() {
      std::cerr << "pag16000-server: bad option " << argv[i] << "\n" << kUsage;
      return 2;
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--init") {
      cli.init = true;
      continue;
    }
    if (a == "--config") {
      if (!next()) return bad();
      continue;
    }
    if (a == "--make-certificate") {
      if (!next() || value.empty()) return bad();
      cli.makeCertificate = value;
      continue;
    }
    const Setting* s = a.starts_with("--") ? findSetting(std::string_view(a).substr(2)) : nullptr;
    if (!s) return bad();
    if (s->isFlag && !inline_) value = "true";
    if (!s->isFlag && !next()) return bad();
    if (!s->set(cli, value)) return bad();
    if (a == "--db") cli.dbFromCommandLine = true;
  }
  return -1;
}

std::vector<std::string> splitNames(const std::string& names) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= names.size()) {
    auto comma = names.find(',', from);
    std::string n = trim(names.substr(from, comma == std::string::npos ? comma : comma - from));
    if (!n.empty()) out.push_back(n);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

// A PostgreSQL URL with a password in it: postgresql://user:pass@host/… or ?password=….
bool urlHasPassword(const std::string& url) {
  if (!url.starts_with("postgres")) return false;
  auto scheme = url.find("://");
  auto at = url.find('@');
  if (scheme != std::string::npos && at != std::string::npos && url.find(':', scheme + 3) < at)
    return true;
  return url.find("password=") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  Cli cli;
  if (int rc = parse(argc, argv, cli); rc >= 0) return rc;

  spdlog::set_default_logger(spdlog::stderr_color_mt("server"));
  spdlog::set_level(spdlog::level::from_str(cli.logLevel));
  spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");

  if (!cli.makeCertificate.empty()) {
    if (cli.tlsCert.empty() || cli.tlsKey.empty()) {
      std::cerr << "pag16000-server: --make-certificate needs --tls-cert and --tls-key, the "
                   "files to write\n";
      return 2;
    }
    try {
      server::http::makeSelfSignedCertificate(splitNames(cli.makeCertificate), cli.tlsCert,
                                              cli.tlsKey);
    } catch (const std::exception& e) {
      std::cerr << "pag16000-server: " << e.what() << "\n";
      return 1;
    }
    std::printf("pag16000-server: wrote %s and %s\n", cli.tlsKey.c_str(), cli.tlsCert.c_str());
    return 0;
  }
  if (cli.dbFromCommandLine && urlHasPassword(cli.db))
    spdlog::warn(
        "the password in --db can be read by every user in the process list; put the "
        "URL in the configuration file (--config) instead");
  if (!cli.config.empty() && urlHasPassword(cli.db)) {
    struct stat st {};
    if (::stat(cli.config.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0)
      spdlog::warn("{} holds the database password and every user may read it (chmod o-r)",
                   cli.config);
  }

  server::http::HttpOptions http;
  if (!parseListen(cli.listen, http.host, http.port)) {
    std::cerr << "pag16000-server: --listen expects ADDR:PORT, got " << cli.listen << "\n";
    return 2;
  }
  http.workers = cli.workers;
  http.maxConnectionsPerAddress = cli.connPerAddress;
  http.maxPayload = cli.maxPayloadMb << 20;
  http.maxBodyBytes = cli.maxBodiesMb << 20;
  http.headerTimeout = std::chrono::seconds(cli.headerSeconds);
  http.tlsCert = cli.tlsCert;
  http.trustedProxies = cli.trustedProxies;
  http.tlsKey = cli.tlsKey;
  http.allowPlainHttp = cli.plainHttp;

  std::string url = cli.db.empty() ? server::app::defaultDatabaseUrl() : cli.db;
  try {
    if (url.starts_with("sqlite:")) {
      std::filesystem::path p = url.substr(7);
      if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    }
    server::storage::Options dbo;
    dbo.poolSize = cli.dbPool;
    auto db = server::storage::Db::open(url, dbo);
    int version = server::storage::migrate(*db);
    spdlog::info("database {} at schema version {}", db->describe(), version);
    // A new installation: logins are refused with this same text until an operator exists.
    if (!cli.demo && server::app::databaseEmpty(*db))
      spdlog::warn("{}", server::app::kNoOperatorText);
    if (cli.init) return 0;

    if (cli.demo) {
      if (!server::app::databaseEmpty(*db)) {
        spdlog::info("demo: the database already holds data; serving it as it is");
      } else if (const auto* load = server::app::demoLoader()) {
        (*load)(*db, server::app::DemoOptions{cli.demoScale});
        spdlog::info("demo: data loaded");
      } else {
        spdlog::warn("demo: this build has no demo data to load; serving the empty database");
      }
    }

    server::app::AppOptions ao;
    ao.tokenLifetime = std::chrono::hours(cli.tokenHours);
    server::app::App app(*db, server::app::methods(), server::app::queries(), ao);
    server::http::HttpServer srv(app, http);
    server::http::stopOnSignals(srv);
    if (!srv.bind()) return 1;
    std::printf("pag16000-server listening on %s:%d\n", http.host.c_str(), srv.port());
    std::fflush(stdout);
    srv.run();
    return 0;
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
    return 1;
  }
}
