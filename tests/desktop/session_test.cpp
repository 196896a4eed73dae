// Start-up pieces of the host: the server option, the demo password kept beside the database,
// and the login with its plain refusals, against a real embedded server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "desktop/host/embedded_server.hpp"
#include "desktop/host/session.hpp"
#include "qt_env.hpp"

namespace {

using desktop::EmbeddedServer;
using desktop::LoginError;
using desktop::LoginRequest;

// Each text is parsed once. For refused texts the host and port columns are only fillers and are
// not compared.
TEST(ServerOption, HostAndPortOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    // Rows that leave this out expect a plain connection. Only the https texts set it, and the
    // scheme is accepted in capitals too.
    bool tls = false;
  };
  const Case cases[] = {
      {"servidor:8211", true, "servidor", 8211},
      {"https://servidor.empresa:8211", true, "servidor.empresa", 8211, true},
      {"HTTPS://[::1]:8211/", true, "::1", 8211, true},
      {"http://127.0.0.1:8211", true, "127.0.0.1", 8211},
      {"https://servidor", false, "", 0},
      {"ftp://servidor:21", false, "", 0},
      {"10.1.2.3:1", true, "10.1.2.3", 1},
      {"[::1]:8211", true, "::1", 8211},
      {"servidor", false, "", 0},
      {"servidor:", false, "", 0},
      {":8211", false, "", 0},
      {"servidor:0", false, "", 0},
      {"servidor:65536", false, "", 0},
      {"servidor:82x", false, "", 0},
      {"a/b:80", false, "", 0},
  };
  for (const Case& c : cases) {
    auto a = desktop::parseServer(c.text);
    // Stops the test on a mismatch, so an empty result is never dereferenced below.
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a->host, c.host) << c.text;
      EXPECT_EQ(a->port, c.port) << c.text;
      EXPECT_EQ(a->tls, c.tls) << c.text;
    }
  }
}

TEST(DemoPassword, GeneratedOnceKeptForTheUserAloneAndReadAgain) {
  desktoptest::TempDir dir;
  ::unsetenv("PAG16000_DEMO_PASSWORD");
  // Outlives the inner block, whose end shuts the first server down before a second one opens the
  // same directory.
  std::string first;
  {
    EmbeddedServer s(dir.path());
    ASSERT_TRUE(s.demoLoaded());
    ASSERT_TRUE(s.demoPassword());
    first = *s.demoPassword();
    EXPECT_EQ(first.size(), 12u);
    struct stat st {};
    ASSERT_EQ(::stat(EmbeddedServer::passwordFile(dir.path()).c_str(), &st), 0);
    // The mask keeps only the permission bits, dropping the file type. 0600 means read and write
    // for the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto ctx = desktop::logIn({{"127.0.0.1", s.port()}, "DEMO", first, "0001"});
    EXPECT_FALSE(ctx.token.empty());
  }
  // The next start finds the same password, and the database as it was.
  EmbeddedServer again(dir.path());
  // The database is already there, so no demo is loaded this time, yet the password must still be
  // available from its file.
  EXPECT_FALSE(again.demoLoaded());
  ASSERT_TRUE(again.demoPassword());
  EXPECT_EQ(*again.demoPassword(), first);
  EXPECT_NO_THROW(desktop::logIn({{"127.0.0.1", again.port()}, "DEMO", first, "0001"}));
  // An existing file is never overwritten.
  EXPECT_FALSE(desktop::writePasswordFile(EmbeddedServer::passwordFile(dir.path()), "outra"));
}

TEST(Login, RefusalsArePlainAndTheContextIsTheOperators) {
  desktoptest::TempDir dir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
  EmbeddedServer s(dir.path());
  desktop::ServerAddress at{"127.0.0.1", s.port()};
  desktop::OperatorDetails details;
  // Both lambdas hold the server by reference, so it must outlive every login that uses these
  // details.
  details.name = [&](const std::string& op) { return s.operatorInfo(op).name; };
  details.processingDate = [&](const std::string& b) { return s.processingDate(b); };

  struct Refusal {
    LoginRequest request;
    std::string text;
  };
  // A wrong password and an unknown operator give the same text, so the answer does not reveal
  // which operators exist. Blank fields have their own messages, and the last row aims at port 1,
  // where no server is expected to listen.
  const Refusal refusals[] = {
      {{at, "DEMO", "errada", "0001"}, "Operador ou senha inválidos."},
      {{at, "NINGUEM", "senha-dos-testes-desktop", "0001"}, "Operador ou senha inválidos."},
      {{at, "DEMO", "senha-dos-testes-desktop", "9999"},
       "Filial de processamento não cadastrada: 9999."},
      {{at, "", "x", "0001"}, "Informe o operador."},
      {{at, "DEMO", "", "0001"}, "Informe a senha."},
      {{{"127.0.0.1", 1}, "DEMO", "x", "0001"},
       "Não foi possível conectar ao servidor 127.0.0.1:1."},
  };
  for (const Refusal& r : refusals) {
    try {
      desktop::logIn(r.request, details);
      // Reached only when logIn returns normally. An exception of another type is not caught here
      // and fails the test through the framework.
      ADD_FAILURE() << "accepted: " << r.request.operador << " / " << r.request.filial;
    } catch (const LoginError& e) {
      EXPECT_EQ(std::string(e.what()), r.text);
    }
  }

  // The branch is zero-filled as typed codes are; the lagging branch keeps its own date.
  auto ctx = desktop::logIn({at, "DEMO", "senha-dos-testes-desktop", "3"}, details);
  EXPECT_EQ(ctx.filiProc, "0003");
  EXPECT_EQ(ctx.nomeOperador, s.operatorInfo("DEMO").name);
  EXPECT_NE(ctx.nomeOperador, "DEMO");
  // A new demo is anchored to the day it is made; the lagging branch is three days behind.
  EXPECT_EQ(ctx.datasProc.at("0003").dayNumber(), s.processingDate("0001").addDays(-3).dayNumber());
  EXPECT_EQ(ctx.webPort, s.port());
  EXPECT_FALSE(ctx.token.empty());
}

}  // namespace

namespace {

// The reverse of a normal restart: the password file exists but the database does not. The demo is
// loaded afresh and must take the kept password instead of generating a new one.
TEST(DemoPassword, ADatabaseMadeAgainOpensWithTheKeptPassword) {
  desktoptest::TempDir dir;
  ::unsetenv("PAG16000_DEMO_PASSWORD");
  ASSERT_TRUE(desktop::writePasswordFile(EmbeddedServer::passwordFile(dir.path()), "guardada1234"));
  EmbeddedServer s(dir.path());
  ASSERT_TRUE(s.demoLoaded());
  EXPECT_EQ(s.demoPassword(), std::optional<std::string>("guardada1234"));
  EXPECT_NO_THROW(desktop::logIn({{"127.0.0.1", s.port()}, "DEMO", "guardada1234", "0001"}));
}

}  // namespace
