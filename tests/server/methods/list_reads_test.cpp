// What the contract list and the save read, in the form laid out for them: the real-bill flag
// carried on each account row, and the budget of every month of a save checked at once.

#include "methods_fixture.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/save.hpp"
#include "server/storage/migrate.hpp"
#include "tests/support/open_criteria.hpp"

namespace mtest {
namespace {

METHODS_SUITE(ListReadsTest);

// The list's accounts' flag beside what each account's bill says right now ("-" for none).
void expectFlagsOfTheBills(Env& e, std::size_t accounts) {
  // The fourth packet of the reply holds the account rows, and each one carries its own
  // IDBPAGREAL. That copy is what gets compared with the bill.
  const wire::Node reply = e.result("GetFiltroEmprestimo", testsupport::openCriteria("01"));
  const auto& p = reply.array().at(3).packet();
  // Checked before the loop, because a list that came back short or empty would otherwise pass
  // with few or no comparisons.
  ASSERT_EQ(p.rows.size(), accounts);
  const int flag = p.fieldIndex("IDBPAGREAL");
  auto tx = e.db().begin(server::storage::Mode::Read);
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    // The LEFT JOIN keeps an account whose bill is null or gone, giving one row with a null flag.
    // The four key columns narrow the query to a single account, hence the size of exactly 1
    // below.
    auto bill = tx.query(
        "SELECT B.IDBPAGREAL FROM CONTAPAGAR C LEFT JOIN BOLETOPAG B ON B.CDFILIBPAG = "
        "C.CDFILIBPAG AND B.NRLANBOLPAG = C.NRLANBOLPAG WHERE C.CDFILIAL = ? AND "
        "C.NRLANCTONF = ? AND C.NRSEQVENPAG = ? AND C.NRPARCELAPAG = ?",
        {Param(cell(p, i, "CDFILIAL")), Param(cell(p, i, "NRLANCTONF")),
         Param(cell(p, i, "NRSEQVENPAG")), Param(cell(p, i, "NRPARCELAPAG"))});
    ASSERT_EQ(bill.size(), 1u);
    const wire::Value& listed = p.rows[i][static_cast<std::size_t>(flag)];
    // Null becomes "-" on both sides, so an account without a bill must be listed as null. An 'N'
    // there would fail.
    EXPECT_EQ(listed.isNull() ? std::string("-") : std::string(listed.text()),
              bill[0].isNull(0) ? std::string("-") : bill[0].text(0))
        << "account " << i;
  }
}

// Each step changes accounts or bills by direct SQL, outside the server's methods, so the copied
// flag has to follow the data whoever writes it.
TEST_P(ListReadsTest, TheListShowsEachAccountsBillFlagWhateverChangedIt) {
  auto& e = env();
  auto s = e.spec();
  s.installments = 4;
  auto c = e.save(s);
  expectFlagsOfTheBills(e, 4);
  auto billOf = [&](const char* parcel) {
    auto tx = e.db().begin(server::storage::Mode::Read);
    return tx
        .query("SELECT NRLANBOLPAG FROM CONTAPAGAR WHERE NRLANCTONF = ? AND NRPARCELAPAG = ?",
               {Param(c.entry), Param(parcel)})[0]
        .text(0);
  };
  // Read before the steps run, since they move accounts between bills: 003 goes onto the first
  // bill and 004 ends with none. The later updates go by these bill numbers, not by account.
  const std::string first = billOf("001"), second = billOf("002");

  // The steps build on one another and their order matters. The count goes from 4 to 5 when
  // account 099 is inserted, and stays there because the later steps only update rows.
  struct Step {
    const char* what;
    std::string sql;
    Params params;
    std::size_t accounts;
  } steps[] = {
      {"the bank's real bill registered",
       "UPDATE BOLETOPAG SET IDBPAGREAL = 'S' WHERE NRLANBOLPAG = ?",
       {Param(first)},
       4},
      {"an account written without the flag, on that bill",
       "INSERT INTO CONTAPAGAR (CDFILIAL, NRLANCTONF, NRSEQVENPAG, NRPARCELAPAG, CDEMPRESA, "
       "DTORIGVENPAG, DTATUAVENPAG, VRORIGPAG, VRATUAPAG, VRAJUSTE, IDSTATPAG, CDTPCTPAGAR, "
       "CDFILIBPAG, NRLANBOLPAG) SELECT CDFILIAL, NRLANCTONF, NRSEQVENPAG, '099', CDEMPRESA, "
       "DTORIGVENPAG, DTATUAVENPAG, VRORIGPAG, VRATUAPAG, VRAJUSTE, IDSTATPAG, CDTPCTPAGAR, "
       "CDFILIBPAG, NRLANBOLPAG FROM CONTAPAGAR WHERE NRLANCTONF = ? AND NRPARCELAPAG = '001'",
       {Param(c.entry)},
       5},
      {"an account moved onto the real bill",
       "UPDATE CONTAPAGAR SET NRLANBOLPAG = ? WHERE NRLANCTONF = ? AND NRPARCELAPAG = '003'",
       {Param(first), Param(c.entry)},
       5},
      {"an account without a bill",
       "UPDATE CONTAPAGAR SET CDFILIBPAG = NULL, NRLANBOLPAG = NULL WHERE NRLANCTONF = ? AND "
       "NRPARCELAPAG = '004'",
       {Param(c.entry)},
       5},
      {"the bill's flag taken back",
       "UPDATE BOLETOPAG SET IDBPAGREAL = 'N' WHERE NRLANBOLPAG = ?",
       {Param(first)},
       5},
      {"an unrelated change of the bill",
       "UPDATE BOLETOPAG SET IDSITUCNABP = '02' WHERE NRLANBOLPAG = ?",
       {Param(second)},
       5},
  };
  // The whole list is compared after every step, so a change that spoils the flag of an account it
  // did not touch also fails, under that step's name.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    e.exec(step.sql, step.params);
    expectFlagsOfTheBills(e, step.accounts);
  }
  // A bill that goes takes its flag off the accounts that still name it (only possible where
  // the database does not hold the reference).
  if (GetParam() == Dialect::Postgresql) {
    // The flag is set to 'S' first so the deletion has something to clear. Account 002 still names
    // this bill, the join then finds nothing, and the list must show null.
    e.exec("UPDATE BOLETOPAG SET IDBPAGREAL = 'S' WHERE NRLANBOLPAG = ?", {Param(second)});
    e.exec("DELETE FROM BOLETOPAG WHERE NRLANBOLPAG = ?", {Param(second)});
    expectFlagsOfTheBills(e, 5);
  }
}

