// Operators as the administration program keeps them, and the first login of a new
// installation.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "server/admin/error.hpp"
#include "server/admin/operators.hpp"
#include "server/admin/password.hpp"
#include "server/app/app.hpp"
#include "server/auth/auth.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace server::admin;
using server::storage::Dialect;
using server::storage::Mode;

// Long enough for the password rule, and distinctive enough that finding it in a captured command
// line or environment could not be chance.
constexpr const char* kPassword = "cavalo-correto-7";

// Runs every test once per database dialect. The administration functions and the App work on the
// same database, so a change made by the former is checked through a real login on the latter.
class Operators : public ::testing::TestWithParam<Dialect> {
 protected:
  Operators() : t_(GetParam()), app_(t_.db(), methods_, queries_) {}

  server::storage::Db& db() { return t_.db(); }
  // The values are pasted into the JSON without escaping, so neither may contain a quote or a
  // backslash.
  server::app::Response login(const std::string& op, const std::string& password) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/login";
    r.body = R"({"operator":")" + op + R"(","password":")" + password + R"("})";
    r.remote = "127.0.0.1";
    return app_.handle(r);
  }
  server::app::Response logout(const std::string& token) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/logout";
    r.headers["Authorization"] = "Bearer " + token;
    return app_.handle(r);
  }
  // The searched text is nine characters long, so the token starts at pos + 9, and 64 characters
  // are taken. A refused login has no token and gives an empty string.
  static std::string tokenOf(const server::app::Response& r) {
    auto pos = r.body.find("\"token\":\"");
    return pos == std::string::npos ? "" : r.body.substr(pos + 9, 64);
  }
  // Reads the first column of the first row, so the query must return a row, as a COUNT does even
  // when nothing matches.
  std::int64_t count(const std::string& sql) {
    auto tx = db().begin(Mode::Read);
    return tx.query(sql)[0].integer(0);
  }
  void company(const std::string& code) {
    auto tx = db().begin(Mode::Write);
    tx.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, 'Empresa')", {code});
    tx.commit();
  }

  // Members are built in this order, and app_ takes the database and both registries in its
  // constructor, so it must stay last. The registries stay empty because the tests use only login
  // and logout.
  server::testkit::TestDb t_;
  server::app::MethodRegistry methods_;
  server::app::QueryRegistry queries_;
  server::app::App app_;
};

TEST_P(Operators, ANewInstallationRefusesLoginsNamingTheCommandUntilTheFirstOperatorExists) {
  auto refused = login("ANA", kPassword);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, std::string(server::app::kNoOperatorText) + "\n");
  EXPECT_NE(refused.body.find("pag16000-admin operator add"), std::string::npos);

  OperatorChange spec;
  spec.name = "Ana Souza";
  spec.password = kPassword;
  addOperator(db(), "ANA", spec);
  EXPECT_EQ(login("ANA", kPassword).status, 200);
  // Once there is an operator, a wrong password is the usual refusal again.
  EXPECT_EQ(login("ANA", "outra-senha-9").body, "Operador ou senha inválidos.\n");
}

