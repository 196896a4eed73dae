#pragma once
// The effective cost of a contract (CET): the yearly rate that brings the present value of all
// its cash flows to zero, each flow discounted by (1 + CET) raised to its days from the first
// flow over 365, as Brazilian banks state it. The IOF debited and the bank credit are flows like
// the installments, so the figure shows what the contract really costs, not just its rate.

#include <optional>
#include <span>

#include "wire/date.hpp"

namespace pag16000::schedule {

// One cash flow as the company sees it: the loan credited is positive, the IOF and every
// installment paid are negative.
struct CashFlow {
  wire::Date date;
  double amount = 0;
};

struct EffectiveCost {
  double yearly = 0;   // a fraction: 0.268 is 26,8 % a year
  double monthly = 0;  // its monthly equivalent, (1 + yearly)^(1/12) - 1
};

// Nothing when no rate exists: no flow, flows of one sign only, or flows whose present value
// never changes sign for any rate above -100 %. Flows may come in any order; days count from the
// earliest of them. With several rates possible (flows that change sign more than once) the one
// closest to 0 is given.
std::optional<EffectiveCost> EffectiveCostOf(std::span<const CashFlow> flows);

// The present value of the flows at a yearly rate, days counted from the earliest flow.
double PresentValue(std::span<const CashFlow> flows, double yearlyRate);

}  // namespace pag16000::schedule
