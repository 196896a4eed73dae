// The early settlement of a contract against amounts worked out apart from PayoffOn: by hand, by
// discounting the whole flow at once, and by the balance the PRICE schedule itself leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Cli_pag16000/schedule/payoff.hpp"
#include "Cli_pag16000/schedule/schedule.hpp"

namespace pag16000::schedule {
namespace {

wire::Date D(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

// PRICE, loan 1.000,00 at 1 % a month in 3 installments, contract on 01/01/2024, due 31/01,
// 29/02 and 31/03/2024, as generation makes it: principals 330,02, 333,32, 336,66 and
// interests 10,00, 6,70, 3,37.
std::vector<PayoffAccount> Price1000() {
  return {{D(2024, 1, 31), 330.02, 10.00, true},
          {D(2024, 2, 29), 333.32, 6.70, true},
          {D(2024, 3, 31), 336.66, 3.37, true}};
}

struct Line {
  int days;
  double present;
  bool overdue;
};

struct Case {
  const char* name;
  std::vector<PayoffAccount> accounts;
  wire::Date date;
  double rate;  // a month, as a fraction
  std::vector<Line> lines;
  double face, present;
};

TEST(Payoff, WorkedCases) {
  std::vector<PayoffAccount> firstPaid = Price1000();
  firstPaid[0].open = false;
  const std::vector<PayoffAccount> noInterest = {{D(2024, 1, 31), 300, 0, true},
                                                 {D(2024, 2, 29), 300, 0, false},
                                                 {D(2024, 3, 31), 300, 0, true}};
  const Case cases[] = {
      // By hand, on the contract date (before the first due date): 340,02 / 1,01^(30/30) =
      // 336,653 -> 336,65; 1,01^(59/30) = 1,019762, 340,02 / 1,019762 = 333,431 -> 333,43;
      // 1,01^(90/30) = 1,030301, 340,03 / 1,030301 = 330,030 -> 330,03. Total 1.000,11:
      // a few cents above the loan because February is short.
      {"before the first due date",
       Price1000(),
       D(2024, 1, 1),
       0.01,
       {{30, 336.65, false}, {59, 333.43, false}, {90, 330.03, false}},
       1020.07,
       1000.11},
      // On 10/02: the first account ten days late, owed whole; 19 and 50 days left on the others:
      // 340,02 / 1,01^(19/30) = 337,88 and 340,03 / 1,01^(50/30) = 334,44.
      {"between due dates, one overdue",
       Price1000(),
       D(2024, 2, 10),
       0.01,
       {{0, 340.02, true}, {19, 337.88, false}, {50, 334.44, false}},
       1020.07,
       1012.34},
      // On 29/02 the second account is due that day (owed whole, not late); 31 days to the last:
      // 1,01^(31/30) = 1,010335, 340,03 / 1,010335 = 336,55.
      {"on a due date: that account owed whole, not overdue",
       Price1000(),
       D(2024, 2, 29),
       0.01,
       {{0, 340.02, true}, {0, 340.02, false}, {31, 336.55, false}},
       1020.07,
       1016.59},
      {"after the last due date: every account at face value",
       Price1000(),
       D(2024, 4, 15),
       0.01,
       {{0, 340.02, true}, {0, 340.02, true}, {0, 340.03, true}},
       1020.07,
       1020.07},
      {"written-off accounts are left out",
       firstPaid,
       D(2024, 2, 10),
       0.01,
       {{19, 337.88, false}, {50, 334.44, false}},
       680.05,
       672.32},
      {"zero rate: the open principals",
       noInterest,
       D(2024, 1, 10),
       0,
       {{21, 300, false}, {81, 300, false}},
       600,
       600},
      {"no rate but interest on the accounts: the principals of what is not due yet",
       Price1000(),
       D(2024, 2, 10),
       0,
       {{0, 340.02, true}, {19, 333.32, false}, {50, 336.66, false}},
       1020.07,
       1010.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Payoff p = PayoffOn(c.accounts, c.date, c.rate);
    ASSERT_EQ(p.lines.size(), c.lines.size());
    double discount = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.lines[i].days, c.lines[i].days);
      EXPECT_DOUBLE_EQ(p.lines[i].present, c.lines[i].present);
      EXPECT_EQ(p.lines[i].overdue, c.lines[i].overdue);
      EXPECT_NEAR(p.lines[i].discount, p.lines[i].face - p.lines[i].present, 1e-9);
      discount += p.lines[i].discount;
    }
    EXPECT_DOUBLE_EQ(p.face, c.face);
    EXPECT_DOUBLE_EQ(p.present, c.present);
    EXPECT_NEAR(p.discount, discount, 1e-9);
    EXPECT_NEAR(p.face - p.discount, p.present, 1e-9);
  }
}

// "Outros", loan 1.000,00 in 3 installments with 100,00 of interest (nets 366,66, 366,66,
// 366,68 due 31/01, 29/02, 31/03/2024, contract 01/01/2024). Its rate is the one that brings the
// three nets back to the loan on the contract date: 4,9498 % a month by bisection apart.
TEST(Payoff, OutrosSettlesAtTheRateItsScheduleImplies) {
  const std::vector<PayoffAccount> accounts = {{D(2024, 1, 31), 333.33, 33.33, true},
                                               {D(2024, 2, 29), 333.33, 33.33, true},
                                               {D(2024, 3, 31), 333.34, 33.34, true}};
  const std::optional<double> rate = ImpliedMonthlyRate(1000, D(2024, 1, 1), accounts);
  ASSERT_TRUE(rate.has_value());
  EXPECT_NEAR(*rate, 0.049497959353509, 1e-9);
  // Settled on the contract date it is the loan again (each line rounded to the cent).
  EXPECT_NEAR(PayoffOn(accounts, D(2024, 1, 1), *rate).present, 1000.00, 0.015);
  // On 15/02: 366,66 owed whole; 366,66 / 1,049498^(14/30) = 358,49; 366,68 over 45 days = 341,05.
  const Payoff p = PayoffOn(accounts, D(2024, 2, 15), *rate);
  EXPECT_DOUBLE_EQ(p.present, 366.66 + 358.49 + 341.05);

  // No interest, or accounts worth less than the loan: no rate.
  const std::vector<PayoffAccount> flat = {{D(2024, 1, 31), 500, 0, true},
                                           {D(2024, 2, 29), 500, 0, true}};
  EXPECT_FALSE(ImpliedMonthlyRate(1000, D(2024, 1, 1), flat).has_value());
  EXPECT_FALSE(ImpliedMonthlyRate(2000, D(2024, 1, 1), accounts).has_value());
}

// Equal installments every 30 days discounted as one flow: a geometric series,
// A * v^(d / 30) * (1 - v^m) / (1 - v) with v = 1 / (1 + i), against the lines added up.
TEST(Payoff, EqualInstallmentsMatchTheWholeFlowDiscountedAtOnce) {
  const double i = 0.0175, a = 1234.56;
  const wire::Date start = D(2025, 3, 10);
  std::vector<PayoffAccount> accounts;
  for (int k = 0; k < 48; ++k)
    accounts.push_back({wire::Date(start.serial() + 30 * k), a, 0, true});
  const int daysToFirst = 12;
  const Payoff p = PayoffOn(accounts, wire::Date(start.serial() - daysToFirst), i);
  const double v = 1 / (1 + i);
  const double series = a * std::pow(v, daysToFirst / 30.0) * (1 - std::pow(v, 48)) / (1 - v);
  EXPECT_NEAR(p.present, series, 48 * 0.005);
}

// PRICE in 359 installments, due every 30 days: settled on the day an installment is paid, what
// is left is the balance the schedule itself carries (the principals still open), since each
// installment's interest is that balance's month at the rate.
TEST(Payoff, PriceIn359InstallmentsSettlesAtItsBalance) {
  ScheduleInput in;
  in.loanAmount = 250000;
  in.count = 359;
  in.rate = 1.2;
  in.firstDueDate = D(2024, 1, 31);
  in.accountType = "EMPRESTIMO";
  in.amortization = Amortization::PRICE;
  const ScheduleResult s = GenerateSchedule(in);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.rows.size(), 359u);
  const wire::Date contract = D(2023, 12, 31);
  std::vector<PayoffAccount> accounts;
  for (std::size_t k = 0; k < s.rows.size(); ++k)
    accounts.push_back({wire::Date(contract.serial() + 30.0 * static_cast<double>(k + 1)),
                        s.rows[k].VRATUAPAG, s.rows[k].VRAJUSTE, true});

  for (int paid : {0, 1, 120, 358}) {
    SCOPED_TRACE(paid);
    double balance = 0;
    for (std::size_t k = 0; k < accounts.size(); ++k) {
      accounts[k].open = static_cast<int>(k) >= paid;
      if (accounts[k].open) balance += accounts[k].principal;
    }
    const Payoff p = PayoffOn(accounts, wire::Date(contract.serial() + 30.0 * paid), 0.012);
    EXPECT_EQ(static_cast<int>(p.lines.size()), 359 - paid);
    // Each line and each month's interest is rounded to the cent.
    EXPECT_NEAR(p.present, balance, 0.01 * (359 - paid) + 0.01);
  }
}

}  // namespace
}  // namespace pag16000::schedule
