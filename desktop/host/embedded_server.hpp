#pragma once
// The application server inside the desktop program: the SQLite database in the user's data
// folder (created with the demo data on first run), served over HTTP on a loopback port that
// the system picks, in a thread of its own.
//
// The demo operators' password is never built in: PAG16000_DEMO_PASSWORD when set, otherwise
// the one kept in "demo-password" beside the database (readable by the user alone), which is
// generated when the database is created.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/app/embedded.hpp"
#include "server/http/http_server.hpp"
#include "wire/date.hpp"

namespace desktop {

struct OperatorInfo {
  std::string name;
  std::string branch;  // the first branch of the first company the operator reaches
  wire::Date processingDate;
};

class EmbeddedServer {
 public:
  // Opens (creating it when needed) the database in `dataDir` and starts serving. Throws
  // std::runtime_error with the operator's text when it cannot. With a certificate and key
  // (PEM files) it serves HTTPS on that port instead, as a shared server does.
  explicit EmbeddedServer(const std::filesystem::path& dataDir, const std::string& tlsCert = {},
                          const std::string& tlsKey = {});
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& databaseFile() const { return dbFile_; }
  // The demo password, when it is known (the environment or the kept file).
  const std::optional<std::string>& demoPassword() const { return password_; }
  bool demoLoaded() const { return embedded_.demoLoaded; }
  // The operator's name, processing branch and its date, read from the database.
  OperatorInfo operatorInfo(const std::string& op) const;
  // Processing date of a branch; the empty date when it has none.
  wire::Date processingDate(const std::string& branch) const;

  // The user's data folder: $XDG_DATA_HOME/pag16000, else ~/.local/share/pag16000.
  static std::filesystem::path defaultDataDir();
  // The password file beside the database.
  static std::filesystem::path passwordFile(const std::filesystem::path& dataDir);

 private:
  std::filesystem::path dbFile_;
  std::optional<std::string> password_;
  server::app::Embedded embedded_;
  std::unique_ptr<server::http::HttpServer> http_;
  std::thread thread_;
  std::atomic<bool> served_{false};  // the server's loop has returned
  int port_ = 0;
};

// Reads the password kept in `file`; nothing when absent or unreadable.
std::optional<std::string> readPasswordFile(const std::filesystem::path& file);
// Writes the password into a new file only the user may read (0600); false when it exists.
bool writePasswordFile(const std::filesystem::path& file, const std::string& password);
// Twelve characters a person can type.
std::string generatePassword();

}  // namespace desktop
