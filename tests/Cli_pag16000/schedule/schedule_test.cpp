/*
 * Compares the accounts GenerateSchedule makes from a loan with amounts written out to the cent.
 * Loan fills an input, Cases pairs inputs with expected results, and WorkedExamples runs the
 * generator once per entry, checking the total first and then either the refusal key or the rows.
 * The remaining tests cover the field a refusal focuses, numbering up to the limit of 359, a
 * factor too large for a double, and the functions linking rate, total, count and schedule choice.
 * The table is built once and read as const, so the tests do not depend on their order.
 */
#include "Cli_pag16000/schedule/schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace pag16000::schedule {
namespace {

using wire::Date;

struct Row {
  std::string account;      // NRSEQVENPAG
  std::string installment;  // NRPARCELAPAG
  std::string due;          // dd/mm/yyyy
  double principal;
  std::string description;
  double net;
  double interest;
};

struct Case {
  std::string name;
  ScheduleInput input;
  std::string refusal;  // empty: generated
  double totalInterest;
  std::vector<Row> rows;  // when empty for a generated case, only the total is compared
};

// The default due date is 31 January of a leap year, so the months after it exercise the clamping
// to 29/02 and 30/04. contractSequence keeps its default, for which the rows are expected to carry
// TEMP.
ScheduleInput Loan(Amortization a, double amount, int count, double total, double rate,
                   Date firstDue = Date::fromCivil(2024, 1, 31)) {
  ScheduleInput in;
  in.loanAmount = amount;
  in.count = count;
  in.totalInterest = total;
  in.rate = rate;
  in.firstDueDate = firstDue;
  in.accountType = "EMPRESTIMO";
  in.amortization = a;
  return in;
}

// Names the case instead of dumping its bytes when a case fails.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Rounds instead of truncating, since few decimal amounts have an exact double: 0.29 * 100 comes
// out just under 29, and a cast would give 28. Whole cents hide such noise but still show a
// one-cent error.
long Cents(double v) {
  return std::lround(v * 100);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"OutrosTotalInterestOnLeapYearMonthEnds",
       Loan(Amortization::Outros, 1000.00, 3, 100.00, 0),
       "",
       100.00,
       {{"00", "001", "31/01/2024", 333.33, "EMPRESTIMO 001/003", 366.66, 33.33},
        {"00", "002", "29/02/2024", 333.33, "EMPRESTIMO 002/003", 366.66, 33.33},
        {"00", "003", "31/03/2024", 333.34, "EMPRESTIMO 003/003", 366.68, 33.34}}},
      {"OutrosInterestFromRate",
       Loan(Amortization::Outros, 1000.00, 3, 0, 2),
       "",
       20.01,
       {{"00", "001", "31/01/2024", 333.33, "EMPRESTIMO 001/003", 340.00, 6.67},
        {"00", "002", "29/02/2024", 333.33, "EMPRESTIMO 002/003", 340.00, 6.67},
        {"00", "003", "31/03/2024", 333.34, "EMPRESTIMO 003/003", 340.01, 6.67}}},
      // Each date is taken from the first, so a clamped 29/02 does not carry on to 29/03.
      {"OutrosNoInterestDatesFromTheFirst",
       Loan(Amortization::Outros, 100.00, 4, 0, 0),
       "",
       0,
       {{"00", "001", "31/01/2024", 25.00, "EMPRESTIMO 001/004", 25.00, 0},
        {"00", "002", "29/02/2024", 25.00, "EMPRESTIMO 002/004", 25.00, 0},
        {"00", "003", "31/03/2024", 25.00, "EMPRESTIMO 003/004", 25.00, 0},
        {"00", "004", "30/04/2024", 25.00, "EMPRESTIMO 004/004", 25.00, 0}}},
      {"SacInterestOnBalance",
       Loan(Amortization::SAC, 1200.00, 3, 0, 1),
       "",
       24.00,
       {{"01", "00", "31/01/2024", 400.00, "EMPRESTIMO 01/03", 412.00, 12.00},
        {"02", "00", "29/02/2024", 400.00, "EMPRESTIMO 02/03", 408.00, 8.00},
        {"03", "00", "31/03/2024", 400.00, "EMPRESTIMO 03/03", 404.00, 4.00}}},
      // A total left over from an earlier run under another schedule is replaced by the
      // schedule's own interest.
      {"SacReplacesStaleTotal", Loan(Amortization::SAC, 1200.00, 3, 99.00, 1), "", 24.00, {}},
      {"PriceEqualInstallments",
       Loan(Amortization::PRICE, 1000.00, 3, 0, 1),
       "",
       20.07,
       {{"01", "00", "31/01/2024", 330.02, "EMPRESTIMO 01/03", 340.02, 10.00},
        {"02", "00", "29/02/2024", 333.32, "EMPRESTIMO 02/03", 340.02, 6.70},
        {"03", "00", "31/03/2024", 336.66, "EMPRESTIMO 03/03", 340.02, 3.37}}},
      {"PriceRateZero",
       Loan(Amortization::PRICE, 900.00, 3, 0, 0),
       "",
       0,
       {{"01", "00", "31/01/2024", 300.00, "EMPRESTIMO 01/03", 300.00, 0},
        {"02", "00", "29/02/2024", 300.00, "EMPRESTIMO 02/03", 300.00, 0},
        {"03", "00", "31/03/2024", 300.00, "EMPRESTIMO 03/03", 300.00, 0}}},
      {"DueDatesAcrossTheYearEnd",
       Loan(Amortization::Outros, 0.04, 4, 0, 0, Date::fromCivil(2023, 11, 30)),
       "",
       0,
       {{"00", "001", "30/11/2023", 0.01, "EMPRESTIMO 001/004", 0.01, 0},
        {"00", "002", "30/12/2023", 0.01, "EMPRESTIMO 002/004", 0.01, 0},
        {"00", "003", "30/01/2024", 0.01, "EMPRESTIMO 003/004", 0.01, 0},
        {"00", "004", "29/02/2024", 0.01, "EMPRESTIMO 004/004", 0.01, 0}}},

