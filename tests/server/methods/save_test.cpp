// Saving a new contract: what it creates, its refusals and accounting errors, the
// all-or-nothing save, and two operators saving the same document at once.

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "methods_fixture.hpp"
#include "server/methods/save.hpp"
#include "wire/codec.hpp"

namespace mtest {
namespace {

using Codes = std::vector<std::string>;

// Sends contracts to GeraContas and reads the tables back to see what was stored. A spec from
// e.spec() is changed, turned into arguments by saveArgs and sent with e.save, e.call or e.post.
// The reply pairs each part, payable, credit and debit in that order, with a code and the entries
// proposed for it, the proposals sitting at positions 1, 3 and 5. One failing part stops the whole
// contract, so refusal tests compare row counts as well as codes.
METHODS_SUITE(SaveTest);

TEST_P(SaveTest, NewContractCreatesDocumentAccountsBillsMovementsAndEntries) {
  auto& e = env();
  auto s = e.spec();
  s.total = 100000;  // 1.000,00 in 3: 333,33 + 333,33 + 333,34
  s.interest = 10000;
  // The default credit ends up stored as 100000, the whole contract total, while the debit carries
  // its own amount, 380 or 3,80.
  s.credit = MovementSpec{};
  s.debit = MovementSpec{"001", "0001", 380, {}, "", "IOF do contrato"};
  auto saved = e.save(s);
  EXPECT_EQ(saved.branch, "0001");
  EXPECT_EQ(saved.sequence.size(), 10u);

  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE NRLANCTONF = ?", {saved.entry}), 3);
  // A raw SUM shows how each database keeps money: whole cents on SQLite, units on the other. The
  // money() reads further down give cents on both, so they need no such choice.
  EXPECT_EQ(e.count("SELECT SUM(VRATUAPAG) FROM CONTAPAGAR WHERE NRLANCTONF = ?", {saved.entry}),
            e.db().dialect() == Dialect::Sqlite ? 100000 : 1000);
  // One bill per account, each with the interest share as a loan adjustment of the contract's
  // adjustment type.
  auto tx = e.db().begin(server::storage::Mode::Read);
  // Inner joins go from account to bill to adjustment, so a missing bill or adjustment drops a row
  // and a duplicate adds one; the count of three catches both. Ordering by installment lets the
  // loop match rows to the expected arrays by index.
  auto bills = tx.query(
      "SELECT B.VRBOLETO, B.VRFINALBPAG, A.CDAJUCTPAG, A.VRAJBOLPAG, A.IDORIGAJBPAG, C.VRAJUSTE "
      "FROM CONTAPAGAR C JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG "
      "AND B.NRLANBOLPAG = C.NRLANBOLPAG JOIN AJUSTEBOLPAG A ON A.CDFILIAL = B.CDFILIBPAG "
      "AND A.NRLANBOLPAG = B.NRLANBOLPAG WHERE C.NRLANCTONF = ? ORDER BY C.NRPARCELAPAG",
      {saved.entry});
  ASSERT_EQ(bills.size(), 3u);
  // Interest is split like the principal, with the last installment taking the odd cent: 10000
  // becomes 3333 + 3333 + 3334. The last bill therefore ends at 33334 + 3334 = 36668.
  const std::int64_t principal[] = {33333, 33333, 33334}, interest[] = {3333, 3333, 3334};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bills[i].money(0), principal[i]);
    EXPECT_EQ(bills[i].money(1), principal[i] + interest[i]);
    EXPECT_EQ(bills[i].text(2), "0001");
    EXPECT_EQ(bills[i].money(3), interest[i]);
    EXPECT_EQ(bills[i].text(4), "4");
    EXPECT_EQ(bills[i].money(5), interest[i]);
  }
  auto credit = tx.query("SELECT VRMOVICRED, LANCCONT FROM CREDITOEMP WHERE NRSEQUENCIALEMP = ?",
                         {saved.sequence});
  ASSERT_EQ(credit.size(), 1u);
  EXPECT_EQ(credit[0].money(0), 100000);
  auto debit = tx.query("SELECT VRMOVIDEBI, LANCCONT FROM DEBITOEMP WHERE NRSEQUENCIALEMP = ?",
                        {saved.sequence});
  ASSERT_EQ(debit.size(), 1u);
  EXPECT_EQ(debit[0].money(0), 380);
  // The whole table is counted without a filter: one movement for the credit and one for the
  // debit.
  EXPECT_EQ(tx.query("SELECT 1 FROM MOVBANCO").size(), 2u);
  // Entries: principal and interest of the payable, the credit, the debit; balanced amounts.
  auto entries = tx.query(
      "SELECT IDORIGEM, SUM(VRLANCTB) FROM LANCCONTABIL GROUP BY IDORIGEM "
      "ORDER BY IDORIGEM");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text(0), "C");
  EXPECT_EQ(entries[0].money(1), 100000);
  EXPECT_EQ(entries[1].money(1), 380);
  EXPECT_EQ(entries[2].text(0), "P");
  // The payable's entries add up to the principal plus the interest, 100000 + 10000.
  EXPECT_EQ(entries[2].money(1), 110000);
  // The credit row keeps the number of its accounting entry, which links the two.
  EXPECT_FALSE(credit[0].text(1).empty());
}

