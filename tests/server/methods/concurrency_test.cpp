// Many clients saving and deleting contracts of one company at once, against one server and
// against two servers on one database: no call is answered "busy" (503) in the common case,
// every save is stored whole or not at all, none twice, and a budget shared by concurrent saves
// is never overrun.
//
// PAG_CONCURRENCY_SECONDS sets how long the savers run (default 3 s; 30 for a soak by hand).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "methods_fixture.hpp"
#include "server/methods/common.hpp"
#include "wire/codec.hpp"

namespace mtest {
namespace {

using Clock = std::chrono::steady_clock;

METHODS_SUITE(ConcurrencyTest);

std::chrono::milliseconds runTime() {
  const char* s = std::getenv("PAG_CONCURRENCY_SECONDS");
  const double seconds = s ? std::atof(s) : 3.0;
  return std::chrono::milliseconds(static_cast<long long>((seconds > 0 ? seconds : 3.0) * 1000));
}

// What the clients saw, summed over all of them.
struct Tally {
  std::mutex mu;
  std::map<std::string, int> answers;  // "OK", "ERRO2", "HTTP 503", "fault: ...", "deleted"
  // Contracts stored and not deleted again, by document number: (branch, entry, sequence).
  std::map<std::string, Saved> kept;
  int deleted = 0;
  void add(const std::string& what) {
    std::lock_guard lock(mu);
    ++answers[what];
  }
};

// The answer of a GeraContas or SetExcluir call as one word.
std::string outcome(const server::app::Response& resp, bool save) {
  if (resp.status != 200) return "HTTP " + std::to_string(resp.status);
  auto r = wire::decodeReply(resp.body);
  if (r.fault) return "fault: " + *r.fault;
  if (save) return text(r.result.array().at(0));
  const std::string t = text(r.result);
  return t.empty() ? "deleted" : "refused: " + t;
}

ContractSpec contract(int number) {
  ContractSpec s;
  s.document = server::methods::zeroFill(number, 7);
  s.contractDate = date(2026, 12, 1);
  s.firstDue = date(2027, 1, 10);
  s.installments = 6;
  s.total = 120000;
  s.interest = 6000;
  s.credit = MovementSpec{};
  s.debit = MovementSpec{"001", "0001", 380, {}, "", "IOF do contrato"};
  return s;
}

// Where a saved document was stored (read back in a transaction of its own).
Saved where(Env& e, const ContractSpec& s) {
  auto tx = e.db().begin(server::storage::Mode::Read);
  auto r = tx.query(
      "SELECT E.CDFILIPROC, E.NRLANCTONF, E.NRSEQUENCIALEMP FROM EMPRESTIMO E JOIN DOCUMENTOPAG D "
      "ON D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = E.NRLANCTONF WHERE D.CDFORNECED = ? "
      "AND D.CDSERIEENTR = ? AND D.NRDOCUMENTO = ?",
      {Param(s.supplier), Param(s.series), Param(server::methods::ajusta(s.document, 10))});
  if (r.size() != 1) return {};
  return {r[0].text(0), r[0].text(2), r[0].text(1)};
}

// `clients` threads for the run time, each saving new contracts of company 01 under fresh
// idempotency keys and deleting every third one it saved, spread over the given servers.
void run(Env& e, const std::vector<server::app::App*>& servers, int clients, Tally& tally) {
  const std::string token = e.token("DEMO");
  std::atomic<int> documents{3000000};
  const auto until = Clock::now() + runTime();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      server::app::App& app = *servers[static_cast<std::size_t>(c) % servers.size()];
      auto post = [&](const std::string& method, const std::vector<wire::Node>& args,
                      const std::string& key) {
        server::app::Request r;
        r.method = "POST";
        r.path = "/rpc";
        r.headers["Authorization"] = "Bearer " + token;
        r.headers["Idempotency-Key"] = key;
        r.body = wire::encodeCall(wire::Call{testsupport::kModule, method, args});
        return app.handle(r);
      };
      int n = 0;
      while (Clock::now() < until) {
        const ContractSpec s = contract(++documents);
        const std::string key = "c" + std::to_string(c) + "-" + std::to_string(++n);
        const std::string saved = outcome(
            post("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)), key), true);
        tally.add(saved);
        if (saved != "OK") continue;
        const Saved at = where(e, s);
        if (n % 3 != 0) {
          std::lock_guard lock(tally.mu);
          tally.kept[s.document] = at;
          continue;
        }
        const std::string gone =
            outcome(post("SetExcluir",
                         {"D", wire::Node::Array{wire::Node(at.branch), wire::Node(at.entry)},
                          at.branch, at.branch, date(2026, 12, 14), "01", "Operador", at.branch,
                          at.sequence, wire::Node(), wire::Node()},
                         key + "-x"),
                    false);
        tally.add(gone);
        std::lock_guard lock(tally.mu);
        if (gone == "deleted")
          ++tally.deleted;
        else
          tally.kept[s.document] = at;
      }
    });
  for (auto& t : threads) t.join();
}

// Every call answered, every kept contract whole, every deleted one gone without a trace.
void expectWhole(Env& e, Tally& tally) {
  std::string seen;
  for (const auto& [what, n] : tally.answers) seen += what + " x" + std::to_string(n) + "; ";
  SCOPED_TRACE(seen);
  std::printf("answers: %s\n", seen.c_str());
  for (const auto& [what, n] : tally.answers)
    EXPECT_TRUE(what == "OK" || what == "deleted") << what << " x" << n;
  const auto kept = static_cast<std::int64_t>(tally.kept.size());
  ASSERT_GT(kept + tally.deleted, 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM DOCUMENTOPAG"), kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 6 * kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM BOLETOPAG"), 6 * kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM AJUSTEBOLPAG"), 6 * kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP"), kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM DEBITOEMP"), kept);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM MOVBANCO"), 2 * kept);
  // Each kept contract under its own numbers with all its accounts, and its history once.
  for (const auto& [document, at] : tally.kept) {
    SCOPED_TRACE(document);
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                      {at.branch, at.entry}),
              6);
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRLANCTONF = ?",
                      {at.branch, at.entry}),
              1);
  }
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE NMMETODO = 'GeraContas'"),
            kept + tally.deleted);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE NMMETODO = 'SetExcluir'"),
            tally.deleted);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM (SELECT NRLANCTONF FROM DOCUMENTOPAG "
                    "GROUP BY CDFILIAL, NRLANCTONF HAVING COUNT(*) > 1) T"),
            0);
}