// Builds the schema in two stages with rows stored in between, to show that the later migrations
// fill in data already there.
TEST_P(ListReadsTest, TheMigrationFillsTheFlagOfAccountsStoredBefore) {
  server::testkit::TestDb t(GetParam(), false);
  const auto& all = server::storage::embeddedMigrations();
  std::vector<server::storage::Migration> before;
  // Stops at number 3, so the accounts below are inserted without any IDBPAGREAL of their own.
  for (const auto& m : all)
    if (m.number <= 3) before.push_back(m);
  server::storage::migrate(t.db(), before);
  {
    auto tx = t.db().begin(server::storage::Mode::Write);
    server::demo::loadReference(tx);
    tx.exec(
        "INSERT INTO DOCUMENTOPAG (CDFILIAL, NRLANCTONF, CDEMPRESA, CDFILIORIGEM, CDFORNECED, "
        "CDSERIEENTR, NRDOCUMENTO, CDTIPOOPER, CDTPCTPAGAR, DTEMISSAO, DTENTRSAID, VRNOTAFISC, "
        "CDOPERADOR) VALUES ('0001', '0000000001', '01', '0001', '000000000000000000001', '1', "
        "'0000000001', '01', '000010', '2026-12-01', '2026-12-01', 30, 'DEMO')");
    // One bill of each kind, 'S' for the first and 'N' for the second, so a migration writing one
    // fixed value to all accounts would fail.
    for (const char* bill : {"0000000001", "0000000002"})
      tx.exec(
          "INSERT INTO BOLETOPAG (CDFILIBPAG, NRLANBOLPAG, CDEMPRESA, CDFORNECED, DTVENCBPAG, "
          "VRBOLETO, VRFINALBPAG, IDBPAGREAL) VALUES ('0001', ?, '01', '000000000000000000001', "
          "'2027-01-10', 10, 10, ?)",
          {Param(bill), Param(std::string(bill) == "0000000001" ? "S" : "N")});
    // The third account has no bill: nullptr makes both of its bill columns null.
    const char* bills[] = {"0000000001", "0000000002", nullptr};
    for (int i = 0; i < 3; ++i)
      tx.exec(
          "INSERT INTO CONTAPAGAR (CDFILIAL, NRLANCTONF, NRSEQVENPAG, NRPARCELAPAG, CDEMPRESA, "
          "DTORIGVENPAG, DTATUAVENPAG, VRORIGPAG, VRATUAPAG, IDSTATPAG, CDTPCTPAGAR, CDFILIBPAG, "
          "NRLANBOLPAG) VALUES ('0001', '0000000001', ?, '00', '01', '2027-01-10', "
          "'2027-01-10', 10, 10, 'A', '000010', ?, ?)",
          {Param(server::methods::zeroFill(i + 1, 3)), bills[i] ? Param("0001") : Param(),
           bills[i] ? Param(bills[i]) : Param()});
    // The rows must be committed before the second migrate, which works outside this transaction.
    tx.commit();
  }
  server::storage::migrate(t.db());
  auto tx = t.db().begin(server::storage::Mode::Read);
  auto r = tx.query("SELECT IDBPAGREAL FROM CONTAPAGAR ORDER BY NRSEQVENPAG");
  ASSERT_EQ(r.size(), 3u);
  // NRSEQVENPAG runs 001, 002, 003, so the rows come back in the order of the bills array: 'S',
  // 'N', then null for the account without a bill.
  EXPECT_EQ(r[0].text(0), "S");
  EXPECT_EQ(r[1].text(0), "N");
  EXPECT_TRUE(r[2].isNull(0));
}

