#pragma once
// The amount that settles a contract early ("Quitação"): every open account brought to present
// value at the contract's monthly rate from its due date back to the payoff date, compounded
// by calendar days over 30 ((1 + i) raised to days / 30), as Brazilian consumer credit settles
// a loan before its term; an account already due (on or before that date) is owed whole. With
// no rate (no interest) the open principals are what is owed.

#include <optional>
#include <span>
#include <vector>

#include "wire/date.hpp"

namespace pag16000::schedule {

// One account of the contract as stored: its due date, principal ("Valor Conta") and interest
// ("Ajustes"), and whether it is still open (written-off accounts count only for the rate
// implied by the schedule).
struct PayoffAccount {
  wire::Date due;
  double principal = 0;
  double interest = 0;
  bool open = true;
};

// One open account on the payoff date. `days` are the calendar days from the payoff date to the
// due date (0 for an account already due); every amount is rounded to cents.
struct PayoffLine {
  std::size_t account = 0;  // index into the accounts given
  wire::Date due;
  double face = 0;  // principal + interest
  int days = 0;
  double discount = 0;  // face - present
  double present = 0;
  bool overdue = false;  // due before the payoff date: owed at face value
};

struct Payoff {
  wire::Date date;
  double monthlyRate = 0;         // the fraction used (0.01 is 1 % a month); 0 = no rate
  std::vector<PayoffLine> lines;  // the open accounts, in the order given
  double face = 0, discount = 0, present = 0;  // sums of the lines; `present` settles it
};

// The payoff on `date` at `monthlyRate` (a fraction). A rate of 0 or below, or not finite, is
// no rate: each account not yet due is owed by its principal alone.
Payoff PayoffOn(std::span<const PayoffAccount> accounts, wire::Date date, double monthlyRate);

// The monthly rate (a fraction, by the same days-over-30 compounding) at which the present value
// of every account of the schedule on the contract date equals the loan: the rate of a
// schedule that states no compound rate of its own ("Outros"). Nothing when the accounts hold
// no interest or no such rate exists.
std::optional<double> ImpliedMonthlyRate(double loan, wire::Date contractDate,
                                         std::span<const PayoffAccount> accounts);

}  // namespace pag16000::schedule
