#pragma once
// Start-up of the desktop program: the dialog services, the embedded server (when no server
// is configured) or the login against the server given, and the main window.
//
// Where the server comes from: the --server https://HOST:PORT option, else the setting
// "server" of the program's settings file, else the embedded default. Its certificate is
// verified against the system's store, or against the --ca file (remembered as the setting
// "ca"). Plain HTTP (http://HOST:PORT or HOST:PORT) is for a server on this machine only.

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/dialogs/qt_dialogs.hpp"
#include "desktop/host/embedded_server.hpp"
#include "desktop/host/main_window.hpp"
#include "desktop/host/session.hpp"

namespace desktop {

struct StartOptions {
  std::optional<std::string> server;  // [https://]HOST:PORT; nothing: setting or embedded
  std::optional<std::string> caFile;  // PEM of the authority; nothing: the "ca" setting
  std::filesystem::path dataDir;      // empty: EmbeddedServer::defaultDataDir()
  // Open "Empréstimos/Leasing" at once: while the host has this one module it is where the
  // work is (the menu still lists it).
  bool openScreen = true;
  bool useSettings = true;  // read the "server" setting when no option is given
};

class Application {
 public:
  // Starts everything; nothing when the operator cancelled the login. Throws
  // std::runtime_error with the operator's text when the program cannot start.
  static std::unique_ptr<Application> start(const StartOptions& options);
  ~Application();

  MainWindow& window() { return *window_; }
  QtDialogs& dialogs() { return dialogs_; }
  EmbeddedServer* embedded() { return embedded_.get(); }
  const framework::LoginContext& login() const { return login_; }

 private:
  Application() = default;
  QtDialogs dialogs_;
  std::unique_ptr<framework::dialogs::ServiceScope> scope_;
  std::unique_ptr<EmbeddedServer> embedded_;
  std::unique_ptr<MainWindow> window_;
  framework::LoginContext login_;
};

// The server of the settings file ("" when none).
std::string configuredServer();
// The certificate authority file of the settings file ("" when none: the system's store).
std::string configuredCaFile();

}  // namespace desktop
