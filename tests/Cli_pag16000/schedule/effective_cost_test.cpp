// The effective cost against rates worked out by hand, and over random generated schedules.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "Cli_pag16000/schedule/effective_cost.hpp"
#include "Cli_pag16000/schedule/schedule.hpp"

namespace pag16000::schedule {
namespace {

const wire::Date kCredit = wire::Date::fromCivil(2026, 1, 15);

wire::Date Day(int offset) {
  return wire::Date(kCredit.serial() + offset);
}

// Equal payments of a PRICE loan.
double PricePayment(double loan, double monthly, int n) {
  return loan * monthly / (1 - std::pow(1 + monthly, -n));
}

std::vector<CashFlow> Every30Days(double loan, double iof, double payment, int n) {
  std::vector<CashFlow> flows{{Day(0), loan}};
  if (iof > 0) flows.push_back({Day(0), -iof});
  for (int i = 1; i <= n; ++i) flows.push_back({Day(30 * i), -payment});
  return flows;
}

struct Case {
  const char* name;
  std::vector<CashFlow> flows;
  double yearly;  // expected, as a fraction
};

TEST(EffectiveCost, MatchesRatesWorkedOutByHand) {
  const double p = PricePayment(10000, 0.02, 12);
  const Case cases[] = {
      {"one payment a year later", {{Day(0), 1000}, {Day(365), -1100}}, 0.10},
      {"one payment two years later", {{Day(0), 1000}, {Day(730), -1210}}, 0.10},
      {"no interest, no IOF", {{Day(0), 1000}, {Day(100), -500}, {Day(200), -500}}, 0.0},
      // The IOF taken on the day of the credit: 990 received for 1000 paid a year later.
      {"no interest, IOF", {{Day(0), 1000}, {Day(0), -10}, {Day(365), -1000}}, 1000.0 / 990 - 1},
      // 2 % every 30 days compounds to 1.02^(365/30) - 1 a year.
      {"PRICE 2 % every 30 days", Every30Days(10000, 0, p, 12), std::pow(1.02, 365.0 / 30) - 1},
      // The flows in another order give the same rate.
      {"order does not matter", {{Day(365), -1100}, {Day(0), 1000}}, 0.10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cost = EffectiveCostOf(c.flows);
    ASSERT_TRUE(cost.has_value());
    EXPECT_NEAR(cost->yearly, c.yearly, 1e-9);
    EXPECT_NEAR(cost->monthly, std::pow(1 + c.yearly, 1.0 / 12) - 1, 1e-9);
  }
}

TEST(EffectiveCost, PriceOnCalendarMonthsIsNearTheMonthlyRateCompoundedAndTheIofRaisesIt) {
  ScheduleInput in;
  in.loanAmount = 10000;
  in.count = 12;
  in.rate = 2;
  in.firstDueDate = wire::Date::fromCivil(2026, 2, 15);
  in.amortization = Amortization::PRICE;
  const ScheduleResult schedule = GenerateSchedule(in);
  ASSERT_TRUE(schedule.ok());

  std::vector<CashFlow> flows{{kCredit, 10000}};
  for (const GeneratedAccount& a : schedule.rows) flows.push_back({a.DTATUAVENPAG, -a.VRLIQUIDO});
  const auto plain = EffectiveCostOf(flows);
  ASSERT_TRUE(plain.has_value());
  EXPECT_NEAR(plain->yearly, 0.268, 0.006);  // 26.82 % if every month counted alike

  flows.push_back({kCredit, -38.0});
  const auto withIof = EffectiveCostOf(flows);
  ASSERT_TRUE(withIof.has_value());
  EXPECT_GT(withIof->yearly, plain->yearly);
}

TEST(EffectiveCost, NoRateWhereNoneExists) {
  const std::vector<std::vector<CashFlow>> cases = {
      {},
      {{Day(0), 1000}},
      {{Day(0), 1000}, {Day(30), 200}},     // nothing ever paid back
      {{Day(0), -1000}, {Day(30), -200}},   // nothing ever received
      {{Day(0), 1000}, {Day(0), -1000.5}},  // all on one day and not even: no rate moves it
  };
  for (const auto& flows : cases) EXPECT_FALSE(EffectiveCostOf(flows).has_value());
}

// Every schedule the screen can generate, with or without an IOF debit on the credit day or a
// few days later, has a rate that brings its present value to zero within half a cent.
TEST(EffectiveCost, RandomGeneratedSchedulesHaveARateWithNoPresentValue) {
  std::mt19937_64 rng(20261218);
  std::uniform_int_distribution<int> count(1, kMaxInstallments), lag(0, 60), kind(0, 2);
  std::uniform_real_distribution<double> unit(0, 1);
  int tried = 0;
  for (int i = 0; i < 1500; ++i) {
    ScheduleInput in;
    in.loanAmount = std::round(std::exp(unit(rng) * std::log(1e9)) * 100 + 100) / 100;
    in.count = count(rng);
    in.rate = unit(rng) < 0.15 ? 0 : std::round(unit(rng) * 8 * 1e4) / 1e4;
    in.totalInterest = in.rate == 0 && unit(rng) < 0.5 ? std::round(in.loanAmount * 30) / 100 : 0;
    in.amortization = static_cast<Amortization>(kind(rng));
    const wire::Date credit = wire::Date::fromCivil(2026, 1 + i % 12, 1 + i % 28);
    in.firstDueDate = wire::Date(credit.serial() + lag(rng));
    const ScheduleResult schedule = GenerateSchedule(in);
    if (!schedule.ok()) continue;
    ++tried;

    std::vector<CashFlow> flows{{credit, in.loanAmount}};
    if (unit(rng) < 0.5)
      flows.push_back({wire::Date(credit.serial() + lag(rng) % 5),
                       -std::round(in.loanAmount * unit(rng) * 3) / 100});
    for (const GeneratedAccount& a : schedule.rows) flows.push_back({a.DTATUAVENPAG, -a.VRLIQUIDO});

    std::ostringstream what;
    what << "loan " << in.loanAmount << " count " << in.count << " rate " << in.rate << " kind "
         << static_cast<int>(in.amortization);
    SCOPED_TRACE(what.str());
    const auto cost = EffectiveCostOf(flows);
    ASSERT_TRUE(cost.has_value());
    EXPECT_GT(cost->yearly, -1);
    EXPECT_LT(std::fabs(PresentValue(flows, cost->yearly)), 0.005);
  }
  EXPECT_GT(tried, 1000);
}

}  // namespace
}  // namespace pag16000::schedule
