// pag16000-server: the application server of the loan and leasing module.
//
//   pag16000-server [--listen ADDR:PORT] [--db URL] [--init] [--demo [--demo-scale N]]
//                   [--workers N] [--conn-per-address N] [--db-pool N] [--token-hours H]
//                   [--tls-cert FILE --tls-key FILE | --plain-http] [--log-level LEVEL]

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "server/app/app.hpp"
#include "server/app/embedded.hpp"
#include "server/http/http_server.hpp"
#include "server/storage/migrate.hpp"

namespace {

const char* kUsage =
    "Usage: pag16000-server [options]\n"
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
    "  --tls-cert FILE      serve HTTPS with this PEM certificate (chain)\n"
    "  --tls-key FILE       its PEM key, readable by the server's user only\n"
    "  --plain-http         allow plain HTTP on an address other than loopback\n"
    "  --log-level LEVEL    trace, debug, info, warn, error (default info)\n";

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
  std::string logLevel = "info";
  std::string tlsCert, tlsKey;
  bool plainHttp = false;
};

int parse(int argc, char** argv, Cli& cli) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (auto eq = a.find('='); eq != std::string::npos) {
        out = a.substr(eq + 1);
        a = a.substr(0, eq);
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    auto number = [&](auto& out) {
      try {
        long long n = std::stoll(v);
        if (n < 0) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(n);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
    std::string name = a.substr(0, a.find('='));
    // Each option's work is in its condition: the branches are not copies of one another.
    // NOLINTBEGIN(bugprone-branch-clone)
    if (name == "--help" || name == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (name == "--init") {
      cli.init = true;
    } else if (name == "--demo") {
      cli.demo = true;
    } else if (name == "--plain-http") {
      cli.plainHttp = true;
    } else if (name == "--tls-cert" && value(v)) {
      cli.tlsCert = v;
    } else if (name == "--tls-key" && value(v)) {
      cli.tlsKey = v;
    } else if (name == "--listen" && value(v)) {
      cli.listen = v;
    } else if (name == "--db" && value(v)) {
      cli.db = v;
    } else if (name == "--demo-scale" && value(v) && number(cli.demoScale)) {
    } else if (name == "--workers" && value(v) && number(cli.workers) && cli.workers > 0) {
    } else if (name == "--conn-per-address" && value(v) && number(cli.connPerAddress) &&
               cli.connPerAddress > 0) {
    } else if (name == "--db-pool" && value(v) && number(cli.dbPool) && cli.dbPool > 0) {
    } else if (name == "--token-hours" && value(v) && number(cli.tokenHours) &&
               cli.tokenHours > 0) {
    } else if (name == "--max-payload" && value(v) && number(cli.maxPayloadMb) &&
               cli.maxPayloadMb > 0) {
    } else if (name == "--log-level" && value(v)) {
      cli.logLevel = v;
    } else {
      std::cerr << "pag16000-server: bad option " << a << "\n" << kUsage;
      return 2;
    }
    // NOLINTEND(bugprone-branch-clone)
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Cli cli;
  if (int rc = parse(argc, argv, cli); rc >= 0) return rc;

  spdlog::set_default_logger(spdlog::stderr_color_mt("server"));
  spdlog::set_level(spdlog::level::from_str(cli.logLevel));
  spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");

  server::http::HttpOptions http;
  if (!parseListen(cli.listen, http.host, http.port)) {
    std::cerr << "pag16000-server: --listen expects ADDR:PORT, got " << cli.listen << "\n";
    return 2;
  }
  http.workers = cli.workers;
  http.maxConnectionsPerAddress = cli.connPerAddress;
  http.maxPayload = cli.maxPayloadMb << 20;
  http.tlsCert = cli.tlsCert;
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