      {"LastPrincipalWouldBeZero",
       Loan(Amortization::Outros, 0.10, 6, 0, 0),
       "ULTIMPARCINV",
       0,
       {}},
      {"AmountCannotBeDivided", Loan(Amortization::Outros, 0.01, 3, 0, 0), "VrParcdifZero", 0, {}},
      {"NoLoanAmount", Loan(Amortization::Outros, 0, 3, 100.00, 0), "dbeVrTotal_inf", 100.00, {}},
      {"NoInstallments", Loan(Amortization::SAC, 1000.00, 0, 0, 1), "Quant_Parc_Maior_0", 0, {}},
      // The interest from the rate is written to the total before the last checks refuse.
      {"RefusedAfterTotalFromRate",
       Loan(Amortization::Outros, 0.10, 6, 0, 100),
       "ULTIMPARCINV",
       0.12,
       {}},
      // 1.80 spread over 359 rounds each share up to 0.01: the last interest would be -1.78.
      {"LastInterestWouldBeNegative",
       Loan(Amortization::Outros, 100000.00, 359, 1.80, 0),
       "ULTIMPARCINV",
       1.80,
       {}},
      // The interest rounding makes up for the principal's in the divided-amount check, but the
      // last principal would still be -0.01.
      {"LastPrincipalWouldBeNegative",
       Loan(Amortization::Outros, 0.11, 7, 0.73, 0),
       "ULTIMPARCINV",
       0.73,
       {}},
      // The same with a total left from an earlier run: SAC would also charge a negative interest
      // on the overpaid balance.
      {"SacStaleTotalLastPrincipalWouldBeNegative",
       Loan(Amortization::SAC, 0.11, 7, 0.73, 50),
       "ULTIMPARCINV",
       0.73,
       {}},
      {"SacTooManyForTheAccountNumber",
       Loan(Amortization::SAC, 100000.00, 360, 0, 1),
       "Max_Parc",
       0,
       {}},
      {"OutrosTooManyForTheInstallmentNumber",
       Loan(Amortization::Outros, 100000.00, 1000, 0, 0),
       "Max_Parc",
       0,
       {}},
  };
  return cases;
}

class WorkedExamples : public testing::TestWithParam<Case> {};

TEST_P(WorkedExamples, RowsAndTotal) {
  const Case& c = GetParam();
  const ScheduleResult result = GenerateSchedule(c.input);

  // Checked before the branch, as refused runs report a total too: 0.10 at 100% over 6 gives
  // shares of 0.02 and so 0.12, although no rows come out.
  EXPECT_DOUBLE_EQ(result.totalInterest, c.totalInterest);
  if (!c.refusal.empty()) {
    ASSERT_TRUE(result.refusal.has_value());
    EXPECT_EQ(result.refusal->key, c.refusal);
    EXPECT_TRUE(result.rows.empty());
    return;
  }
  // The streamed key is evaluated only when the assertion fails, which is just when there is a
  // refusal to read.
  ASSERT_FALSE(result.refusal.has_value()) << result.refusal->key;
  ASSERT_EQ(result.rows.size(), static_cast<std::size_t>(c.input.count));
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const GeneratedAccount& got = result.rows[i];
    const Row& want = c.rows[i];
    EXPECT_EQ(got.NRSEQVENPAG, want.account);
    EXPECT_EQ(got.NRPARCELAPAG, want.installment);
    EXPECT_EQ(got.DTATUAVENPAG.br(), want.due);
    EXPECT_EQ(Cents(got.VRATUAPAG), Cents(want.principal));
    EXPECT_EQ(got.DSCONTAPAG, want.description);
    EXPECT_EQ(Cents(got.VRLIQUIDO), Cents(want.net));
    EXPECT_EQ(Cents(got.VRAJUSTE), Cents(want.interest));
    EXPECT_EQ(got.IDSTATPAG, "A");
    EXPECT_EQ(got.NRSEQUENCIALEMP, "TEMP");
    EXPECT_EQ(got.IDCONTANOVA, "*");
  }
}

