// The program against a server given by option: the login dialog comes up, a refusal stays in
// it, and the accepted login fills the status bar with what the server knows of the operator
// and the branch; the installation's own identifier, kept in the settings, lets the operator in
// where guessers have the address held back. The server here is an embedded one in a folder of
// the test's own, reached over loopback as any other server is (other loopback addresses stand
// for other machines).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "desktop/host/application.hpp"
#include "desktop/host/embedded_server.hpp"
#include "desktop/host/installation.hpp"
#include "framework/remote/connection.hpp"
#include "qt_env.hpp"
#include "server/app/embedded.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_pki.hpp"

namespace {

QPushButton* button(QWidget& w, const QString& text) {
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The status of a POST /login sent from the loopback address `from`, with an installation
// identifier when one is given (a guesser may send any).
int loginFrom(int port, const char* from, const std::string& op, const std::string& password,
              const std::string& installation = {}) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in b{};
  b.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &b.sin_addr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const std::string body = "{\"operator\":\"" + op + "\",\"password\":\"" + password + "\"}";
  std::string req =
      "POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n";
  if (!installation.empty()) req += "X-Installation-Id: " + installation + "\r\n";
  req += "\r\n" + body;
  (void)::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // "HTTP/1.1 NNN ..."
  return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : -1;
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

// Guessers try DEMO's password from other machines and from DEMO's own address (a shared one,
// or a guesser on the same machine): that address and every new place are held back, but the
// program, whose installation DEMO logged in from before, still gets in.
TEST(RemoteLogin, TheInstallationKeptInTheSettingsIsLetInWhereGuessersHoldTheAddressBack) {
  namespace remote = framework::remote;
  desktoptest::app();
  desktoptest::TempDir dir;
  const std::string password = "senha-remota-dos-testes";
  ::setenv("PAG16000_DEMO_PASSWORD", password.c_str(), 1);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((dir.path() / "config").string()));

  // Made once and kept; a setting the server would not take is made again.
  const std::string id = desktop::installationId(true);
  EXPECT_TRUE(remote::validInstallationId(id)) << id;
  EXPECT_EQ(desktop::installationId(true), id);
  {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "pag16000", "pag16000");
    EXPECT_EQ(settings.value("installation").toString().toStdString(), id);
    settings.setValue("installation", "curta demais");
  }
  const std::string kept = desktop::installationId(true);
  EXPECT_TRUE(remote::validInstallationId(kept)) << kept;
  EXPECT_NE(kept, id);
  EXPECT_EQ(desktop::installationId(true), kept);

  // The server the program reaches, its blocks long enough to outlast the test.
  server::app::AppOptions options;
  options.loginLimits.pairFree = 5;
  options.loginLimits.operatorFree = 8;
  options.loginLimits.base = std::chrono::seconds(60);
  auto embedded =
      server::app::openEmbedded("sqlite:" + (dir.path() / "servidor.db").string(), true, options);
  server::http::HttpOptions http;
  http.port = 0;
  server::http::HttpServer server(*embedded.app, http);
  ASSERT_TRUE(server.bind());
  std::thread serving([&server] { server.run(); });
  struct Stop {
    server::http::HttpServer& s;
    std::thread& t;
    ~Stop() {
      s.stop();
      t.join();
    }
  } stop{server, serving};
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  auto start = [&] {
    desktoptest::ModalAnswers answers;
    QString refusal = "(sem diálogo)";
    answers.then([&](QWidget& w) {
      QTest::keyClicks(w.findChild<QLineEdit*>("edtOperador"), "DEMO");
      QTest::keyClicks(w.findChild<QLineEdit*>("edtSenha"), QString::fromStdString(password));
      QTest::keyClicks(w.findChild<QLineEdit*>("edtFilial"), "1");
      button(w, "Entrar")->click();
      refusal = w.findChild<QLabel*>("lblErro")->text();
      if (w.isVisible()) button(w, "Cancelar")->click();
    });
    desktop::StartOptions o;
    o.server = address;
    o.openScreen = false;
    auto app = desktop::Application::start(o);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
    return std::make_pair(app != nullptr, refusal.toStdString());
  };
  // The operator logs in once from this installation.
  EXPECT_EQ(start(), std::make_pair(true, std::string()));

  // Guessing from three other machines, and from the operator's own address under made-up
  // installations and none.
  for (int i = 0; i < 9; ++i) {
    const std::string from = "127.0.0." + std::to_string(20 + i / 3);
    const int status = loginFrom(server.port(), from.c_str(), "DEMO", "errada");
    EXPECT_TRUE(status == 401 || status == 429) << from << ": " << status;
  }
  for (int i = 0; i < 6; ++i)
    loginFrom(server.port(), "127.0.0.1", "DEMO", "errada",
              i % 2 ? "inventada-" + std::to_string(1000000 + i) : std::string());
  // Held back now: a new machine with the right password, and the operator's address without
  // the installation (the refusal is the server's own text, not an unexpected answer).
  EXPECT_EQ(loginFrom(server.port(), "127.0.0.99", "DEMO", password), 429);
  {
    remote::SetInstallationId({});
    remote::Connection net;
    net.Host = "127.0.0.1";
    net.Port = server.port();
    net.Connect();
    try {
      net.Login("DEMO", password);
      ADD_FAILURE() << "logged in without the installation";
    } catch (const remote::AuthError& e) {
      EXPECT_TRUE(
          std::string(e.what()).starts_with("Muitas tentativas de entrada; tente novamente "
                                            "em "))
          << e.what();
    }
  }
  // The program from its installation gets in.
  EXPECT_EQ(start(), std::make_pair(true, std::string()));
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