// Company 02 budgets 20.000,00 a month for loans (210001) from 11/2026 to 12/2027; a stored
// contract holds 15.000,00 in 01/2027 and in 02/2027.
TEST_P(ListReadsTest, TheBudgetOfEveryMonthIsCheckedAtOnce) {
  auto& e = env();
  auto s = e.spec("02");
  // Amounts are in cents: 3000000 in two installments is 1500000 a month, which leaves 500000 of
  // the 2000000 budget in 01/2027 and in 02/2027.
  s.total = 3000000;
  s.installments = 2;
  e.save(s);
  using Amounts = std::vector<std::pair<wire::Date, std::int64_t>>;
  // The expected value is the position in the amounts, as given, of the first one that takes its
  // month over the budget, or -1 when none does. In March, 1900000 + 100001 = 2000001 passes
  // 2000000 at position 1. With February listed before January, both reach 2100000 and the answer
  // is 0, the February amount.
  struct Case {
    const char* what;
    std::string classFina;
    Amounts amounts;
    int first;
  } cases[] = {
      {"up to the budget with what is stored", "210001", {{date(2027, 1, 5), 500000}}, -1},
      {"a cent over it", "210001", {{date(2027, 1, 5), 500001}}, 0},
      {"amounts of one month add up",
       "210001",
       {{date(2027, 3, 1), 1900000}, {date(2027, 3, 20), 100001}},
       1},
      {"the first amount over, not the first month",
       "210001",
       {{date(2027, 2, 1), 600000}, {date(2027, 1, 1), 600000}},
       0},
      {"a month without a budget has no limit", "210001", {{date(2030, 1, 1), 99999999}}, -1},
      {"months with and without",
       "210001",
       {{date(2027, 3, 1), 1000000}, {date(2028, 6, 1), 99999999}, {date(2027, 3, 2), 1000001}},
       2},
      {"another classification", "210002", {{date(2027, 1, 5), 99999999}}, -1},
      {"no classification", " ", {{date(2027, 1, 5), 99999999}}, -1},
      {"nothing to check", "210001", {}, -1},
  };
  // The turn for company 02 and 210001 is named when the write transaction begins, and all the
  // cases share that transaction.
  auto tx = e.db().begin(server::storage::Mode::Write,
                         {server::storage::turnOf(server::methods::budgetTurn("02", "210001"))});
  for (const auto& c : cases)
    EXPECT_EQ(server::methods::budgetExceeded(tx, "02", c.classFina, c.amounts), c.first) << c.what;
}

}  // namespace
}  // namespace mtest
