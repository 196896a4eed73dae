// The filtered contract list with its four packets, and the per-account reads.

#include <functional>

#include "methods_fixture.hpp"
#include "server/methods/layouts.hpp"
#include "tests/support/open_criteria.hpp"

namespace mtest {
namespace {

namespace layout = server::methods::layout;

// Stores contracts with known amounts and dates, calls the read methods on them and compares rows
// and cells with values worked out by hand. The criteria function builds the filter arguments,
// three stores the contracts most tests start from, and listed reduces a filter call to its row
// count, so a narrower criterion shows up as a smaller number. The per-account tests feed a list
// packet and keys from earlier answers into the next call, so the order of their calls matters.
METHODS_SUITE(BrowseTest);

// The 26 criteria with no restriction but company and contract dates.
std::vector<wire::Node> criteria(const std::string& company, wire::Date from, wire::Date to) {
  auto a = testsupport::openCriteria(company);
  a[testsupport::kCriterionContractFrom] = wire::Node(from);
  a[testsupport::kCriterionContractTo] = wire::Node(to);
  return a;
}

class Listed : public BrowseTest {};

struct Fixture {
  Saved a, b, c;
};

// Three contracts: a (supplier 1, 3 installments, credit and debit), b (supplier 2, SAC, one
// installment written off, account type 000011), c (supplier 1, dated 20/11/2026, 50.000,00,
// first due 01/12/2026: overdue on the processing date 14/12/2026).
Fixture three(Env& e) {
  Fixture f;
  auto s = e.spec();
  s.credit = MovementSpec{};
  // Spec amounts are whole cents while the packets carry units: 1200 is read back as 12.0 in
  // VRMOVIDEBI, and the interest of 900 as 9.0, or 3.00 on each of the three installments.
  s.debit = MovementSpec{"002", "0001", 1200, {}, "", ""};
  s.interest = 900;
  f.a = e.save(s);
  // A fresh spec keeps a's credit, debit and interest out of b; the movement packets are later
  // expected to hold a's row alone.
  s = e.spec();
  s.supplier = "000000000000000000002";
  s.schedule = 'S';
  s.rate = 2;
  s.accountType = "000011";
  f.b = e.save(s);
  // Only one of b's three installments changes, so b matches both the written-off and the open
  // status filter.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRLANCTONF = ? AND NRSEQVENPAG = '01'",
         {f.b.entry});
  s = e.spec();
  s.contractDate = date(2026, 11, 20);
  s.firstDue = date(2026, 12, 1);
  // Five equal parts of 50.000,00 give installments of 10.000,00, the value the installment filter
  // looks for.
  s.total = 5000000;
  s.installments = 5;
  f.c = e.save(s);
  return f;
}

std::size_t listed(Env& e, const std::vector<wire::Node>& args, const std::string& op = "DEMO") {
  // Packet 0 holds the contracts, so a contract counts once however many of its installments
  // match.
  return e.result("GetFiltroEmprestimo", args, op).array().at(0).packet().rows.size();
}

TEST_P(BrowseTest, FourPacketsWithTheLayoutsOfTheScreensSets) {
  auto& e = env();
  auto f = three(e);
  auto r = e.result("GetFiltroEmprestimo", criteria("01", date(2026, 11, 1), date(2026, 12, 31)))
               .array();
  // Stops on a wrong count, because the indexing below would run past the end.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].packet().fields, layout::contracts());
  EXPECT_EQ(r[1].packet().fields, layout::credits());
  EXPECT_EQ(r[2].packet().fields, layout::debits());
  EXPECT_EQ(r[3].packet().fields, layout::accounts());
  const auto& contracts = r[0].packet();
  ASSERT_EQ(contracts.rows.size(), 3u);
  // Ordered by contract date: c (20/11) first.
  EXPECT_EQ(cell(contracts, 0, "NRSEQUENCIALEMP"), f.c.sequence);
  EXPECT_EQ(cell(contracts, 1, "DOCUMENTO"), "9000001/1");
  EXPECT_EQ(cell(contracts, 1, "NMTPBAIXAPAG").empty(), false);
  EXPECT_EQ(number(contracts, 1, "VRMOVIDEBI"), 12.0);
  EXPECT_EQ(number(contracts, 1, "VRTOTALAJUSTEMP"), 9.0);
  EXPECT_EQ(cell(contracts, 1, "IDTIPOEMP"), "O");
  EXPECT_EQ(cell(contracts, 2, "IDTIPOEMP"), "S");
  // Only a was saved with movements, so one row is expected although three contracts are listed.
  EXPECT_EQ(r[1].packet().rows.size(), 1u);
  EXPECT_EQ(r[2].packet().rows.size(), 1u);
  EXPECT_EQ(cell(r[1].packet(), 0, "NRSEQUENCIALEMP"), f.a.sequence);
  EXPECT_EQ(number(r[1].packet(), 0, "VRMOVICRED"), 1000.0);
  const auto& accounts = r[3].packet();
  // One row per installment of the three contracts, b's written-off one included.
  EXPECT_EQ(accounts.rows.size(), 3u + 3u + 5u);
  EXPECT_EQ(cell(accounts, 0, "CDFILIAL"), "0001");
  // This amount belongs to a's first installment, so row 0 here is not the contract of row 0 in
  // the first packet, which is c.
  EXPECT_EQ(number(accounts, 0, "VRLIQUIDO"), 336.33);  // 333,33 + 3,00
  EXPECT_EQ(cell(accounts, 0, "IDBPAGREAL"), "N");
}

TEST_P(BrowseTest, CriteriaNarrowTheList) {
  auto& e = env();
  three(e);
  const auto from = date(2026, 11, 1), to = date(2026, 12, 31);
  struct Case {
    const char* what;
    std::function<void(std::vector<wire::Node>&)> set;
    std::size_t expected;
  };
  // One fitting installment is enough to list a contract, so opposite filters overlap: c is
  // overdue through its installment of 01/12/2026 and still to fall due through its later ones.
  const Case cases[] = {
      {"all", [](auto&) {}, 3},
      {"supplier list", [](auto& a) { a[1] = wire::Node("000000000000000000002"); }, 1},
      {"two suppliers",
       [](auto& a) { a[1] = wire::Node("000000000000000000002,000000000000000000001"); }, 3},
      {"document range",
       [](auto& a) {
         // Both bounds are inclusive: b and c carry exactly these two numbers, and a's 9000001
         // falls below.
         a[2] = wire::Node("9000002");
         a[3] = wire::Node("9000003");
       },
       2},
      {"document from only", [](auto& a) { a[2] = wire::Node("9000003"); }, 1},
      {"contract dates", [&](auto& a) { a[22] = wire::Node(date(2026, 12, 1)); }, 2},
      {"loan value",
       [](auto& a) {
         a[24] = wire::Node(10000.0);
         a[25] = wire::Node(60000.0);
       },
       1},
      {"account types", [](auto& a) { a[17] = wire::Node("000011"); }, 1},
      {"status written off", [](auto& a) { a[15] = wire::Node("0"); }, 1},
      {"status open", [](auto& a) { a[15] = wire::Node("1"); }, 3},
      {"type planned", [](auto& a) { a[12] = wire::Node("1"); }, 0},
      {"due dates",
       [](auto& a) {
         // Counted monthly from 01/12/2026, c's fifth installment falls on 01/04/2027, the first
         // day of this range.
         a[13] = wire::Node(date(2027, 4, 1));
         a[14] = wire::Node(date(2027, 4, 30));
       },
       1},
      {"overdue", [](auto& a) { a[16] = wire::Node("V"); }, 1},
      {"still to fall due", [](auto& a) { a[16] = wire::Node("A"); }, 3},
      {"installment value",
       [](auto& a) {
         // Equal bounds ask for one exact value.
         a[18] = wire::Node(10000.0);
         a[19] = wire::Node(10000.0);
       },
       1},
      {"origin branches", [](auto& a) { a[8] = wire::Node("0002,0003"); }, 0},
      {"entry branches", [](auto& a) { a[9] = wire::Node("0001"); }, 3},
      {"issue dates",
       [&](auto& a) {
         a[4] = wire::Node(date(2026, 12, 1));
         a[5] = wire::Node(date(2026, 12, 1));
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto args = criteria("01", from, to);
    c.set(args);
    EXPECT_EQ(listed(e, args), c.expected);
  }
  // DEMO may read company 02, so the answer is an empty list and not a 403.
  EXPECT_EQ(listed(e, criteria("02", from, to)), 0u);
}

TEST_P(BrowseTest, InjectionInTextCriteriaIsAnOrdinaryValue) {
  auto& e = env();
  three(e);
  const auto from = date(2026, 11, 1), to = date(2026, 12, 31);
  for (const char* hostile : {"' OR '1'='1", "0001') OR ('1'='1", "\"]' OR 1=1 --",
                              "x'); DELETE FROM EMPRESTIMO; --", "[\"0001\"]"}) {
    SCOPED_TRACE(hostile);
    // These are the criteria that take comma-separated lists. A plain 0001 as entry branch (9)
    // matches all three contracts, but wrapped in brackets and quotes it has to match none.
    for (int arg : {1, 8, 9, 17}) {
      auto args = criteria("01", from, to);
      args[arg] = wire::Node(hostile);
      EXPECT_EQ(listed(e, args), 0u);
    }
  }
  auto args = criteria("01", from, to);
  args[2] = args[3] = wire::Node("' OR '1'='1");
  EXPECT_EQ(listed(e, args), 0u);
  // A text with a DELETE was among the values sent, so the three contracts must still be stored.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 3);
  // A company code carrying SQL is a company nobody reaches.
  EXPECT_EQ(e.post("GetFiltroEmprestimo", criteria("01' OR '1'='1", from, to)).status, 403);
}

TEST_P(BrowseTest, InstallmentsAccountsAndAdjustmentsOfAnAccount) {
  auto& e = env();
  auto f = three(e);
  auto list = e.result("GetFiltroEmprestimo", criteria("01", date(2026, 11, 1), date(2026, 12, 31)))
                  .array()
                  .at(0)
                  .packet();
  // The list selects the accounts of the first packet, while branch and entry select the
  // installments of the second: 11 rows for three contracts against 3 for a alone.
  auto r = e.result("GetContasParcelas", {list, f.a.branch, f.a.entry, "00"}).array();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].packet().rows.size(), 11u);
  const auto& inst = r[1].packet();
  EXPECT_EQ(inst.fields, layout::installments());
  ASSERT_EQ(inst.rows.size(), 3u);
  EXPECT_EQ(cell(inst, 0, "NRPARCELAPAG"), "001");
  EXPECT_EQ(cell(inst, 2, "NRPARCELAPAG"), "003");
  EXPECT_EQ(cell(inst, 0, "NRULTPARC"), "03");
  EXPECT_EQ(cell(inst, 0, "IDSITUCNABP"), "00");
  // The last installment takes the odd cent: 1.000,00 less twice 333,33 leaves 333,34.
  EXPECT_EQ(number(inst, 2, "VRFINALBPAG"), 333.34 + 3.0);
  EXPECT_EQ(cell(inst, 0, "CDFORNECED"), "000000000000000000001");

  EXPECT_EQ(packet(e.result("GetParcelas", {f.a.branch, f.a.entry, "00"})), inst);

  // Adjustments are looked up by the bill's branch and number, taken from the installment row, not
  // by the contract's entry.
  auto adj =
      packet(e.result("GetAjustes", {cell(inst, 0, "CDFILIBPAG"), cell(inst, 0, "NRLANBOLPAG")}));
  EXPECT_EQ(adj.fields, layout::adjustments());
  ASSERT_EQ(adj.rows.size(), 1u);
  EXPECT_EQ(cell(adj, 0, "IDORIGAJBPAG"), "4");
  EXPECT_EQ(cell(adj, 0, "IDAJUCTPAG"), "A");
  EXPECT_EQ(number(adj, 0, "VRAJBOLPAG"), 3.0);
}

TEST_P(BrowseTest, OtherCompaniesStayOutOfReach) {
  auto& e = env();
  auto s = e.spec("02");
  auto other = e.save(s);
  auto mine = e.save(e.spec());
  auto list = e.result("GetFiltroEmprestimo", criteria("02", date(2026, 11, 1), date(2026, 12, 31)))
                  .array()
                  .at(0)
                  .packet();
  EXPECT_EQ(e.post("GetFiltroEmprestimo", criteria("02", date(2026, 11, 1), date(2026, 12, 31)),
                   "RESTRITO")
                .status,
            403);
  // No company is among these arguments, so the refusal has to come from the contract stored under
  // this branch and entry.
  EXPECT_EQ(e.post("GetParcelas", {other.branch, other.entry, "00"}, "RESTRITO").status, 403);
  // A list claiming company 01 for the other company's contract yields none of its accounts.
  list.rows[0][list.fieldIndex("CDEMPRESA")] = wire::Value("01");
  // This call is not refused as a whole: the foreign row is dropped, and the three installments of
  // mine still come back.
  auto r = e.result("GetContasParcelas", {list, mine.branch, mine.entry, "00"}, "RESTRITO").array();
  EXPECT_TRUE(r[0].packet().rows.empty());
  EXPECT_EQ(r[1].packet().rows.size(), 3u);
}

}  // namespace
}  // namespace mtest
