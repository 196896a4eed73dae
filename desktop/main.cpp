// pag16000: the desktop program. With no server configured it starts the application server
// inside itself on the demo data; with --server https://HOST:PORT (or the "server" setting) it
// logs in to that server, verifying its certificate (--ca FILE for a department's own).

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <iostream>

#include "desktop/host/application.hpp"
#include "desktop/host/script.hpp"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("pag16000");
  QApplication::setOrganizationName("pag16000");

  QCommandLineParser args;
  args.setApplicationDescription("Empréstimos/Leasing");
  args.addHelpOption();
  QCommandLineOption server("server", "Servidor de aplicação (https://HOST:PORTA).",
                            "https://host:port");
  QCommandLineOption ca("ca",
                        "Certificado da autoridade que emitiu o do servidor (PEM); fica "
                        "guardado nas configurações.",
                        "file");
  QCommandLineOption dataDir("data-dir", "Pasta de dados do servidor embutido.", "folder");
  QCommandLineOption open("open", "Abre Empréstimos/Leasing ao iniciar.");
  QCommandLineOption script("screenshot-script", "Roteiro de passos e capturas.", "file");
  QCommandLineOption outDir("screenshot-dir", "Pasta das capturas.", "folder", ".");
  QCommandLineOption startupOnly("startup-only", "Sai logo que a janela estiver pronta.");
  args.addOptions({server, ca, dataDir, open, script, outDir, startupOnly});
  args.process(qt);

  desktop::StartOptions options;
  if (args.isSet(server)) options.server = args.value(server).toStdString();
  // Remembered as a whole path, so that a later start from another folder finds it.
  if (args.isSet(ca)) options.caFile = QFileInfo(args.value(ca)).absoluteFilePath().toStdString();
  if (args.isSet(dataDir)) options.dataDir = args.value(dataDir).toStdString();
  // The screen opens at start in any case (the host has this one module); --open is still
  // taken from the scripts that pass it.

  std::unique_ptr<desktop::Application> app;
  try {
    app = desktop::Application::start(options);
  } catch (const std::exception& e) {
    std::cerr << "pag16000: " << e.what() << "\n";
    QMessageBox::critical(nullptr, "Erro", QString::fromUtf8(e.what()));
    return 1;
  }
  if (!app) return 0;  // the login was cancelled
  app->window().showAsLeft();
  if (args.isSet(startupOnly)) {
    QApplication::processEvents();
    return app->window().emprestimoView() ? 0 : 1;
  }

  if (args.isSet(script)) {
    QFile f(args.value(script));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      std::cerr << "pag16000: cannot read " << args.value(script).toStdString() << "\n";
      return 1;
    }
    QStringList lines = QTextStream(&f).readAll().split('\n');
    auto* runner =
        new desktop::ScriptRunner(app->window(), lines, args.value(outDir).toStdString());
    runner->start();
  }
  int rc = QApplication::exec();
  app.reset();
  return rc;
}
