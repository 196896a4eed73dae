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
#include <QSettings>
#include <QTest>
#include <cstdlib>

#include "desktop/host/application.hpp"
#include "desktop/host/embedded_server.hpp"
#include "framework/remote/connection.hpp"
#include "qt_env.hpp"
#include "server/testing/test_pki.hpp"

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

TEST(RemoteLogin, OverHttpsTheCertificateIsVerifiedAndARefusalNamesTheHostAndTheReason) {
  using Kind = server::testkit::TestPki::Kind;
  desktoptest::app();
  desktoptest::TempDir dir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-remota-dos-testes", 1);
  server::testkit::TestPki pki;
  const std::string refused = "O certificado do servidor 127.0.0.1 não foi aceito: ";
  struct Case {
    Kind kind;
    bool departmentCa;    // --ca: the test's authority; else the system's store
    std::string refusal;  // empty: logs in
  };
  const Case cases[] = {
      {Kind::Good, true, ""},
      {Kind::Expired, true, refused + "está vencido."},
      {Kind::OtherHost, true, refused + "foi emitido para outro nome de servidor."},
      {Kind::UnknownIssuer, true, refused + "foi emitido por uma autoridade desconhecida."},
      {Kind::Good, false, refused + "foi emitido por uma autoridade desconhecida."},
  };
  for (const auto& c : cases) {
    auto pair = pki.make(c.kind);
    desktop::EmbeddedServer server(dir.path(), pair.cert, pair.key);
    framework::remote::HttpOptions http;
    if (c.departmentCa) http.caFile = pki.caFile();
    framework::remote::TransportFactoryScope scope([&http](const std::string& h, int p) {
      return std::shared_ptr<framework::remote::Transport>(
          framework::remote::makeHttpTransport(h, p, http));
    });
    desktop::LoginRequest r{
        {"127.0.0.1", server.port(), true}, "DEMO", "senha-remota-dos-testes", "2"};
    SCOPED_TRACE(c.refusal);
    try {
      auto ctx = desktop::logIn(r);
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(ctx.webUrl, "https://127.0.0.1");
      // A screen's connection reaches the server the same way, over HTTPS.
      framework::Quivora::SetLogin(ctx);
      framework::remote::Connection net;
      auto reply = net.call("GetDadosLogin", {wire::Value("0002")});
      EXPECT_FALSE(reply.fault);
      framework::Quivora::ClearLogin();
    } catch (const desktop::LoginError& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal);
    }
  }

  // The program as the operator starts it: --server https://… --ca FILE, the login dialog;
  // the next start finds the authority in the settings.
  auto pair = pki.make(Kind::Good);
  desktop::EmbeddedServer server(dir.path(), pair.cert, pair.key);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((dir.path() / "config").string()));
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "--ca given" : "--ca remembered");
    desktoptest::ModalAnswers answers;
    answers.then([&](QWidget& w) {
      EXPECT_EQ(w.findChild<QLabel*>("lblServidor")->text(),
                QString("https://127.0.0.1:%1").arg(server.port()));
      QTest::keyClicks(w.findChild<QLineEdit*>("edtOperador"), "DEMO");
      QTest::keyClicks(w.findChild<QLineEdit*>("edtSenha"), "senha-remota-dos-testes");
      QTest::keyClicks(w.findChild<QLineEdit*>("edtFilial"), "2");
      button(w, "Entrar")->click();
      EXPECT_EQ(w.findChild<QLabel*>("lblErro")->text(), "");
    });
    desktop::StartOptions o;
    o.server = "https://127.0.0.1:" + std::to_string(server.port());
    if (first) o.caFile = pki.caFile();
    o.openScreen = true;
    auto app = desktop::Application::start(o);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->login().webUrl, "https://127.0.0.1");
    EXPECT_NE(app->window().emprestimoView(), nullptr);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
}

TEST(RemoteLogin, AServerTextThatIsNoAddressOrPlainBeyondThisMachineStopsTheStart) {
  desktoptest::app();
  const std::pair<std::string, std::string> cases[] = {
      {"servidor-sem-porta", "Servidor inválido: \"servidor-sem-porta\" (use https://HOST:PORTA)."},
      {"http://servidor.empresa:8211",
       "O servidor servidor.empresa deve ser acessado com https:// (use "
       "https://servidor.empresa:8211); sem criptografia, só um servidor neste computador."},
      {"192.0.2.10:8211",
       "O servidor 192.0.2.10 deve ser acessado com https:// (use https://192.0.2.10:8211); sem "
       "criptografia, só um servidor neste computador."},
  };
  for (const auto& [text, message] : cases) {
    desktop::StartOptions o;
    o.server = text;
    o.useSettings = false;
    try {
      desktop::Application::start(o);
      ADD_FAILURE() << "started with " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