TEST_P(SaveTest, MovementsOnlyWhenTheirFlagsSaySo) {
  auto& e = env();
  auto s = e.spec();
  s.credit = MovementSpec{};
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  // The flag is changed after saveArgs has built the credit row, so the row is still sent and only
  // the flag keeps it out. The skipped part still answers OK.
  args[7] = wire::Node("N");  // the box unticked: the credit row is not stored
  EXPECT_EQ(e.codes(e.call("GeraContas", args)), (Codes{"OK", "OK", "OK"}));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP"), 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 1);
}

TEST_P(SaveTest, ScheduleInterestIsKeptExactlyUnderEverySchedule) {
  auto& e = env();
  for (char schedule : {'O', 'S', 'P'}) {
    auto s = e.spec();
    s.schedule = schedule;
    s.total = 100000;
    s.installments = 3;
    s.rate = 1;
    // Only schedule O is given its interest; the other two send zero and a rate of 1, so their
    // interest has to come from the schedule.
    s.interest = schedule == 'O' ? 2001 : 0;
    auto saved = e.save(s);
    // PRICE sends every net as the installment (340,02), the last one included, although its
    // principal absorbed the rounding: the stored interest still adds up to the total.
    std::int64_t expected = schedule == 'O' ? 2001 : schedule == 'S' ? 2001 : 2007;
    auto tx = e.db().begin(server::storage::Mode::Read);
    auto r = tx.query(
        "SELECT SUM(C.VRAJUSTE), MAX(E.VRTOTALAJUSTEMP) FROM CONTAPAGAR C JOIN EMPRESTIMO E "
        "ON E.CDFILIPROC = C.CDFILIAL AND E.NRLANCTONF = C.NRLANCTONF WHERE C.NRLANCTONF = ?",
        {saved.entry});
    SCOPED_TRACE(std::string(1, schedule));
    // The join repeats the contract's total on every account row, so MAX merely picks that one
    // value, to be compared with the sum of the accounts' shares.
    EXPECT_EQ(r[0].money(0), r[0].money(1));
    if (schedule != 'S') {
      // For P, balances of 1.000,00, 669,98 and 336,66 at 1% give 10,00 + 6,70 + 3,37 = 20,07.
      // Three installments of 340,02 less the principal would give only 20,06, so the cent would
      // be lost if interest were derived from the nets.
      EXPECT_EQ(r[0].money(0), expected);
    }
  }
}

TEST_P(SaveTest, RefusalsLeaveNothingBehind) {
  auto& e = env();
  auto first = e.spec();
  e.save(first);
  // The counts are taken after the first save, so the later comparison shows that the three
  // refusals added no row.
  auto before = e.tableCounts();

  // The same supplier, series and number: already registered.
  EXPECT_EQ(
      e.codes(e.call("GeraContas", server::demo::saveArgs(first, "DEMO", date(2026, 12, 14))))[0],
      "ERRO1");
  // Company 02 has 20.000,00 a month budgeted for loans.
  auto big = e.spec("02");
  // 50.000,00 in two installments is 25.000,00 each, so either one alone exceeds the monthly
  // budget.
  big.total = 5000000;
  big.installments = 2;
  EXPECT_EQ(
      e.codes(e.call("GeraContas", server::demo::saveArgs(big, "DEMO", date(2026, 12, 14))))[0],
      "ERRO2");
  // A contract dated in a closed month cannot be booked.
  auto closed = e.spec();
  closed.contractDate = date(2026, 10, 15);
  // This refusal arrives as the text of the first code in a normal reply, unlike the header
  // checks, which answer with a fault.
  EXPECT_EQ(
      e.codes(e.call("GeraContas", server::demo::saveArgs(closed, "DEMO", date(2026, 12, 14))))[0],
      "Data do lançamento fora do período contábil.");
  EXPECT_EQ(e.tableCounts(), before);

  // A resend for a contract already stored whose installment was written off.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B'");
  auto args = server::demo::saveArgs(e.spec(), "DEMO", date(2026, 12, 14));
  auto tx = e.db().begin(server::storage::Mode::Read);
  // The refused calls stored nothing, so the table holds a single contract and the query needs no
  // filter.
  std::string sequence = tx.query("SELECT NRSEQUENCIALEMP FROM EMPRESTIMO").at(0).text(0);
  // A sequence number already in the header is what makes this a resend. The spec itself is new,
  // so its document number does not trigger ERRO1 first.
  args[0].packet().rows[0][args[0].packet().fieldIndex("NRSEQUENCIALEMP")] = wire::Value(sequence);
  EXPECT_EQ(e.codes(e.call("GeraContas", args))[0], "ERRO4");
}

