// The re-scheduling confirmation of the "Parcelas" tab: the installment list checked once more
// and sent whole with SetParcelamento, the account reloaded on success, the list back in edit
// for correction on failure. Also the wiring of the tab's events.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"
#include "framework/messages.hpp"
#include "framework/quivora.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

using framework::Consiste::MensErro;
using toolkit::DataSetState;

namespace {

// The busy indicator, hidden once whichever way the confirmation ends.
class Busy {
 public:
  Busy() { framework::Showavi::ActiveShowAvi(); }
  ~Busy() { hide(); }
  // A copy would carry its own flag and hide the indicator a second time.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  void hide() {
    if (!on_) return;
    on_ = false;
    framework::Showavi::DeactiveShowAvi();
  }

 private:
  bool on_ = true;
};

// A reply that is not a text reads as empty, and ConfirmaParcelamento goes on to the reload when
// the reply is empty.
std::string replyText(const wire::Node& n) {
  if (!n.isValue() || n.value().type() != wire::Type::Text) return {};
  return n.value().text().str();
}

}  // namespace

// Builds the packet to send, after checking that there is more than one row and that the posted
// rows carry the whole principal.
wire::Packet TfrmEmprestimo::Monta_Parcelamento() {
  // Posting comes first: it runs the row checks and adds the row to the sums. Left in edit, the
  // row would still count as remainder and fail the test below.
  if (editing(cdsParcelas)) cdsParcelas.post();
  if (cdsParcelas.recordCount() <= 1) MensErro(msgEmprestimo.Msg("PARC>1"), true);
  // Comparing with exactly zero works because Restante is rounded to hundredths.
  if (parc_.Restante() != 0) MensErro(msgEmprestimo.Msg("VALOR_TOT_DIF"), true);
  // The installment being re-scheduled and the new ones; those before it stay as they are.
  wire::Packet packet = cdsParcelas.data();
  const int numero = packet.fieldIndex("NRPARCELAPAG");
  // With 3 as the last installment, rows 1 and 2 are dropped and 3, 4 and 5 are sent. A row whose
  // number cannot be read is kept.
  std::erase_if(packet.rows, [&](const wire::Row& row) {
    const wire::Value& v = row[static_cast<std::size_t>(numero)];
    const auto n = reschedule::NumeroParcela(v.type() == wire::Type::Text ? v.text().str() : "");
    return n && *n < nUltParc_;
  });
  return packet;
}

void TfrmEmprestimo::ConfirmaParcelamento() {
  // Declared outside the try so the handler can tell a budget refusal from other failures. It is
  // still empty when the packet checks or the call itself failed.
  std::string resposta;
  Busy busy;
  try {
    wire::Packet packet = Monta_Parcelamento();
    resposta = replyText(framework::Consiste::CheckResultServ(netEmprestimoLeas.call(
        "SetParcelamento", {framework::Quivora::FiliProc(),
                            cdsContasFormulario.fieldByName("NRSEQUENCIALEMP").asString(),
                            parc_.boParcUnica, std::move(packet)})));
    // Searched for inside the text because the reply also carries the installment, as in
    // "ORCFIN_03". Other texts are shown as the server wrote them.
    if (resposta.find("ORCFIN") != std::string::npos) MensErro(msgEmprestimo.Msg("ORCFIN"), true);
    if (!resposta.empty()) MensErro(resposta, true);
    busy.hide();
    // Read before the reload, so the status message names the account that was just confirmed.
    const std::string vencimento = cdsContasFormulario.fieldByName("NRSEQVENPAG").asString();
    getContasParcelas();
    framework::Consiste::SetChildEnabled(panFiltro, true);
    // Nothing is in edit any more: the re-scheduling is closed.
    Controla_Abas(true);
    Controla_Botoes(true);
    MostraStatus(framework::FormatMsg(
        msgEmprestimo.Msg("Status_Parcelamento"),
        {vencimento, cdsEmpLeasing.active() && !cdsEmpLeasing.isEmpty()
                         ? std::string(cdsEmpLeasing.fieldByName("DOCUMENTO").asString())
                         : std::string()}));
  } catch (...) {
    // Hidden here because the destructor would run only after the handler, with the indicator
    // still up while the list is repositioned.
    busy.hide();
    // Detached so that the edit below does not fire the state-change event.
    toolkit::DetachGuard<toolkit::DataSource&> state(dtsParcelas.OnStateChange);
    // A list still in edit means that the post was refused. The cursor is then already on the cell
    // to correct, and moving it would lose that place.
    if (!editing(cdsParcelas)) {
      if (resposta.find("ORCFIN") != std::string::npos) {
        // The month over its budget, on the installment the server names, when it is there.
        if (const auto n = reschedule::ParcelaDaResposta(resposta)) {
          // The search moves the current row, so the place is kept for when the named installment
          // is not in the list.
          const toolkit::Bookmark here = cdsParcelas.bookmark();
          bool found = false;
          for (cdsParcelas.first(); !cdsParcelas.eof(); cdsParcelas.next())
            if (reschedule::MesmoNumero(cdsParcelas.fieldByName("NRPARCELAPAG").asString(), *n)) {
              found = true;
              break;
            }
          if (!found) cdsParcelas.gotoBookmark(here);
        }
      }
      // Back in edit and changed, so the operator corrects and confirms again.
      if (cdsParcelas.active()) {
        // This goes through BeforeEdit, which takes the row out of the sums again while the
        // re-scheduling is open, so the next confirmation can post it and add it back.
        cdsParcelas.edit();
        toolkit::Field& empresa = cdsParcelas.fieldByName("CDEMPRESA");
        empresa.setValue(wire::Value(empresa.value()));
      }
    }
    // Passed on after the list is restored, so the caller still learns of the failure.
    throw;
  }
}

