// Generation of a new contract's accounts from its header, and the header controls that feed
// it: the schedule choice, the rate and total-interest link, the installment count and its
// limit, the date checks, and the key filters of the figures.
//
// The amounts themselves come from schedule::GenerateSchedule; this file reads the controls,
// runs the checks that belong to the fields, shows a refusal where the operator can mend it and
// copies the rows into cdsContasFormulario.

#include <optional>
#include <string>
#include <string_view>

#include "Cli_pag16000/schedule/schedule.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

using framework::Consiste::MensErro;
using toolkit::DataSetState;

namespace {

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

schedule::Amortization amortizationOf(const toolkit::ComboBox& combo) {
  return schedule::AmortizationFromItemIndex(combo.itemIndex());
}

// The rows generation writes, looked up once per run rather than once per row.
struct AccountFields {
  explicit AccountFields(const toolkit::RecordSet& s)
      : conta(s.fieldByName("NRSEQVENPAG")),
        parcela(s.fieldByName("NRPARCELAPAG")),
        vencimento(s.fieldByName("DTATUAVENPAG")),
        principal(s.fieldByName("VRATUAPAG")),
        ajuste(s.fieldByName("VRAJUSTE")),
        liquido(s.fieldByName("VRLIQUIDO")),
        descricao(s.fieldByName("DSCONTAPAG")),
        status(s.fieldByName("IDSTATPAG")),
        sequencial(s.fieldByName("NRSEQUENCIALEMP")),
        nova(s.fieldByName("IDCONTANOVA")) {}

  void write(const schedule::GeneratedAccount& row) const {
    conta.setAsString(row.NRSEQVENPAG);
    parcela.setAsString(row.NRPARCELAPAG);
    vencimento.setAsDateTime(row.DTATUAVENPAG);
    principal.setAsFloat(row.VRATUAPAG);
    ajuste.setAsFloat(row.VRAJUSTE);
    liquido.setAsFloat(row.VRLIQUIDO);
    descricao.setAsString(row.DSCONTAPAG);
    status.setAsString(row.IDSTATPAG);
    sequencial.setAsString(row.NRSEQUENCIALEMP);
    nova.setAsString(row.IDCONTANOVA);
  }

  toolkit::Field &conta, &parcela, &vencimento, &principal, &ajuste, &liquido, &descricao, &status,
      &sequencial, &nova;
};

}  // namespace

// --- helpers shared by the header handlers ----------------------------------------------------

void TfrmEmprestimo::schedulePending() {
  if (cdsEmpLeasing.state() == DataSetState::Insert) contasGeradas = 0;
}

void TfrmEmprestimo::enableAdjustmentType() {
  if (cdsEmpLeasing.state() != DataSetState::Insert) return;
  contasGeradas = 0;
  const bool interest = nedVrTotAjust.value() > 0 || nedVRTXJUROSEMP.value() > 0;
  for (toolkit::Control* c : {static_cast<toolkit::Control*>(&lblTpAjuste),
                              static_cast<toolkit::Control*>(&dbeCdTpAjuste),
                              static_cast<toolkit::Control*>(&btpTpAjuste)})
    c->setEnabled(interest);
  if (!interest) dbeCdTpAjuste.clear();
}

void TfrmEmprestimo::checkDate(toolkit::CustomEdit& edit) {
  if (shownDate(edit)) return;
  const std::string text = edit.text();
  // In its own exit handler the edit still holds the focus, which is where it must stay.
  if (activeControl() != &edit) edit.setFocus();
  MensErro("Data inválida: " + text + ".", true);
}

// --- generation -------------------------------------------------------------------------------