TEST_P(SaveTest, HeaderIsCheckedAgainstTheDatabase) {
  auto& e = env();
  // Each case changes an otherwise valid spec, and the exact message is compared, so a different
  // check failing first would be noticed.
  struct Case {
    const char* what;
    std::function<void(ContractSpec&)> change;
    const char* fault;
  };
  const Case cases[] = {
      {"inactive supplier", [](ContractSpec& s) { s.supplier = "000000000000000000030"; },
       "Conta não pode ser lançada para fornecedor inativo."},
      {"not a loan account type", [](ContractSpec& s) { s.accountType = "000001"; },
       "Tipo de conta do tipo empréstimo não cadastrado."},
      {"branch of another company", [](ContractSpec& s) { s.origin = "0101"; },
       "Filial de origem não cadastrada."},
      {"exit operation", [](ContractSpec& s) { s.operation = "51"; }, "Operação não cadastrada."},
      {"discount as interest type",
       [](ContractSpec& s) {
         s.interest = 100;
         s.adjustmentType = "0004";
       },
       "Tipo de ajuste de conta a pagar informado não cadastrado."},
      {"bank account of another company",
       [](ContractSpec& s) { s.credit = MovementSpec{"004", "0001", 0, {}, "", ""}; },
       "Conta corrente não cadastrada para a empresa informada."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = e.spec();
    c.change(s);
    auto r = e.call("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)));
    // Stops the test before the next line reads the fault, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(r.fault.has_value());
    EXPECT_EQ(*r.fault, c.fault);
  }
  // Accounts that do not add up to the loan.
  auto s = e.spec();
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  auto& acc = args[1].packet();
  // Wire amounts are in units, not cents, so this sets the first account to 1,00 and breaks the
  // sum.
  acc.rows[0][acc.fieldIndex("VRATUAPAG")] = wire::Value(1.0);
  auto r = e.call("GeraContas", args);
  ASSERT_TRUE(r.fault.has_value());
  EXPECT_EQ(
      *r.fault,
      "Operação bloqueada. A soma dos valores das contas difere do valor total do empréstimo.");
  // One count at the end covers every refused call in this test, the table cases included.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
}

TEST_P(SaveTest, IncompleteLedgerProposesEntriesAndTheCorrectedResendSaves) {
  auto& e = env();
  // Company 03 has no loan clearing account: the payable's entry lacks its debit account.
  auto s = e.spec("03");
  s.interest = 3000;
  s.credit = MovementSpec{"006", "0001", 0, {}, "", ""};
  s.contractDate = date(2026, 12, 2);
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  auto r = e.call("GeraContas", args);
  // The credit and the debit are fine on their own, yet nothing is stored, because the parts are
  // saved together or not at all.
  EXPECT_EQ(e.codes(r), (Codes{"ERRO3", "OK", "OK"}));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
  auto proposal = r.result.array().at(1).packet();
  ASSERT_EQ(proposal.rows.size(), 2u);  // principal and interest
  EXPECT_EQ(cell(proposal, 0, "CDCONTADEB"), "");
  EXPECT_EQ(cell(proposal, 0, "CDCONTACRED"), "21201001");
  // Position 3 is the credit's proposal, null because that part had no error.
  EXPECT_TRUE(r.result.array().at(3).isNull());

  // Still incomplete on the resend: a failure of the call, nothing saved.
  args[3] = wire::Node(proposal);
  r = e.call("GeraContas", args);
  ASSERT_TRUE(r.fault.has_value());
  EXPECT_EQ(*r.fault, "Conta a pagar não pode ser lançada com erros de contabilização.");

  // The operator fills the account; the amounts may not change.
  auto corrected = proposal;
  // Both rows need the account, as the principal and the interest entries each lack their debit
  // side.
  for (auto& row : corrected.rows)
    row[corrected.fieldIndex("CDCONTADEB")] = wire::Value("11209003");
  auto tampered = corrected;
  // The accounts stay filled in this copy, so only the changed amount can cause the fault.
  tampered.rows[0][tampered.fieldIndex("VRLANCTB")] = wire::Value(1.0);
  args[3] = wire::Node(tampered);
  EXPECT_TRUE(e.call("GeraContas", args).fault.has_value());
  args[3] = wire::Node(corrected);
  EXPECT_EQ(e.codes(e.call("GeraContas", args)), (Codes{"OK", "OK", "OK"}));
  // Two entries with the supplied account show that the operator's correction was stored for
  // principal and interest alike.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM LANCCONTABIL WHERE CDCONTADEB = '11209003'"), 2);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP"), 1);
}

TEST_P(SaveTest, CreditToAnAccountWithoutLedgerIsAnAccountingErrorOfTheCredit) {
  auto& e = env();
  auto s = e.spec("02");
  // 3.000,00 stays within company 02's monthly budget of 20.000,00, so the accounting error is
  // what the reply reports, not ERRO2.
  s.total = 300000;
  s.credit = MovementSpec{"005", "0001", 0, {}, "", ""};
  auto r = e.call("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)));
  EXPECT_EQ(e.codes(r), (Codes{"OK", "ERRO3C", "OK"}));
  EXPECT_EQ(r.result.array().at(3).packet().rows.size(), 1u);
  // The debit from the same account: both parts report, each with its proposal.
  s.debit = MovementSpec{"005", "0001", 900, {}, "", ""};
  r = e.call("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)));
  EXPECT_EQ(e.codes(r), (Codes{"OK", "ERRO3C", "ERRO5"}));
  // On a debit the bank is the credited side, so the account without a ledger leaves CDCONTACRED
  // empty while the expense account is filled.
  EXPECT_EQ(cell(r.result.array().at(5).packet(), 0, "CDCONTADEB"), "31301001");
  EXPECT_EQ(cell(r.result.array().at(5).packet(), 0, "CDCONTACRED"), "");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
}

TEST_P(SaveTest, FailureInTheMiddleLeavesNoRowOfTheContract) {
  auto& e = env();
  auto before = e.tableCounts();
  // The stages make the save fail at different depths, so the rollback is tried with different
  // amounts of work already done.
  for (const char* at : {"document", "accounts", "credit", "entries"}) {
    SCOPED_TRACE(at);
    // The hook is called with each stage's name and throws only at the chosen one; the pointer is
    // captured by value.
    server::methods::setSaveHook([at](std::string_view stage) {
      if (stage == at) throw std::runtime_error("forced failure");
    });
    auto s = e.spec();
    // Both movements are present so that the credit stage has something to store and the entries
    // stage covers all parts.
    s.credit = MovementSpec{};
    s.debit = MovementSpec{"001", "0001", 500, {}, "", ""};
    auto r = e.call("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14)));
    // The hook outlives the call, so it must be removed: left in place after the last round, it
    // would also make the ordinary save below fail.
    server::methods::setSaveHook({});
    EXPECT_TRUE(r.fault.has_value());
    EXPECT_EQ(e.tableCounts(), before);
  }
  // On SQLite the counters moved back too: the next save takes the first numbers (PostgreSQL's
  // sequences leave a gap instead).
  auto saved = e.save(e.spec());
  if (GetParam() == Dialect::Sqlite) {
    EXPECT_EQ(saved.sequence, "0000000001");
  }
}

TEST_P(SaveTest, TwoOperatorsSavingTheSameDocumentAtOnce) {
  auto& e = env();
  auto s = e.spec();
  s.installments = 24;
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  // Both operators get their tokens before the threads start, so that the threads compete over the
  // save and not over logging in.
  e.token("DEMO");
  e.token("RESTRITO");
  std::vector<std::string> answers(2);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      // A small barrier: each thread counts itself in and then yields until both have arrived, so
      // the two requests leave close together.
      ++ready;
      while (ready < 2) std::this_thread::yield();
      // The keys differ, save-0 and save-1, so neither request can be answered as a repeat of the
      // other. The loser has to be refused by the document check itself.
      auto resp =
          e.post("GeraContas", args, i == 0 ? "DEMO" : "RESTRITO", "save-" + std::to_string(i));
      if (resp.status != 200) {
        // Problems are kept as text and compared after the join. Each thread writes only its own
        // element of a vector already at full size, so no lock is needed.
        answers[i] = "HTTP " + std::to_string(resp.status);
        return;
      }
      auto r = wire::decodeReply(resp.body);
      answers[i] = r.fault ? *r.fault : text(r.result.array().at(0));
    });
  for (auto& t : threads) t.join();
  // Either operator may win, so the answers are sorted; ERRO1 comes before OK.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (Codes{"ERRO1", "OK"}));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 1);
  // A second save that got through would show as 48 accounts.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 24);
}

TEST_P(SaveTest, RepeatedIdempotencyKeyStoresOnce) {
  auto& e = env();
  auto args = server::demo::saveArgs(e.spec(), "DEMO", date(2026, 12, 14));
  auto a = e.post("GeraContas", args, "DEMO", "k-1");
  auto b = e.post("GeraContas", args, "DEMO", "k-1");
  // The whole body is compared, so the repeat must return the first answer and not a fresh one
  // such as ERRO1.
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(e.codes(wire::decodeReply(b.body)), (Codes{"OK", "OK", "OK"}));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 1);

  // The same key from several clients at once: one save, the same answer to all.
  auto again = server::demo::saveArgs(e.spec(), "DEMO", date(2026, 12, 14));
  // Sized before the threads start, so that each can write its own slot without a lock or a
  // reallocation.
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    threads.emplace_back([&, i] { bodies[i] = e.post("GeraContas", again, "DEMO", "k-2").body; });
  for (auto& t : threads) t.join();
  for (const auto& body : bodies) EXPECT_EQ(body, bodies[0]);
  // One contract for k-1 and one for k-2. A request that ran separately would either add a
  // contract or answer ERRO1 and differ from the others.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 2);
}

TEST_P(SaveTest, MetacharactersInTextsAreStoredAsTheyAre) {
  auto& e = env();
  auto s = e.spec();
  // The quote would end a literal if the text were pasted into the statement. Finding the row by a
  // bound parameter shows that it was stored character for character.
  s.observation = "O'Brien'); DELETE FROM EMPRESTIMO; --";
  s.accountTypeName = "EMPR\"ESTIMO' OR '1'='1";
  auto saved = e.save(s);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO WHERE DSAJUSTEEMP = ?", {s.observation}), 1);
  // The description begins with the type name and a space, followed by more text, hence the
  // trailing wildcard; there is one row for each of the three accounts.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE DSCONTAPAG LIKE ?",
                    {"EMPR\"ESTIMO' OR '1'='1 %"}),
            3);
  auto t = e.spec();
  t.supplier = "1' OR '1'='1";
  // The condition is looked up as a plain supplier code, which matches nobody, instead of widening
  // the query.
  auto r = e.call("GeraContas", server::demo::saveArgs(t, "DEMO", date(2026, 12, 14)));
  ASSERT_TRUE(r.fault.has_value());
  EXPECT_EQ(*r.fault, "Fornecedor não cadastrado.");
  t = e.spec();
  t.document = "1; DROP TABLE EMPRESTIMO";
  EXPECT_TRUE(e.call("GeraContas", server::demo::saveArgs(t, "DEMO", date(2026, 12, 14))).fault);
  // Still the one contract from the first save: the statements hidden in the texts did not run,
  // and the refused calls stored nothing.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 1);
}

TEST_P(SaveTest, AnotherCompanysContractIsRefusedWholly) {
  auto& e = env();
  auto s = e.spec("02");
  // The status is read from the raw response, because the call is turned down with 403 and not
  // with a fault inside a reply.
  EXPECT_EQ(
      e.post("GeraContas", server::demo::saveArgs(s, "RESTRITO", date(2026, 12, 14)), "RESTRITO")
          .status,
      403);
  // The company is right but the branch of origin belongs to a company out of reach.
  s = e.spec();
  // DEMO gets a "not registered" fault for this same branch; for an operator who cannot reach its
  // company the answer is 403.
  s.origin = "0101";
  EXPECT_EQ(
      e.post("GeraContas", server::demo::saveArgs(s, "RESTRITO", date(2026, 12, 14)), "RESTRITO")
          .status,
      403);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
}

}  // namespace
}  // namespace mtest