// Ties the list's events to the running sums. BeforeEdit and BeforeDelete take a row out,
// AfterPost and AfterCancel put it back, so dropping one handler of a pair leaves the balance
// wrong.
void TfrmEmprestimo::wireReschedule() {
  using toolkit::Control;
  using toolkit::RecordSet;
  RecordSet& s = cdsParcelas;
  s.AfterOpen = [this](RecordSet&) { cdsParcelasAfterOpen(); };
  s.AfterScroll = [this](RecordSet&) { cdsParcelasAfterScroll(); };
  s.BeforeEdit = [this](RecordSet&) { cdsParcelasBeforeEdit(); };
  s.AfterEdit = [this](RecordSet&) { cdsParcelasAfterEdit(); };
  s.BeforeInsert = [this](RecordSet&) { cdsParcelasBeforeInsert(); };
  s.OnNewRecord = [this](RecordSet&) { cdsParcelasNewRecord(); };
  s.BeforePost = [this](RecordSet&) { cdsParcelasBeforePost(); };
  s.AfterPost = [this](RecordSet&) { cdsParcelasAfterPost(); };
  s.BeforeDelete = [this](RecordSet&) { cdsParcelasBeforeDelete(); };
  s.AfterDelete = [this](RecordSet&) { cdsParcelasAfterDelete(); };
  // Whether the cancelled row was a new one is noted here, because the state is no longer Insert
  // once the cancel is done.
  s.BeforeCancel = [this](RecordSet&) { cdsParcelasBeforeCancel(); };
  s.AfterCancel = [this](RecordSet&) { cdsParcelasAfterCancel(); };
  s.fieldByName("DTATUAVENPAG").OnSetText = [this](toolkit::Field& f, const std::string& t) {
    cdsParcelasDTATUAVENPAGSetText(f, t);
  };

  dbgParcelas.OnEnter = [this](Control&) { dbgParcelasEnter(); };
  dbgParcelas.OnColEnter = [this](Control&) { dbgParcelasColEnter(); };
  dbgParcelas.OnColExit = [this](Control&) { dbgParcelasColExit(); };
  dbgParcelas.OnEditButtonClick = [this](Control&) { dbgParcelasEditButtonClick(); };
  // The key is passed by reference so that the handler can zero it and keep Ctrl+Delete from the
  // grid.
  dbgParcelas.OnKeyDown = [this](Control&, toolkit::Key& k, toolkit::ShiftState& sh) {
    dbgParcelasKeyDown(k, sh);
  };
  // Editing is left out on purpose: dbgParcelasColEnter turns it on or off for the column entered.
  for (auto o : {toolkit::GridOption::Titles, toolkit::GridOption::ColumnResize,
                 toolkit::GridOption::ColLines, toolkit::GridOption::RowLines,
                 toolkit::GridOption::Tabs, toolkit::GridOption::AlwaysShowSelection})
    dbgParcelas.setOption(o, true);
  // The grid asks nothing before a deletion. dbgParcelasKeyDown decides which rows may go.
  dbgParcelas.setOption(toolkit::GridOption::ConfirmDelete, false);

  dtsMotivoParc.setDataSet(&qryMotivoParc);
  // Blank until atualizaSaldoParc finds a re-scheduling open or a row in edit.
  lblSaldoParc.setCaption("");
}

}  // namespace pag16000