void TfrmEmprestimo::Calc_Vencimentos() {
  if (contasGeradas == 1) return;

  // Generation adds and posts its own rows: the operator's guard against new rows and the row
  // check must not see them. Both come back however the run ends.
  toolkit::DetachGuard<toolkit::RecordSet&> insertGuard(cdsContasFormulario.BeforeInsert);
  toolkit::DetachGuard<toolkit::RecordSet&> postGuard(cdsContasFormulario.BeforePost);

  auto refuse = [this](toolkit::Control& at, std::string_view key, bool dataPage) {
    if (dataPage) showPage(tshFormulario);
    at.setFocus();
    MensErro(msgEmprestimo.Msg(key), true);
  };

  if (framework::Consiste::EmptyString(depDtContrato.text()))
    refuse(depDtContrato, "DtContrato_inf", true);
  checkDate(depDtContrato);
  checkDate(DtPrimVen);
  const wire::Date contrato = shownDate(depDtContrato).value_or(wire::Date());
  const wire::Date primeiro = shownDate(DtPrimVen).value_or(wire::Date());
  if (schedule::FirstDueBeforeContract(contrato, primeiro))
    refuse(DtPrimVen, "DtPrimVen_inf", true);
  if (framework::Consiste::EmptyString(dbeQuant.text())) refuse(dbeQuant, "qtdParc_Info", false);

  schedule::ScheduleInput in;
  in.loanAmount = nedVrTotal.value();
  // A count that is not a whole number cannot be divided into installments either.
  in.count = schedule::InstallmentCount(dbeQuant.text()).value_or(0);
  in.totalInterest = nedVrTotAjust.value();
  in.rate = nedVRTXJUROSEMP.value();
  in.firstDueDate = primeiro;
  in.accountType = edtDsTipoConta.text();
  in.contractSequence =
      cdsEmpLeasing.active() ? cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString() : "";
  in.amortization = amortizationOf(cbbAmortiza);
  schedule::ScheduleResult result = schedule::GenerateSchedule(in);

  // The interest worked out from the rate (and, once generated, the sum of "SAC" and "PRICE")
  // is what the total field shows, also when the last checks refuse the run.
  if (R(result.totalInterest) != R(in.totalInterest)) nedVrTotAjust.setValue(result.totalInterest);

  if (const auto& refusal = result.refusal) {
    toolkit::Control& at = refusal->field == schedule::Field::LoanAmount
                               ? static_cast<toolkit::Control&>(nedVrTotal)
                               : static_cast<toolkit::Control&>(dbeQuant);
    refuse(at, refusal->key, refusal->showsDataPage);
  }

  {
    // The grid and the other data-aware controls follow the set again once, when it is full;
    // the scroll reaction (which fetches a stored account's installments) has nothing to do
    // with rows that exist only on the screen.
    toolkit::DetachGuard<toolkit::RecordSet&> scroll(cdsContasFormulario.AfterScroll);
    toolkit::DisableControlsGuard quiet(cdsContasFormulario);
    if (!cdsContasFormulario.active()) {
      cdsContasFormulario.createDataSet();
      // Opening marks the accounts as up to date; they are not there yet.
      contasGeradas = 0;
    } else {
      cdsContasFormulario.emptyDataSet();
      // Browsing narrows the set to the contract shown; the new rows belong to no stored one.
      cdsContasFormulario.setFiltered(false);
    }
    const AccountFields fields(cdsContasFormulario);
    for (const schedule::GeneratedAccount& row : result.rows) {
      cdsContasFormulario.append();
      fields.write(row);
      cdsContasFormulario.post();
    }
    cdsContasFormulario.first();
  }

  Vd_CreditoDebito(false);
  contasGeradas = 1;
}

// --- the controls that feed it ------------------------------------------------------------------

void TfrmEmprestimo::cbbAmortizaChange() {
  // "SAC" and "PRICE" work the interest out from the rate; only "Outros" takes a typed total.
  const bool outros = amortizationOf(cbbAmortiza) == schedule::Amortization::Outros;
  nedVrTotAjust.setValue(0);
  if (outros) nedVRTXJUROSEMP.setValue(0);
  nedVrTotAjust.setEnabled(outros);
  lblVrTotJur.setEnabled(outros);
  schedulePending();
}

void TfrmEmprestimo::DtPrimVenDateChange() {
  schedulePending();
}

void TfrmEmprestimo::dbeQuantChange() {
  schedulePending();
}

void TfrmEmprestimo::nedVrTotalChange() {
  schedulePending();
}

void TfrmEmprestimo::nedVrTotAjustChange() {
  enableAdjustmentType();
}

void TfrmEmprestimo::nedVRTXJUROSEMPChange() {
  enableAdjustmentType();
}

void TfrmEmprestimo::nedVrTotAjustExit() {
  if (auto rate = schedule::RateFromTotalInterest(amortizationOf(cbbAmortiza), nedVrTotal.value(),
                                                  nedVrTotAjust.value())) {
    vrJurosAux = rate->exact;
    nedVRTXJUROSEMP.setValue(rate->shown);
  }
}

void TfrmEmprestimo::nedVRTXJUROSEMPExit() {
  if (auto total = schedule::TotalInterestFromRate(amortizationOf(cbbAmortiza), nedVrTotal.value(),
                                                   nedVRTXJUROSEMP.value(), nedVrTotAjust.value(),
                                                   vrJurosAux))
    nedVrTotAjust.setValue(*total);
}

void TfrmEmprestimo::dbeQuantExit() {
  const std::optional<int> count = schedule::InstallmentCount(dbeQuant.text());
  if (count && schedule::ExceedsInstallmentLimit(*count)) {
    if (activeControl() != &dbeQuant) dbeQuant.setFocus();
    MensErro(msgEmprestimo.Msg("Max_Parc"), true);
  }
}

void TfrmEmprestimo::DtPrimVenExit(toolkit::Control& sender) {
  if (auto* edit = dynamic_cast<toolkit::CustomEdit*>(&sender)) checkDate(*edit);
}

void TfrmEmprestimo::dbeQuantKeyPress(toolkit::KeyChar& key) {
  // A count is a plain whole number: no sign, separator or exponent.
  for (char32_t c : std::u32string_view(U"+,-./Ee"))
    if (key == c) key = 0;
}

namespace {

// Amounts take no sign; the digits before and after the comma are limited to what is stored.
void amountKey(const toolkit::NumberEdit& edit, int intDigits, int decimals,
               toolkit::KeyChar& key) {
  if (key == U'-') {
    key = 0;
    return;
  }
  framework::Consiste::MaxNumber(edit.text(), intDigits, decimals, key, edit.selStart(),
                                 edit.selLength());
}

}  // namespace

void TfrmEmprestimo::nedVrTotalKeyPress(toolkit::KeyChar& key) {
  amountKey(nedVrTotal, 9, 2, key);
}

void TfrmEmprestimo::nedVrTotAjustKeyPress(toolkit::KeyChar& key) {
  amountKey(nedVrTotAjust, 9, 2, key);
}

void TfrmEmprestimo::nedVRTXJUROSEMPKeyPress(toolkit::KeyChar& key) {
  amountKey(nedVRTXJUROSEMP, 5, 5, key);
}

}  // namespace pag16000
