// The server killed with SIGKILL at random moments during a stream of saves, then restarted:
// every contract whose save was answered is there and whole, and no contract is partial.

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "server/demo/contracts.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "server/testing/test_db.hpp"
#include "wire/codec.hpp"

#include <gtest/gtest.h>

namespace {

using server::storage::Dialect;
using server::storage::Mode;
// Seeds a database, then in each of four rounds starts a server process on it, logs in, streams
// saves from a client thread and kills the process in mid-stream. Documents answered OK are
// collected across the rounds and checked at the end by reading the database directly. This
// password goes into the environment before the operators are loaded and the server is forked, and
// the login sends the same one.
constexpr const char* kPassword = "senha-do-teste-de-queda";

// A server process on the test's database; its port is read from its first line.
struct Server {
  pid_t pid = -1;
  int port = 0;

  explicit Server(const std::string& url) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execl(PAG_SERVER_BIN, PAG_SERVER_BIN, "--db", url.c_str(), "--listen", "127.0.0.1:0",
            "--log-level", "error", static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process.
      _exit(127);
    }
    // With the parent's write end closed, a server that dies early gives end of file; otherwise
    // fgets would wait forever.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256];
    while (fgets(line, sizeof line, f)) {
      std::string s(line);
      auto at = s.find("listening on ");
      if (at != std::string::npos) {
        // Port 0 was requested, so the system picks a free one. The digits after the last colon
        // are the port: a line ending in ":40123" gives 40123.
        port = std::stoi(s.substr(s.rfind(':') + 1));
        break;
      }
    }
    // Keep reading the pipe in the background so the server never blocks on a full one.
    std::thread([f] {
      // The thread holds only f, not the Server, so it may outlive the object; it ends and closes
      // f once the server's end of the pipe is gone.
      char buf[256];
      while (fgets(buf, sizeof buf, f)) {
      }
      fclose(f);
    }).detach();
    if (port == 0) throw std::runtime_error("server did not start");
  }
  // SIGKILL cannot be caught, so the server gets no chance to finish or clean up. Waiting reaps
  // the process and ensures it is gone before the next round starts, and resetting pid makes a
  // second call harmless.
  void kill9() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~Server() { kill9(); }
};

