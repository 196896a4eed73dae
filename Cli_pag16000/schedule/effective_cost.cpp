#include "Cli_pag16000/schedule/effective_cost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pag16000::schedule {
namespace {

// The present value as a function of x = ln(1 + rate): finite and smooth for every x, so the
// search never meets a negative base or a rate of exactly -100 %.
struct Flows {
  std::span<const CashFlow> flows;
  double start = 0;

  double at(double x) const {
    double sum = 0;
    for (const CashFlow& f : flows) {
      const double years = (f.date.dayNumber() - start) / 365.0;
      sum += f.amount * std::exp(-x * years);
    }
    return sum;
  }
};

double EarliestDay(std::span<const CashFlow> flows) {
  int day = std::numeric_limits<int>::max();
  for (const CashFlow& f : flows) day = std::min(day, f.date.dayNumber());
  return day;
}

// Halves [lo, hi] around the sign change until the interval stops shrinking.
double Bisect(const Flows& pv, double lo, double hi) {
  double flo = pv.at(lo);
  for (int i = 0; i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    const double fmid = pv.at(mid);
    if (fmid == 0) return mid;
    if ((fmid < 0) == (flo < 0)) {
      lo = mid;
      flo = fmid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2;
}

}  // namespace

double PresentValue(std::span<const CashFlow> flows, double yearlyRate) {
  if (flows.empty()) return 0;
  return Flows{flows, EarliestDay(flows)}.at(std::log1p(yearlyRate));
}

std::optional<EffectiveCost> EffectiveCostOf(std::span<const CashFlow> flows) {
  bool positive = false, negative = false;
  for (const CashFlow& f : flows) {
    positive = positive || f.amount > 0;
    negative = negative || f.amount < 0;
  }
  if (!positive || !negative) return std::nullopt;

  const Flows pv{flows, EarliestDay(flows)};
  if (pv.at(0) == 0) return EffectiveCost{};

  // Walk outwards from a rate of 0 in both directions, one step of ln(1 + rate) at a time, and
  // take the first sign change found: from about -99.99 % up to a rate no contract reaches.
  constexpr double kStep = 0.01, kLimit = 12;
  const double f0 = pv.at(0);
  for (double d = kStep; d <= kLimit + kStep / 2; d += kStep) {
    for (double sign : {1.0, -1.0}) {
      const double inner = sign * (d - kStep), outer = sign * d;
      const double fi = inner == 0 ? f0 : pv.at(inner), fo = pv.at(outer);
      if (!std::isfinite(fo)) continue;
      if (fo == 0 || (fo < 0) != (fi < 0)) {
        const double x =
            fo == 0 ? outer : Bisect(pv, std::min(inner, outer), std::max(inner, outer));
        EffectiveCost cost;
        cost.yearly = std::expm1(x);
        cost.monthly = std::expm1(x / 12);
        return cost;
      }
    }
  }
  return std::nullopt;
}

}  // namespace pag16000::schedule
