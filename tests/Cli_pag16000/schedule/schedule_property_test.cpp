// Random loans across the whole range the header accepts: whatever is not refused must add up to
// the cent and leave no account an operator could not pay.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "Cli_pag16000/schedule/schedule.hpp"

namespace pag16000::schedule {
namespace {

constexpr int kLoans = 5000;

// Rounding to the nearest cent absorbs binary error: 0.29 * 100 comes out just under 29 and still
// gives 29, where truncation would give 28. Sums of these integers are exact.
long long Cents(double v) {
  return std::llround(v * 100);
}

// The slack is a thousandth of a cent, well above double error at the amounts drawn here, yet it
// still catches a half cent left unrounded.
bool WholeCents(double v) {
  return std::fabs(v * 100 - static_cast<double>(Cents(v))) < 1e-3;
}

// Log-uniform whole cents, so that small amounts are drawn as often as large ones.
double Amount(std::mt19937_64& rng, double lowCents, double highCents) {
  // The bounds are in cents and must be above zero for the logarithm; the result is in whole
  // units, so a low bound of 1 yields 0.01.
  std::uniform_real_distribution<double> exponent(std::log(lowCents), std::log(highCents));
  return static_cast<double>(std::llround(std::exp(exponent(rng)))) / 100;
}

// Leaves the amortization for the caller to set, so the draws do not depend on it.
ScheduleInput RandomLoan(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> count(1, kMaxInstallments);
  std::uniform_real_distribution<double> rate(0, 20);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> year(2000, 2090), month(1, 12), day(1, 31);

  ScheduleInput in;
  in.loanAmount = Amount(rng, 1, 99999999999.0);
  in.count = count(rng);
  // A continuous draw would almost never hit exactly zero, so a tenth of the loans get that rate
  // explicitly.
  in.rate = unit(rng) < 0.1 ? 0 : std::round(rate(rng) * 1e5) / 1e5;
  in.totalInterest = unit(rng) < 0.25 ? 0 : Amount(rng, 1, 99999999999.0);
  const int y = year(rng), m = month(rng);
  // A day past the month's end is pulled back to it: 31 drawn for April becomes 30.
  in.firstDueDate = wire::Date::fromCivil(y, m, std::min(day(rng), wire::Date::daysInMonth(y, m)));
  in.accountType = "LEASING";
  return in;
}

std::string Describe(const ScheduleInput& in) {
  std::ostringstream os;
  // Seventeen significant digits let a failing loan be re-entered as exactly the same doubles.
  os.precision(17);
  os << "loan " << in.loanAmount << " count " << in.count << " total " << in.totalInterest
     << " rate " << in.rate << " first " << in.firstDueDate.br();
  return os.str();
}

class RandomLoans : public testing::TestWithParam<Amortization> {};

TEST_P(RandomLoans, AddUpToTheCentWithNoNegativeAccount) {
  const Amortization amortization = GetParam();
  // The fixed seed gives each amortization the same sequence of loans and makes a failure
  // repeatable.
  std::mt19937_64 rng(20240131);
  std::map<std::string, int> refusals;
  int generated = 0;

  for (int loan = 0; loan < kLoans; ++loan) {
    ScheduleInput in = RandomLoan(rng);
    in.amortization = amortization;
    const ScheduleResult result = GenerateSchedule(in);
    if (!result.ok()) {
      ++refusals[std::string(result.refusal->key)];
      continue;
    }
    ++generated;
    SCOPED_TRACE(Describe(in));

    // Must stop here on a mismatch, since rows[0] and back() are read below; count is at least 1.
    ASSERT_EQ(result.rows.size(), static_cast<std::size_t>(in.count));
    long long principals = 0, interests = 0;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
      const GeneratedAccount& row = result.rows[i];
      SCOPED_TRACE("row " + std::to_string(i + 1));
      // Checked before any conversion, because Cents would round a stray fraction away.
      ASSERT_TRUE(WholeCents(row.VRATUAPAG) && WholeCents(row.VRAJUSTE) &&
                  WholeCents(row.VRLIQUIDO));
      ASSERT_GE(Cents(row.VRATUAPAG), 0);
      ASSERT_GE(Cents(row.VRAJUSTE), 0);
      ASSERT_GE(Cents(row.VRLIQUIDO), 0);
      // PRICE principal plus interest can miss the net by a cent: 330.02 + 10.00 is 340.02 but
      // 336.66 + 3.37 is 340.03, so only the nets are compared.
      if (amortization == Amortization::PRICE) {
        // Equal installments: every bill is the first one's.
        ASSERT_EQ(Cents(row.VRLIQUIDO), Cents(result.rows[0].VRLIQUIDO));
      } else {
        ASSERT_EQ(Cents(row.VRLIQUIDO), Cents(row.VRATUAPAG) + Cents(row.VRAJUSTE));
      }
      if (i == 0) {
        ASSERT_EQ(row.DTATUAVENPAG, in.firstDueDate);
      } else {
        ASSERT_LT(result.rows[i - 1].DTATUAVENPAG, row.DTATUAVENPAG);
      }
      principals += Cents(row.VRATUAPAG);
      interests += Cents(row.VRAJUSTE);
    }
    // Earlier rows may carry a zero principal; the last may not.
    ASSERT_GT(Cents(result.rows.back().VRATUAPAG), 0);
    ASSERT_EQ(principals, Cents(in.loanAmount));
    // The total left in the header is what confirmation compares the interests with.
    ASSERT_EQ(interests, Cents(result.totalInterest));
    // A total given for Outros must come back unchanged; a zero one is not compared.
    if (amortization == Amortization::Outros && in.totalInterest > 0) {
      ASSERT_EQ(Cents(result.totalInterest), Cents(in.totalInterest));
    }
  }

  for (const auto& [key, times] : refusals) {
    EXPECT_TRUE(key == "VrParcdifZero" || key == "ULTIMPARCINV") << key;
  }
  // Most random loans are ordinary ones; a run that refuses nearly all of them proves nothing.
  EXPECT_GT(generated, kLoans / 2);
}

INSTANTIATE_TEST_SUITE_P(Schedule, RandomLoans,
                         testing::Values(Amortization::Outros, Amortization::SAC,
                                         Amortization::PRICE),
                         [](const testing::TestParamInfo<Amortization>& p) {
                           // These names become test name suffixes, so they must be unique and
                           // alphanumeric.
                           return std::string(p.param == Amortization::Outros ? "Outros"
                                              : p.param == Amortization::SAC  ? "SAC"
                                                                              : "PRICE");
                         });

}  // namespace
}  // namespace pag16000::schedule