TEST_P(ConcurrencyTest, SixteenClientsSavingAndDeletingOnOneServer) {
  auto& e = env();
  // Budgets are read by every save but not reached here (the budget test below reaches one).
  e.exec("UPDATE ORCAMENTO SET VRORCADO = VRORCADO * 1000");
  Tally tally;
  run(e, {&e.app()}, 16, tally);
  expectWhole(e, tally);
}

TEST_P(ConcurrencyTest, TwoServersOnOneDatabase) {
  auto& e = env();
  e.exec("UPDATE ORCAMENTO SET VRORCADO = VRORCADO * 1000");
  auto second = server::storage::Db::open(e.url());
  server::app::App other(*second, server::app::methods(), server::app::queries());
  Tally tally;
  run(e, {&e.app(), &other}, 16, tally);
  expectWhole(e, tally);
  // Two servers drew the numbers: still one document per entry and one contract per sequence.
  EXPECT_EQ(e.count("SELECT COUNT(DISTINCT NRSEQUENCIALEMP) FROM EMPRESTIMO"),
            static_cast<std::int64_t>(tally.kept.size()));
}

// Saves drawing on one month's budget at once: exactly as many as fit are stored, the rest are
// refused with "ERRO2", none is answered busy, and the month never goes over.
TEST_P(ConcurrencyTest, ConcurrentSavesNeverOverrunABudget) {
  auto& e = env();
  const std::int64_t amount = 100000, fits = 10;  // cents of each contract (one installment)
  const auto stored = [&] {
    return e.count(
        "SELECT COALESCE(SUM(VRATUAPAG), 0) FROM CONTAPAGAR WHERE CDEMPRESA = '01' "
        "AND CDCLASSFINA = '210001' AND DTATUAVENPAG >= ? AND DTATUAVENPAG <= ?",
        {date(2027, 1, 1), date(2027, 1, 31)});
  };
  // Money reads back as cents on SQLite and as reais on PostgreSQL.
  const std::int64_t unit = e.db().dialect() == Dialect::Sqlite ? 1 : 100;
  const std::int64_t before = stored() * unit;
  e.exec(
      "UPDATE ORCAMENTO SET VRORCADO = ? WHERE CDEMPRESA = '01' AND CDCLASSFINA = '210001' "
      "AND NRANO = 2027 AND NRMES = 1",
      {server::storage::Money{before + fits * amount + amount / 2}});
  const std::string token = e.token("DEMO");
  std::vector<std::string> answers(24);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] {
      ContractSpec s = contract(5000000 + static_cast<int>(i));
      s.installments = 1;
      s.total = amount;
      s.interest = 0;
      s.firstDue = date(2027, 1, 10);
      ++ready;
      while (ready < static_cast<int>(answers.size())) std::this_thread::yield();
      answers[i] =
          outcome(e.post("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)),
                         "DEMO", "b-" + std::to_string(i)),
                  true);
    });
  for (auto& t : threads) t.join();
  std::map<std::string, int> seen;
  for (const auto& a : answers) ++seen[a];
  EXPECT_EQ(seen, (std::map<std::string, int>{{"ERRO2", 24 - fits}, {"OK", fits}}));
  EXPECT_EQ(stored() * unit, before + fits * amount);
}

}  // namespace
}  // namespace mtest