TEST_P(Operators, AddChangeListAndDisable) {
  company("01");
  OperatorChange spec;
  spec.name = "Ana Souza";
  spec.password = kPassword;
  // "1" is completed to "01", which company() has just inserted, as the list below shows. "02" has
  // no EMPRESA row, so it is stored but reported as unknown.
  spec.companies = std::vector<std::string>{"1", "02"};
  // Given in lower case and listed back as "PAG".
  spec.barModules = {"pag"};
  spec.blockDates = {{wire::Date::fromCivil(2025, 1, 1), wire::Date::fromCivil(2025, 1, 31)}};
  auto added = addOperator(db(), "ANA", spec);
  // A company may be named before it is imported; the program warns about it.
  EXPECT_EQ(added.unknownCompanies, std::vector<std::string>{"02"});
  EXPECT_THROW(addOperator(db(), "ANA", spec), Error);

  auto list = listOperators(db());
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].code, "ANA");
  EXPECT_EQ(list[0].name, "Ana Souza");
  EXPECT_TRUE(list[0].active);
  EXPECT_EQ(list[0].companies, (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(list[0].barredModules, std::vector<std::string>{"PAG"});
  ASSERT_EQ(list[0].blockedDates.size(), 1U);
  EXPECT_EQ(list[0].blockedDates[0].to, wire::Date::fromCivil(2025, 1, 31));

  OperatorChange change;
  change.name = "Ana Souza Lima";
  // The company list is replaced as a whole, so "02" goes away by not being named. Modules and
  // dates are instead added and removed one by one.
  change.companies = std::vector<std::string>{"01"};
  change.unbarModules = {"PAG"};
  // A blocked range is identified by its first day alone: this removes the one from 1 to 31
  // January.
  change.unblockDates = {wire::Date::fromCivil(2025, 1, 1)};
  changeOperator(db(), "ANA", change);
  list = listOperators(db());
  EXPECT_EQ(list[0].name, "Ana Souza Lima");
  EXPECT_EQ(list[0].companies, std::vector<std::string>{"01"});
  EXPECT_TRUE(list[0].barredModules.empty());
  EXPECT_TRUE(list[0].blockedDates.empty());

  EXPECT_THROW(changeOperator(db(), "NINGUEM", change), Error);
  OperatorChange bad;
  // No range starts on this day, and removing one that does not exist is an error, not a no-op.
  bad.unblockDates = {wire::Date::fromCivil(2030, 1, 1)};
  EXPECT_THROW(changeOperator(db(), "ANA", bad), Error);
  // Reset before each attempt, so that every refusal has a single cause: here a range that ends
  // before it starts, then a company code that is not valid.
  bad = {};
  bad.blockDates = {{wire::Date::fromCivil(2025, 2, 1), wire::Date::fromCivil(2025, 1, 1)}};
  EXPECT_THROW(changeOperator(db(), "ANA", bad), Error);
  bad = {};
  bad.companies = std::vector<std::string>{"ABC"};
  EXPECT_THROW(changeOperator(db(), "ANA", bad), Error);
  // A refused change leaves everything as it was.
  EXPECT_EQ(listOperators(db())[0].companies, std::vector<std::string>{"01"});

  OperatorChange off;
  off.active = false;
  changeOperator(db(), "ANA", off);
  EXPECT_FALSE(listOperators(db())[0].active);
  // The password is still the right one; being inactive is enough for the refusal.
  EXPECT_EQ(login("ANA", kPassword).status, 401);
}

TEST_P(Operators, ANewPasswordOrADisabledOperatorEndsItsOpenSessions) {
  OperatorChange spec;
  spec.name = "Ana";
  spec.password = kPassword;
  addOperator(db(), "ANA", spec);
  spec.name = "Bia";
  addOperator(db(), "BIA", spec);
  std::string ana = tokenOf(login("ANA", kPassword));
  std::string bia = tokenOf(login("BIA", kPassword));
  ASSERT_FALSE(ana.empty());

  OperatorChange change;
  change.password = "nova-senha-da-ana";
  // One login was made for ANA, so one session ends. BIA's session must survive this, as the count
  // of 1 on her own change below confirms.
  EXPECT_EQ(changeOperator(db(), "ANA", change).sessionsEnded, 1);
  EXPECT_EQ(logout(ana).status, 200);  // logout is harmless; what counts is the token table
  EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR_TOKEN WHERE CDOPERADOR = 'ANA'"), 0);
  EXPECT_EQ(login("ANA", kPassword).status, 401);
  EXPECT_EQ(login("ANA", "nova-senha-da-ana").status, 200);

  OperatorChange off;
  off.active = false;
  EXPECT_EQ(changeOperator(db(), "BIA", off).sessionsEnded, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR_TOKEN WHERE CDOPERADOR = 'BIA'"), 0);
  (void)bia;
}

// Instantiates the suite for each dialect that dialects() returns, with the dialect in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Db, Operators, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

TEST(OperatorRules, PasswordsAndCodes) {
  // The minimum is eight characters, counted as characters and not bytes: "1234567" fails and
  // "12345678" passes. passwordProblem returns an empty text when the password is acceptable.
  struct Case {
    const char* code;
    const char* password;
    bool ok;
  } cases[] = {
      {"ANA", "cavalo-correto-7", true}, {"ANA", "curta", false},
      {"ANA", "1234567", false},         {"ANA", "12345678", true},
      {"OPERADOR1", "operador1", false},  // the code, in another case
      {"ANA", "ééééééé", false},          // seven characters, fourteen bytes
      {"ANA", "éééééééé", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(passwordProblem(c.code, c.password).empty(), c.ok) << c.code << " " << c.password;
  // The code keeps its case. The refused ones are empty, a lone asterisk, sixteen characters long,
  // or contain a semicolon and a space.
  EXPECT_EQ(operatorCode("ana.souza"), "ana.souza");
  EXPECT_THROW(operatorCode(""), Error);
  EXPECT_THROW(operatorCode("*"), Error);
  EXPECT_THROW(operatorCode("NOME-MUITO-LONGO"), Error);
  EXPECT_THROW(operatorCode("ANA; DROP"), Error);
  // The colon separates the two days, and each may be written in either date form. A hyphen cannot
  // separate them, since it is already part of the second form.
  EXPECT_TRUE(parseDateRange("01/01/2025:2025-01-31"));
  EXPECT_FALSE(parseDateRange("01/01/2025-31/01/2025"));
}

// The program: the password goes in through standard input only, and nothing a process list or
// another user of the machine can read (its arguments, its environment) ever holds it.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a writable string of our own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-admin-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir_ = tmpl;
    // Only the directory exists at this point; the database file appears when one of the programs
    // is first run on it.
    url_ = "sqlite:" + (dir_ / "pag.db").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Reads until the end of the stream, as /proc files report no useful size. A file that cannot be
  // opened gives an empty string, which is what happens if the process is already gone.
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the program with `input` written to its standard input, reading its command line and
  // environment from /proc while it runs. Returns its exit status.
  int run(const std::vector<std::string>& args, const std::string& input, std::string& seen) {
    // in[0] is the end the child reads as its standard input, in[1] the end the test writes to.
    int in[2];
    if (pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      // Without this the child would itself hold a write end of the pipe and would never see the
      // end of its input.
      close(in[1]);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // execv wants pointers to non-const characters and a null at the end. The pointers refer to
      // the strings in args, which stay alive until the program is replaced.
      std::vector<char*> argv{const_cast<char*>(PAG_ADMIN_BIN)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(PAG_ADMIN_BIN, argv.data());
      // Reached only if execv failed. _exit skips the exit handlers and buffered output inherited
      // from the test process, which would otherwise run twice.
      _exit(127);
    }
    close(in[0]);
    const std::string proc = "/proc/" + std::to_string(pid);
    // While it waits for the password, and while it hashes it, until it is gone.
    seen += slurp(proc + "/cmdline") + slurp(proc + "/environ");
    if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
    // Closing the pipe marks the end of the input after the password.
    close(in[1]);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so /proc is sampled about every
    // two milliseconds until it ends. The samples are appended to seen, which therefore also keeps
    // those of earlier runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      seen += slurp(proc + "/cmdline") + slurp(proc + "/environ");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A program ended by a signal gives -1, the same as a failed pipe or write, and never a valid
    // exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path dir_;
  std::string url_;
};

TEST_F(Program, ThePasswordIsNeverInTheProcessList) {
  std::string seen;
  ASSERT_EQ(run({"--db", url_, "operator", "add", "ANA", "--name", "Ana Souza"},
                std::string(kPassword) + "\n", seen),
            0);
  // Guards the next check: with nothing captured from /proc, the password would be absent for the
  // wrong reason.
  EXPECT_NE(seen.find("operator"), std::string::npos);  // what /proc showed is the command
  EXPECT_EQ(seen.find(kPassword), std::string::npos);
  // --password takes no value here; it only announces that the new password follows on standard
  // input.
  ASSERT_EQ(
      run({"--db", url_, "operator", "change", "ANA", "--password"}, "outra-senha-boa\n", seen), 0);
  EXPECT_EQ(seen.find("outra-senha-boa"), std::string::npos);
  // A password under the rule is refused and changes nothing.
  EXPECT_EQ(run({"--db", url_, "operator", "change", "ANA", "--password"}, "ana\n", seen), 1);

  auto db = server::storage::Db::open(url_);
  auto tx = db->begin(Mode::Read);
  auto hash = tx.query("SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = 'ANA'")[0].text(0);
  EXPECT_EQ(hash.find("outra-senha-boa"), std::string::npos);
  // The second password still verifies, so the refused "ana" did not replace it.
  EXPECT_TRUE(server::auth::verifyPassword(hash, "outra-senha-boa"));
}

TEST_F(Program, TheServerSaysOnceAtStartThatThereIsNoOperator) {
  // popen captures standard output only, so the error output is joined to it. With --init the
  // program ends by itself, which the reading loop and pclose below depend on.
  std::string cmd = std::string(PAG_SERVER_BIN) + " --init --db " + url_ + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  // The second search starts one character after the first match, so any repetition of the hint
  // fails the test.
  std::size_t first = out.find("pag16000-admin operator add");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("pag16000-admin operator add", first + 1), std::string::npos) << out;
}

}  // namespace
