#include "desktop/host/embedded_server.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "server/auth/auth.hpp"
#include "server/demo/demo.hpp"
#include "server/storage/db.hpp"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// Today on this machine: the day a new demo database is anchored to, so that its processing
// date is the day the operator first sees it and today's contracts are listed at once.
wire::Date localToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return wire::Date::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

fs::path EmbeddedServer::defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && fs::path(x).is_absolute())
    return fs::path(x) / "pag16000";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local/share/pag16000";
  return fs::current_path() / "pag16000";
}

fs::path EmbeddedServer::passwordFile(const fs::path& dataDir) {
  return dataDir / "demo-password";
}

std::string generatePassword() {
  if (sodium_init() < 0) throw std::runtime_error("Gerador aleatório indisponível.");
  static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string p;
  for (int i = 0; i < 12; ++i) p.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return p;
}

std::optional<std::string> readPasswordFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

bool writePasswordFile(const fs::path& file, const std::string& password) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = password + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = (::fsync(fd) == 0) && ok;
  ::close(fd);
  if (!ok) fs::remove(file);
  return ok;
}

EmbeddedServer::EmbeddedServer(const fs::path& dataDir, const std::string& tlsCert,
                               const std::string& tlsKey) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec)
    throw std::runtime_error("Não foi possível criar a pasta de dados " + dataDir.string() + ".");
  fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace, ec);
  dbFile_ = dataDir / "pag16000.db";
  const bool fresh = !fs::exists(dbFile_);
  const fs::path pwFile = passwordFile(dataDir);

  if (const char* env = std::getenv("PAG16000_DEMO_PASSWORD"); env && *env) {
    password_ = env;
  } else if (auto kept = readPasswordFile(pwFile)) {
    password_ = *kept;
    // Demo data made afresh (the database was removed) take the kept password too, and the
    // loader has no reason to make up and print one of its own.
    ::setenv("PAG16000_DEMO_PASSWORD", kept->c_str(), 1);
  } else if (fresh) {
    // The demo data are about to be created: their password is kept where the next start
    // finds it, and handed to the loader through the variable it reads.
    std::string p = generatePassword();
    fs::remove(pwFile, ec);
    if (!writePasswordFile(pwFile, p))
      throw std::runtime_error("Não foi possível gravar " + pwFile.string() + ".");
    ::setenv("PAG16000_DEMO_PASSWORD", p.c_str(), 1);
    password_ = p;
  }

  try {
    // Only a new database gets demo data; one that exists keeps its dates.
    server::app::DemoOptions demo;
    demo.anchor = localToday();
    embedded_ = server::app::openEmbedded("sqlite:" + dbFile_.string(), true, {}, demo);
  } catch (const std::exception& e) {
    throw std::runtime_error("Não foi possível abrir o banco de dados " + dbFile_.string() + ": " +
                             e.what());
  }
  fs::permissions(dbFile_, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, ec);
  if (embedded_.demoLoaded && password_ && server::auth::demoPassword() != *password_) {
    // The loader keeps the first password it saw in this process; the demo operators must
    // open with the one kept beside this database.
    auto tx = embedded_.db->begin(server::storage::Mode::Write);
    for (const auto& op : server::demo::codes::kOperators) {
      auto name = tx.query("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?",
                           {server::storage::Param(op)});
      if (!name.empty()) server::auth::createOperator(tx, op, name[0].text(0), *password_);
    }
    tx.commit();
  }

  server::http::HttpOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.workers = 4;
  options.tlsCert = tlsCert;
  options.tlsKey = tlsKey;
  http_ = std::make_unique<server::http::HttpServer>(*embedded_.app, options);
  if (!http_->bind()) throw std::runtime_error("Não foi possível abrir o servidor local.");
  port_ = http_->port();
  thread_ = std::thread([this] {
    http_->run();
    served_ = true;
  });
}

EmbeddedServer::~EmbeddedServer() {
  // A stop that comes before the loop has started listening does not reach it: ask until the
  // loop has returned (a server made and dropped at once hung here).
  if (http_ && thread_.joinable()) {
    while (!served_) {
      http_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (thread_.joinable()) thread_.join();
}

wire::Date EmbeddedServer::processingDate(const std::string& branch) const {
  auto tx = embedded_.db->begin(server::storage::Mode::Read);
  auto r = tx.query("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = ?",
                    {server::storage::Param(branch)});
  return r.empty() ? wire::Date() : r[0].date(0);
}

OperatorInfo EmbeddedServer::operatorInfo(const std::string& op) const {
  OperatorInfo info;
  auto tx = embedded_.db->begin(server::storage::Mode::Read);
  auto name = tx.query("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?",
                       {server::storage::Param(op)});
  info.name = name.empty() ? op : name[0].text(0);
  auto branch = tx.query(
      "SELECT F.CDFILIAL, P.DTPROCESSA FROM OPERADOR_EMPRESA O "
      "JOIN FILIAL F ON F.CDEMPRESA = O.CDEMPRESA "
      "LEFT JOIN DTPROCFILIAL P ON P.CDFILIAL = F.CDFILIAL "
      "WHERE O.CDOPERADOR = ? ORDER BY O.CDEMPRESA, F.CDFILIAL",
      {server::storage::Param(op)});
  if (!branch.empty()) {
    info.branch = branch[0].text(0);
    info.processingDate = branch[0].date(1);
  }
  return info;
}

}  // namespace desktop