class CrashTest : public ::testing::TestWithParam<Dialect> {};
INSTANTIATE_TEST_SUITE_P(Db, CrashTest, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

TEST_P(CrashTest, AnsweredSavesSurviveAKillAndNoneIsPartial) {
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::warn);
  server::testkit::TestDb t(GetParam());
  {
    auto tx = t.db().begin(Mode::Write);
    server::demo::loadReference(tx);
    server::demo::loadOperators(tx);
    server::demo::loadContractSetup(tx);
    // A save can be refused over a budget, so the rows are removed to keep the growing stream from
    // reaching a limit.
    tx.exec("DELETE FROM ORCAMENTO");
    tx.commit();
  }
  // The fixed seed repeats the same delays on every run, though where a kill lands within a save
  // still depends on timing.
  std::mt19937 random(20261218);
  std::set<std::string> answered;  // documents whose save was answered OK
  // Runs on across rounds, so no document number or idempotency key is used twice. The client
  // thread alone changes it and answered, and the main thread reads answered only after the join,
  // so neither needs a lock.
  int next = 0;
  for (int round = 0; round < 4; ++round) {
    Server srv(t.url());
    httplib::Client http("127.0.0.1", srv.port);
    http.set_connection_timeout(2);
    http.set_read_timeout(5);
    auto login =
        http.Post("/login", nlohmann::json{{"operator", "DEMO"}, {"password", kPassword}}.dump(),
                  "application/json");
    // A failure returns from the test here, before the client thread exists; the Server destructor
    // then kills the process.
    ASSERT_TRUE(login && login->status == 200);
    std::string token = nlohmann::json::parse(login->body).at("token").get<std::string>();
    httplib::Headers headers{{"Authorization", "Bearer " + token}};

    // Saves from a client thread; the kill comes after a random delay.
    std::atomic<bool> stop{false};
    std::thread client([&] {
      while (!stop) {
        server::demo::ContractSpec s;
        s.document = std::to_string(3000000 + ++next);
        // Gives 12 to 41 installments, for example 13 for the first document, so the saves differ
        // in size.
        s.installments = 12 + next % 30;
        s.total = 1000000 + next;
        s.interest = 50000;
        s.contractDate = wire::Date::fromCivil(2026, 12, 1);
        s.credit = server::demo::MovementSpec{};
        s.debit = server::demo::MovementSpec{"001", "0001", 700, {}, "", ""};
        auto body = wire::encodeCall(
            wire::Call{"pag16000.rdmEmprestimo", "GeraContas",
                       server::demo::saveArgs(s, "DEMO", wire::Date::fromCivil(2026, 12, 14))});
        auto h = headers;
        h.emplace("Idempotency-Key", "crash-" + s.document);
        auto resp = http.Post("/rpc", h, body, "application/json");
        // A save whose reply was lost may or may not be stored, so it is not recorded; only the
        // checks for partial contracts cover it.
        if (!resp || resp->status != 200) continue;
        auto reply = wire::decodeReply(resp->body);
        if (!reply.fault && reply.result.array().at(0).value().text() == "OK")
          answered.insert(s.document);
      }
    });
    // Waits 150 to 549 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
    // The kill comes before the stop flag so that the client is still sending when the server
    // dies.
    srv.kill9();
    stop = true;
    client.join();
  }

  auto tx = t.db().begin(Mode::Read);
  // Every answered save is there, with all its installments, bills, credit and debit.
  for (const auto& doc : answered) {
    // Separate subqueries keep the counts from multiplying each other, as joined installments,
    // credits and debits would.
    auto r = tx.query(
        "SELECT E.QTPARCELAEMP, (SELECT COUNT(*) FROM CONTAPAGAR C WHERE C.CDFILIAL = E.CDFILIPROC "
        "AND C.NRLANCTONF = E.NRLANCTONF), (SELECT COUNT(*) FROM CREDITOEMP R WHERE R.CDFILIPROC = "
        "E.CDFILIPROC AND R.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP), (SELECT COUNT(*) FROM DEBITOEMP "
        "R "
        "WHERE R.CDFILIPROC = E.CDFILIPROC AND R.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP) "
        "FROM EMPRESTIMO E WHERE E.NRDOCUMENTOEMP = ?",
        {doc});
    ASSERT_EQ(r.size(), 1u) << doc;
    EXPECT_EQ(r[0].integer(0), r[0].integer(1)) << doc;
    EXPECT_EQ(r[0].integer(2), 1) << doc;
    EXPECT_EQ(r[0].integer(3), 1) << doc;
  }
  // Nothing partial: every document has its contract and its accounts, every account a bill.
  EXPECT_EQ(
      tx.query("SELECT COUNT(*) FROM DOCUMENTOPAG D WHERE NOT EXISTS (SELECT 1 FROM EMPRESTIMO E "
               "WHERE E.CDFILIPROC = D.CDFILIAL AND E.NRLANCTONF = D.NRLANCTONF)")
          .at(0)
          .integer(0),
      0);
  // Covers unanswered saves too: a contract must have as many accounts as it declares
  // installments.
  EXPECT_EQ(
      tx.query("SELECT COUNT(*) FROM EMPRESTIMO E WHERE E.QTPARCELAEMP <> (SELECT COUNT(*) FROM "
               "CONTAPAGAR C WHERE C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF)")
          .at(0)
          .integer(0),
      0);
  // Runs from the bills and counts those that no account refers to.
  EXPECT_EQ(
      tx.query("SELECT COUNT(*) FROM BOLETOPAG B WHERE NOT EXISTS (SELECT 1 FROM CONTAPAGAR C "
               "WHERE C.CDFILIBPAG = B.CDFILIBPAG AND C.NRLANBOLPAG = B.NRLANBOLPAG)")
          .at(0)
          .integer(0),
      0);
  // With no answered save the loop above would pass without checking anything.
  EXPECT_GT(answered.size(), 0u);
  std::printf("answered saves: %zu, stored contracts: %lld\n", answered.size(),
              static_cast<long long>(tx.query("SELECT COUNT(*) FROM EMPRESTIMO").at(0).integer(0)));
}

}  // namespace