// The entry's name becomes part of the test name, so names in the table must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Schedule, WorkedExamples, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// Two amounts too small for their count are told apart by the field. 0.01 over 3 rounds each share
// to 0.00 and points at the loan amount; 0.10 over 6 has shares of 0.02 but nothing left for the
// last, and points at the count.
TEST(Refusals, CarryTheFieldToFocus) {
  struct {
    ScheduleInput input;
    Field field;
    bool showsDataPage;
  } cases[] = {
      {Loan(Amortization::Outros, 0, 3, 0, 0), Field::LoanAmount, false},
      {Loan(Amortization::Outros, 10, 0, 0, 0), Field::InstallmentCount, true},
      {Loan(Amortization::Outros, 0.01, 3, 0, 0), Field::LoanAmount, false},
      {Loan(Amortization::Outros, 0.10, 6, 0, 0), Field::InstallmentCount, false},
  };
  for (const auto& c : cases) {
    const ScheduleResult result = GenerateSchedule(c.input);
    ASSERT_TRUE(result.refusal.has_value());
    SCOPED_TRACE(std::string(result.refusal->key));
    EXPECT_EQ(result.refusal->field, c.field);
    EXPECT_EQ(result.refusal->showsDataPage, c.showsDataPage);
  }
}

// Two characters hold 359 numbers: 01 to 99, then A0 to Z9, which is 26 letters times 10 digits,
// so 99 + 260 = 359. The table above refuses 360 under SAC.
TEST(Numbering, AccountNumbersFromOneHundredStayTwoCharactersUniqueAndOrdered) {
  for (Amortization a : {Amortization::SAC, Amortization::PRICE}) {
    ScheduleInput in = Loan(a, 359000.00, kMaxInstallments, 0, 1);
    in.contractSequence = "0000000042";
    const ScheduleResult result = GenerateSchedule(in);
    ASSERT_TRUE(result.ok()) << result.refusal->key;
    const auto& rows = result.rows;
    ASSERT_EQ(rows.size(), 359u);
    EXPECT_EQ(rows[98].NRSEQVENPAG, "99");
    EXPECT_EQ(rows[99].NRSEQVENPAG, "A0");
    EXPECT_EQ(rows[109].NRSEQVENPAG, "B0");
    EXPECT_EQ(rows[358].NRSEQVENPAG, "Z9");
    EXPECT_EQ(rows[8].DSCONTAPAG, "EMPRESTIMO 09/359");
    EXPECT_EQ(rows[99].DSCONTAPAG, "EMPRESTIMO 100/359");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].NRSEQVENPAG.size(), 2u);
      EXPECT_EQ(rows[i].NRPARCELAPAG, "00");
      EXPECT_EQ(rows[i].NRSEQUENCIALEMP, "0000000042");
      if (i > 0) {
        // A strict comparison of neighbours proves order and uniqueness together. It works on the
        // plain strings because digits sort before letters in ASCII, so 99 comes before A0.
        EXPECT_LT(rows[i - 1].NRSEQVENPAG, rows[i].NRSEQVENPAG) << i;
      }
    }
  }
}

// Outros counts in the three-digit installment field, so 359 needs no letters, and the table above
// refuses 1000. 3590.00 / 359 is exactly 10.00, which keeps rounding out of this test.
TEST(Numbering, OutrosWritesTheInstallmentInThreeDigits) {
  const ScheduleResult result = GenerateSchedule(Loan(Amortization::Outros, 3590.00, 359, 0, 0));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.rows[0].NRPARCELAPAG, "001");
  EXPECT_EQ(result.rows[358].NRPARCELAPAG, "359");
  EXPECT_EQ(result.rows[358].NRSEQVENPAG, "00");
  EXPECT_EQ(result.rows[41].DSCONTAPAG, "EMPRESTIMO 042/359");
}

