// Hooks of the contract screen's record sets: the starting state of a new contract, the
// after-open resets of the description flags and the display texts of adjustment codes.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "Cli_pag16000/services/clock.hpp"
#include "framework/quivora.hpp"

namespace pag16000 {

void TfrmEmprestimo::cdsEmpLeasingBeforeInsert() {
  nedVRTXJUROSEMP.setValue(0);
  cbbAmortiza.setItemIndex(0);
  nedVrTotAjust.setValue(0);
}

void TfrmEmprestimo::cdsEmpLeasingNewRecord() {
  cdsEmpLeasing.fieldByName("CDOPERACTPG").setAsString(framework::Quivora::Operador());
  cdsEmpLeasing.fieldByName("NMOPERADOR").setAsString(framework::Quivora::NomeOperador());
}

void TfrmEmprestimo::cdsEmpLeasingAfterInsert() {
  boInsert = true;
  boIncEmprestimo = true;
  chbDebitoIOF.setChecked(true);
  chbDebitoIOF.setEnabled(true);
  chbCreditoConta.setChecked(true);
  chbCreditoConta.setEnabled(true);
  {
    // Preparing the movements is one bulk change: the panel and command reactions to each of
    // its state changes would only flicker, and the contract is being inserted throughout.
    toolkit::DetachGuard<toolkit::DataSource&> credit(dtsCredito.OnStateChange);
    toolkit::DetachGuard<toolkit::DataSource&> debit(dtsDebito.OnStateChange);
    for (auto [set, dateField] :
         {std::pair{&cdsCredito, "DTMOVICRED"}, std::pair{&cdsDebito, "DTMOVIDEBI"}}) {
      if (!set->active()) set->createDataSet();
      // The set is narrowed to the contract shown before; the new movement belongs to the
      // new contract, so the narrowing goes with the old rows.
      set->setFiltered(false);
      set->emptyDataSet();
      // The new movement stays in insert until the confirmation: a movement is sent only
      // while it is being edited or inserted, and the type lookups fill this same record
      // instead of starting a second one.
      set->append();
      set->fieldByName(dateField).setAsDateTime(Hoje());
    }
  }
  {
    toolkit::DetachGuard<toolkit::RecordSet&> scroll(cdsContasFormulario.AfterScroll);
    if (!cdsContasFormulario.active()) cdsContasFormulario.createDataSet();
    cdsContasFormulario.setFiltered(false);
    cdsContasFormulario.emptyDataSet();
  }
  contasGeradas = 0;
  for (const char* f : {"VRATUAPAG", "DTATUAVENPAG", "VRAJUSTE", "DSCONTAPAG"})
    if (toolkit::Column* col = dbgContas.columnByField(f)) col->setReadOnly(false);
  for (toolkit::NumberEdit* e :
       {&nedVrTotal, &nedVrTotAjust, &nedValorDeb, &nedValorCre, &nedVRTXJUROSEMP})
    e->setValue(0);
  cbbAmortiza.setItemIndex(0);
  HabilitaCreditoDebito();
}

void TfrmEmprestimo::cdsCreditoAfterOpen() {
  boAltDescCred = false;
}

void TfrmEmprestimo::cdsDebitoAfterOpen() {
  boAltDescDeb = false;
}

void TfrmEmprestimo::cdsAjustesIDAJUCTPAGGetText(toolkit::Field& f, std::string& text) {
  text = f.isNull() ? std::string() : msgEmprestimo.Msg("IDAJU_" + f.asString());
}

void TfrmEmprestimo::cdsAjustesIDORIGAJBPAGGetText(toolkit::Field& f, std::string& text) {
  text = f.isNull() ? std::string() : msgEmprestimo.Msg("ORIGAJ_" + f.asString());
}

}  // namespace pag16000
