// The program against a server given by option: the login dialog comes up, a refusal stays in
// it, and the accepted login fills the status bar with what the server knows of the operator
// and the branch. The server here is an embedded one in a folder of the test's own, reached
// over loopback as any other server is.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "desktop/host/application.hpp"
#include "desktop/host/embedded_server.hpp"
#include "qt_env.hpp"

namespace {

QPushButton* button(QWidget& w, const QString& text) {
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(RemoteLogin, TheDialogRefusesPlainlyThenLetsTheOperatorIn) {
  desktoptest::app();
  desktoptest::TempDir dir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-remota-dos-testes", 1);
  desktop::EmbeddedServer server(dir.path());

  desktoptest::ModalAnswers answers;
  QString refusal;
  answers.then([&](QWidget& w) {
    EXPECT_EQ(w.findChild<QLabel*>("lblServidor")->text(),
              QString("127.0.0.1:%1").arg(server.port()));
    QTest::keyClicks(w.findChild<QLineEdit*>("edtOperador"), "DEMO");
    QTest::keyClicks(w.findChild<QLineEdit*>("edtSenha"), "errada");
    QTest::keyClicks(w.findChild<QLineEdit*>("edtFilial"), "2");
    button(w, "Entrar")->click();
    refusal = w.findChild<QLabel*>("lblErro")->text();
    EXPECT_TRUE(w.isVisible());
    QTest::keyClicks(w.findChild<QLineEdit*>("edtSenha"), "senha-remota-dos-testes");
    button(w, "Entrar")->click();
  });
  desktop::StartOptions o;
  o.server = "127.0.0.1:" + std::to_string(server.port());
  o.openScreen = true;
  auto app = desktop::Application::start(o);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(refusal, "Operador ou senha inválidos.");
  EXPECT_EQ(app->embedded(), nullptr);
  EXPECT_EQ(app->login().filiProc, "0002");
  QString status = app->window().statusText();
  EXPECT_TRUE(status.contains("Filial: 0002")) << status.toStdString();
  // The name and the branch's processing date come from the server, not from this machine.
  EXPECT_EQ(app->login().nomeOperador, server.operatorInfo("DEMO").name);
  EXPECT_TRUE(status.contains(QString::fromStdString(server.processingDate("0002").br())))
      << status.toStdString();
  EXPECT_NE(app->window().emprestimoView(), nullptr);
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
}

TEST(RemoteLogin, AServerTextThatIsNoAddressStopsTheStart) {
  desktoptest::app();
  desktop::StartOptions o;
  o.server = "servidor-sem-porta";
  try {
    desktop::Application::start(o);
    FAIL() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Servidor inválido: \"servidor-sem-porta\" (use HOST:PORTA).");
  }
}

}  // namespace