// The rate is nearly 1000 per period, and 1000 to the power 359 is about 1e1077, far above the
// double limit of about 1.8e308. Dividing infinity by infinity would give NaN; the installment
// expected instead is what the formula tends to, the loan amount times the rate.
TEST(Price, RatesSoHighThatTheFactorOverflowsStillGiveFiniteInstallments) {
  const ScheduleResult result =
      GenerateSchedule(Loan(Amortization::PRICE, 1000.00, 359, 0, 99999.99999));
  ASSERT_TRUE(result.ok()) << result.refusal->key;
  // Finiteness is asserted first because lround gives an unspecified result for an infinity or
  // NaN, which could blur the cent comparisons below.
  for (const GeneratedAccount& row : result.rows) {
    ASSERT_TRUE(std::isfinite(row.VRLIQUIDO));
    ASSERT_TRUE(std::isfinite(row.VRAJUSTE));
  }
  EXPECT_EQ(Cents(result.rows[0].VRLIQUIDO), Cents(1000.00 * 1000));
  // Interest takes up the whole installment until the end, so the last account still has the full
  // 1000.00 to repay.
  EXPECT_EQ(Cents(result.rows.back().VRATUAPAG), Cents(1000.00));
}

// Blank text or a stray letter yields no count, while 0 is a number here and is refused only by
// GenerateSchedule. The limit itself, 359, is still allowed.
TEST(ScreenConditions, CountTextAndLimits) {
  EXPECT_EQ(InstallmentCount(""), std::nullopt);
  EXPECT_EQ(InstallmentCount("   "), std::nullopt);
  EXPECT_EQ(InstallmentCount("1a"), std::nullopt);
  EXPECT_EQ(InstallmentCount("0"), 0);
  EXPECT_EQ(InstallmentCount(" 12"), 12);
  EXPECT_EQ(InstallmentCount("359"), 359);
  EXPECT_FALSE(ExceedsInstallmentLimit(359));
  EXPECT_TRUE(ExceedsInstallmentLimit(360));

  const Date contract = Date::fromCivil(2024, 3, 10);
  EXPECT_FALSE(FirstDueBeforeContract(contract, contract));
  EXPECT_TRUE(FirstDueBeforeContract(contract, contract.addDays(-1)));
}

TEST(RateAndTotalLink, UnderOutros) {
  // 1000.00 on 10000.00 shows 10.00000, and leaving the rate keeps 1000.00.
  auto rate = RateFromTotalInterest(Amortization::Outros, 10000.00, 1000.00);
  ASSERT_TRUE(rate.has_value());
  EXPECT_DOUBLE_EQ(rate->shown, 10.0);
  EXPECT_EQ(
      TotalInterestFromRate(Amortization::Outros, 10000.00, rate->shown, 1000.00, rate->exact),
      1000.00);

  // The rate shown is rounded; the total comes back from the exact one, not from 3.33.
  rate = RateFromTotalInterest(Amortization::Outros, 30000.00, 1000.00);
  ASSERT_TRUE(rate.has_value());
  EXPECT_DOUBLE_EQ(rate->shown, 3.33);
  // Working from the rounded rate would give 30000.00 * 3.33% = 999.00 and lose 1.00 of the typed
  // total.
  EXPECT_EQ(
      TotalInterestFromRate(Amortization::Outros, 30000.00, rate->shown, 1000.00, rate->exact),
      1000.00);

  // No total yet: the total follows the rate typed.
  EXPECT_EQ(TotalInterestFromRate(Amortization::Outros, 10000.00, 2, 0, 0), 200.00);
  // A total that came from the rate, with no exact rate kept, is not wiped on passing through.
  EXPECT_EQ(TotalInterestFromRate(Amortization::Outros, 10000.00, 2, 200.00, 0), 200.00);

  // Nothing to write: no loan amount to relate a total to, no total, no rate, not "Outros".
  EXPECT_EQ(RateFromTotalInterest(Amortization::Outros, 0, 1000.00), std::nullopt);
  EXPECT_EQ(RateFromTotalInterest(Amortization::Outros, 10000.00, 0), std::nullopt);
  EXPECT_EQ(RateFromTotalInterest(Amortization::SAC, 10000.00, 1000.00), std::nullopt);
  EXPECT_EQ(TotalInterestFromRate(Amortization::Outros, 10000.00, 0, 1000.00, 10), std::nullopt);
  EXPECT_EQ(TotalInterestFromRate(Amortization::PRICE, 10000.00, 2, 0, 0), std::nullopt);
}

// The schedule follows from the item's position, with -1 giving the same result as the first item,
// so reordering the items would change which schedule is chosen.
TEST(AmortizationItems, NoItemIsOutros) {
  EXPECT_EQ(AmortizationFromItemIndex(-1), Amortization::Outros);
  EXPECT_EQ(AmortizationFromItemIndex(0), Amortization::Outros);
  EXPECT_EQ(AmortizationFromItemIndex(1), Amortization::SAC);
  EXPECT_EQ(AmortizationFromItemIndex(2), Amortization::PRICE);
}

}  // namespace
}  // namespace pag16000::schedule
