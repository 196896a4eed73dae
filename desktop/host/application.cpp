#include "desktop/host/application.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include "desktop/binder/binder.hpp"
#include "desktop/forms/lib00101_views.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/help/help_window.hpp"
#include "desktop/host/icon.hpp"
#include "desktop/host/installation.hpp"
#include "desktop/host/layout.hpp"
#include "desktop/host/login_dialog.hpp"
#include "desktop/host/waiting_transport.hpp"
#include "framework/remote/connection.hpp"

namespace desktop {

std::string configuredServer() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "pag16000", "pag16000");
  return settings.value("server").toString().trimmed().toStdString();
}

std::string configuredCaFile() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "pag16000", "pag16000");
  return settings.value("ca").toString().trimmed().toStdString();
}

Application::~Application() {
  window_.reset();
  framework::Quivora::ClearLogin();
  embedded_.reset();
  framework::remote::SetTransportFactory(nullptr);
  framework::remote::SetInstallationId({});
}

namespace {

// The texts of Qt's own dialogs that its Portuguese translations lack: the file dialog's kinds of
// entry are asked under the icon provider's name, and the translations have them only under the
// file dialog's.
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const std::pair<const char*, const char*> texts[] = {
        {"Folder", "Pasta"}, {"Directory", "Pasta"},    {"Drive", "Unidade"},
        {"File", "Arquivo"}, {"%1 File", "Arquivo %1"}, {"Unknown", "Desconhecido"}};
    for (auto [english, portuguese] : texts)
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(portuguese);
    return {};
  }
};

// Qt's own dialogs (the file dialogs of the exports, the standard buttons) speak Portuguese, as
// the screens do. Once per process; without the translations installed they stay in English.
void usePortugueseQtTexts() {
  static bool done = false;
  if (done || !QCoreApplication::instance()) return;
  done = true;
  // Dates and numbers in Qt's own widgets (the file dialog's dates) as in Brazil.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  // Qt's own file dialogs, whatever desktop the program runs on: the desktop's would speak the
  // desktop's language, and these speak the program's.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  if (auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance()))
    gui->setWindowIcon(programIcon());
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (qt->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
}

}  // namespace

std::unique_ptr<Application> Application::start(const StartOptions& options) {
  usePortugueseQtTexts();
  std::unique_ptr<Application> app(new Application());
  // The operator's settings are read and written only by a program that reads its settings.
  layout::setEnabled(options.useSettings);
  app->scope_ = std::make_unique<framework::dialogs::ServiceScope>(app->dialogs_);
  // F1 on any screen or dialog: the operator's help at its section.
  Binder::helpHandler() = [](const toolkit::Form& f) { showHelp(f.name()); };
  app->dialogs_.registerModal("frmFiltroLancContPagar", runFiltroDialog);
  app->dialogs_.registerModal("frmLancCont", runLancContDialog);
  app->dialogs_.registerModal("frmManutIntegra", runManutIntegraDialog);
  std::string caFile = options.caFile.value_or("");
  if (options.caFile && options.useSettings) {
    // Given once, kept for the next starts.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "pag16000", "pag16000");
    settings.setValue("ca", QString::fromStdString(caFile));
  } else if (!options.caFile && options.useSettings) {
    caFile = configuredCaFile();
  }
  installWaitingTransports(&app->dialogs_.busy(), caFile);
  framework::remote::SetInstallationId(installationId(options.useSettings));

  std::string serverText = options.server.value_or("");
  if (serverText.empty() && options.useSettings) serverText = configuredServer();

  ServerAddress address;
  OperatorDetails details;
  std::optional<LoginRequest> automatic;
  if (serverText.empty()) {
    app->embedded_ = std::make_unique<EmbeddedServer>(
        options.dataDir.empty() ? EmbeddedServer::defaultDataDir() : options.dataDir);
    address = {"127.0.0.1", app->embedded_->port()};
    EmbeddedServer* e = app->embedded_.get();
    details.name = [e](const std::string& op) { return e->operatorInfo(op).name; };
    details.processingDate = [e](const std::string& b) { return e->processingDate(b); };
    OperatorInfo demo = e->operatorInfo("DEMO");
    if (e->demoPassword())
      automatic = LoginRequest{address, "DEMO", *e->demoPassword(), demo.branch};
  } else {
    auto parsed = parseServer(serverText);
    if (!parsed)
      throw std::runtime_error("Servidor inválido: \"" + serverText +
                               "\" (use https://HOST:PORTA).");
    address = *parsed;
    // Passwords and tokens would cross the network readable.
    if (!address.tls && !framework::remote::isLoopbackHost(address.host))
      throw std::runtime_error("O servidor " + address.host +
                               " deve ser acessado com https:// (use https://" + address.host +
                               ":" + std::to_string(address.port) +
                               "); sem criptografia, só um servidor neste computador.");
  }

  bool loggedIn = false;
  if (automatic) {
    try {
      app->login_ = logIn(*automatic, details);
      loggedIn = true;
    } catch (const LoginError&) {
      // The kept password no longer opens the demo operator: ask.
    }
  }
  if (!loggedIn) {
    LoginDialog dialog(address, [&details](const LoginRequest& r) { return logIn(r, details); });
    if (app->embedded_) {
      dialog.setBranch(QString::fromStdString(app->embedded_->operatorInfo("DEMO").branch));
      dialog.setOperator("DEMO");
    }
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    app->login_ = dialog.context();
  }
  framework::Quivora::SetLogin(app->login_);

  app->window_ = std::make_unique<MainWindow>(app->dialogs_);
  app->window_->showLogin(app->login_);
  if (options.openScreen) app->window_->openEmprestimo();
  return app;
}

}  // namespace desktop
