#pragma once
// The amortization schedules of a new contract, as a calculation with no screen around it.
//
// Calc_Vencimentos of the contract screen runs its own field checks (contract date given and
// valid, first due date not before it, count typed), then hands the header figures to
// GenerateSchedule and either shows the refusal it gets back or copies the rows into
// cdsContasFormulario. Everything an operator's accounts have to add up to is decided here, so
// that it can be tested to the cent without a form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/date.hpp"

namespace pag16000::schedule {

// Items of cbbAmortiza, in their order in the list.
enum class Amortization { Outros = 0, SAC = 1, PRICE = 2 };

// No item chosen counts as "Outros", as the drop-down starts there.
Amortization AmortizationFromItemIndex(int itemIndex);

// The header figures generation reads.
struct ScheduleInput {
  double loanAmount = 0;         // nedVrTotal
  int count = 0;                 // dbeQuant, read as a number
  double totalInterest = 0;      // nedVrTotAjust as it stands before the run
  double rate = 0;               // nedVRTXJUROSEMP, percent per month
  wire::Date firstDueDate;       // DtPrimVen
  std::string accountType;       // edtDsTipoConta
  std::string contractSequence;  // NRSEQUENCIALEMP of the contract; empty before its first save
  Amortization amortization = Amortization::Outros;
};

// One account of cdsContasFormulario as generation fills it; every other field stays empty.
struct GeneratedAccount {
  std::string NRSEQVENPAG;
  std::string NRPARCELAPAG;
  wire::Date DTATUAVENPAG;
  double VRATUAPAG = 0;  // principal
  double VRAJUSTE = 0;   // interest, carried as the account's adjustment
  double VRLIQUIDO = 0;  // net value of the bill
  std::string DSCONTAPAG;
  std::string IDSTATPAG;
  std::string NRSEQUENCIALEMP;
  std::string IDCONTANOVA;
};

// The control the screen puts the focus on when it shows a refusal.
enum class Field { LoanAmount /* nedVrTotal */, InstallmentCount /* dbeQuant */ };

struct Refusal {
  std::string_view key;  // message key of the screen's table
  Field field;
  bool showsDataPage;  // make tshFormulario the active page before focusing
};

struct ScheduleResult {
  std::optional<Refusal> refusal;
  // What nedVrTotAjust holds once the run ends. A run that computes its interest from the rate
  // writes the total before its last checks, so it can differ from the input even when refused.
  double totalInterest = 0;
  std::vector<GeneratedAccount> rows;  // empty when refused

  bool ok() const { return !refusal.has_value(); }
};

// Checks the figures and builds the accounts by the chosen schedule. Refusals, in the order they
// are tested: dbeVrTotal_inf (no loan amount), Quant_Parc_Maior_0 (count 0), Max_Parc (more
// installments than their numbers can be written for), VrParcdifZero (the amount cannot be
// divided into that many principals), ULTIMPARCINV (the rounding would leave the last account
// with no principal, or some account with a negative principal, interest or net value).
// Inputs are those of the header controls, which take no minus sign.
ScheduleResult GenerateSchedule(const ScheduleInput& input);

// Message texts of the refusals above, for the screen's message table.
struct MessageText {
  std::string_view key;
  std::string_view text;
};
extern const MessageText kMessages[5];

// --- Conditions of the screen-side checks around generation -----------------------------------

inline constexpr int kMaxInstallments = 359;

// The count typed in dbeQuant; nothing for a blank text or one that is not a whole number.
std::optional<int> InstallmentCount(std::string_view text);

// dbeQuantExit refuses counts from 360 up with Max_Parc.
inline bool ExceedsInstallmentLimit(int count) {
  return count > kMaxInstallments;
}

// Generation refuses a first due date before the contract date (DtPrimVen_inf); the same day is
// fine, the first account is due on it.
inline bool FirstDueBeforeContract(wire::Date contractDate, wire::Date firstDueDate) {
  return contractDate.dayNumber() > firstDueDate.dayNumber();
}

// --- The rate and total-interest link of "Outros" ---------------------------------------------

struct RateFromTotal {
  double exact;  // kept in vrJurosAux, unrounded
  double shown;  // written to nedVRTXJUROSEMP
};

// Leaving nedVrTotAjust: the rate that makes up the typed total. Nothing to write (rate field and
// vrJurosAux left as they are) unless the schedule is "Outros", the total is above 0 and there is
// a loan amount to relate it to.
std::optional<RateFromTotal> RateFromTotalInterest(Amortization amortization, double loanAmount,
                                                   double totalInterest);

// Leaving nedVRTXJUROSEMP: the total interest to write, or nothing unless the schedule is
// "Outros" and the rate is above 0. A total already there is recomputed from the exact rate of
// the typed total, so that passing through the rate field never shifts it by the rounding of the
// rate shown; with no exact rate kept (exactRate 0) the rate shown is used.
std::optional<double> TotalInterestFromRate(Amortization amortization, double loanAmount,
                                            double rate, double totalInterest, double exactRate);

}  // namespace pag16000::schedule
