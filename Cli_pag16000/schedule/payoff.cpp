/*
 * Works out what settles a schedule on a given day, and the monthly rate hidden in a schedule.
 * PayoffOn values open accounts one by one and adds up the rounded lines, so the totals agree with
 * them. ImpliedMonthlyRate turns the loan and all accounts, open or not, into cash flows for
 * EffectiveCostOf and rescales its answer to the 30-day compounding PayoffOn uses.
 */
#include "Cli_pag16000/schedule/payoff.hpp"

#include <cmath>

#include "Cli_pag16000/schedule/effective_cost.hpp"
#include "framework/consiste.hpp"

namespace pag16000::schedule {
namespace {

double R(double v) {
  return framework::Consiste::RoundDec(v, 2);
}

}  // namespace

Payoff PayoffOn(std::span<const PayoffAccount> accounts, wire::Date date, double monthlyRate) {
  Payoff p;
  p.date = date;
  const bool rated = std::isfinite(monthlyRate) && monthlyRate > 0;
  p.monthlyRate = rated ? monthlyRate : 0;
  const int today = date.dayNumber();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const PayoffAccount& a = accounts[i];
    if (!a.open) continue;
    PayoffLine line;
    line.account = i;
    line.due = a.due;
    line.face = R(R(a.principal) + R(a.interest));
    line.days = std::max(0, a.due.dayNumber() - today);
    line.overdue = a.due.dayNumber() < today;
    // A face of 1010.00 due in 30 days at 0.01 gives 1000.00, a discount of 10.00.
    if (line.days == 0)
      line.present = line.face;
    else if (rated)
      line.present = R(line.face / std::pow(1 + monthlyRate, line.days / 30.0));
    else
      line.present = R(a.principal);
    line.discount = R(line.face - line.present);
    p.face += line.face;
    p.discount += line.discount;
    p.present += line.present;
    p.lines.push_back(line);
  }
  // Adding cents in binary leaves tiny residues, removed here.
  p.face = R(p.face);
  p.discount = R(p.discount);
  p.present = R(p.present);
  return p;
}

std::optional<double> ImpliedMonthlyRate(double loan, wire::Date contractDate,
                                         std::span<const PayoffAccount> accounts) {
  double interest = 0;
  // The loan must be positive and the accounts negative, since EffectiveCostOf needs both signs.
  std::vector<CashFlow> flows{{contractDate, R(loan)}};
  for (const PayoffAccount& a : accounts) {
    interest += R(a.interest);
    flows.push_back({a.due, -R(R(a.principal) + R(a.interest))});
  }
  if (R(interest) <= 0) return std::nullopt;
  // The effective cost solves the same equation by days over 365; the same rate by days over 30
  // is its 30/365 power.
  const std::optional<EffectiveCost> cost = EffectiveCostOf(flows);
  if (!cost || cost->yearly <= 0) return std::nullopt;
  // A yearly 0.12 gives about 0.00936; cost->monthly, a twelfth of a year, would give 0.00949.
  return std::expm1(std::log1p(cost->yearly) * 30.0 / 365.0);
}

}  // namespace pag16000::schedule
