// Re-scheduling the last installment of an account on the "Parcelas" tab: which rows and cells
// take input, the checks that open a re-scheduling, the running sums as rows go into edit, are
// posted, deleted or cancelled, new installments with their numbers and starting values, the
// checks of a posted row with its share of the adjustment, and the motive of each row.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"
#include "framework/pesquisa.hpp"
#include "framework/quivora.hpp"
#include "framework/showavi.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::EmptyString;
using framework::Consiste::MensErro;
using reschedule::MesmoNumero;
using reschedule::R;
using toolkit::DataSetState;

namespace {

bool hasRow(const toolkit::RecordSet& s) {
  return s.active() && (!s.isEmpty() || s.state() == DataSetState::Insert);
}

std::string texto(const toolkit::RecordSet& s, const char* field) {
  return s.fieldByName(field).asString();
}

reschedule::Valores valores(const toolkit::RecordSet& s) {
  return {R(s.fieldByName("VRATUAPAG").asFloat()), R(s.fieldByName("VRAJUSTE").asFloat())};
}

// The cells an operator fills in a re-scheduling: due date, principal and motive.
bool entryColumn(const toolkit::Column* column) {
  if (!column) return false;
  const std::string& f = column->fieldName();
  return f == "DTATUAVENPAG" || f == "VRATUAPAG" || f == "CDMOTIPARC";
}

}  // namespace

toolkit::Label& TfrmEmprestimo::makeSaldoParc() {
  return tshParcelas.add<toolkit::Label>("lblSaldoParc");
}

void TfrmEmprestimo::atualizaSaldoParc() {
  const bool aberto = parcelamentoAberto() || editing(cdsParcelas);
  lblSaldoParc.setCaption(aberto ? reschedule::LinhaSaldo(parc_) : std::string());
}

// --- which rows and cells take input --------------------------------------------------------

void TfrmEmprestimo::cdsParcelasAfterOpen() {
  nUltParc_ = 0;
  if (!cdsParcelas.isEmpty())
    nUltParc_ = reschedule::NumeroParcela(texto(cdsParcelas, "NRULTPARC")).value_or(0);
  atualizaSaldoParc();
}

void TfrmEmprestimo::cdsParcelasAfterScroll() {
  LinhasEditaveis();
}

void TfrmEmprestimo::LinhasEditaveis() {
  // A new installment, or the last one, which is the one a re-scheduling splits.
  const bool aberta =
      hasRow(cdsParcelas) && (EmptyString(texto(cdsParcelas, "NRLANCTONF")) ||
                              MesmoNumero(texto(cdsParcelas, "NRPARCELAPAG"), nUltParc_));
  for (const char* f : {"DTATUAVENPAG", "VRATUAPAG", "CDMOTIPARC"})
    if (toolkit::Column* c = dbgParcelas.columnByField(f)) c->setReadOnly(!aberta);
  if (toolkit::Column* c = dbgParcelas.columnByField("CDMOTIPARC"))
    c->setButtonStyle(aberta ? toolkit::ButtonStyle::Ellipsis : toolkit::ButtonStyle::Auto);
}

void TfrmEmprestimo::dbgParcelasEnter() {
  dbgParcelasColEnter();
}

void TfrmEmprestimo::dbgParcelasColEnter() {
  dbgParcelas.setOption(toolkit::GridOption::Editing, entryColumn(dbgParcelas.selectedColumn()));
}

void TfrmEmprestimo::dbgParcelasColExit() {
  const toolkit::Column* c = dbgParcelas.selectedColumn();
  if (c && c->fieldName() == "CDMOTIPARC") Vd_MotiParc(false);
}

// --- opening a re-scheduling and the running sums -------------------------------------------

void TfrmEmprestimo::cdsParcelasBeforeEdit() {
  if (!parcelamentoAberto()) {
    IniciaParcelamento();
    return;
  }
  // The row in edit is carried by no posted row until it is posted again.
  parc_.Retira(valores(cdsParcelas));
}

void TfrmEmprestimo::IniciaParcelamento() {
  toolkit::RecordSet& s = cdsParcelas;
  Verifica_Acesso_Sistema(framework::Quivora::DataProc(framework::Quivora::FiliProc()));
  Verifica_Status("A", "Incluir");
  if (texto(s, "IDBPAGREAL") == "S") MensErro(msgEmprestimo.Msg("Cont_BReal_NAlt"), true);
  if (texto(s, "IDSTATPAG") != "A") MensErro(msgEmprestimo.Msg("Cont_Baix_NAlt"), true);
  if (!EmptyString(texto(s, "NRLANCANTECIPA"))) MensErro(msgEmprestimo.Msg("Cont_Ant_NAlt"), true);
  const std::string cnab = texto(s, "IDSITUCNABP");
  if (cnab != "00" && cnab != "01") MensErro(msgEmprestimo.Msg("BOL_CNAB"), true);

  bool ajustesAlheios = false;
  {
    framework::Showavi::Guard busy;
    const wire::Node r = framework::Consiste::CheckResultServ(netEmprestimoLeas.call(
        "GetVerificaAjBoleto", {texto(s, "CDFILIBPAG"), texto(s, "NRLANBOLPAG")}));
    // Only a plain "no" lets the re-scheduling begin.
    if (!r.isValue() || r.value().type() != wire::Type::Boolean)
      MensErro("Resposta inválida do servidor de aplicação (GetVerificaAjBoleto).", true);
    ajustesAlheios = r.value().boolean();
  }
  if (ajustesAlheios) MensErro(msgEmprestimo.Msg("Bol_Aj<>Emp"), true);

  parc_.Inicia(valores(s), nUltParc_, s.fieldByName("DTENTRSAID").asDateTime(),
               texto(s, "NRPARCELAPAG"));
}

void TfrmEmprestimo::cdsParcelasAfterEdit() {
  // Written back with its own value: the row counts as changed, so leaving it posts it.
  toolkit::Field& empresa = cdsParcelas.fieldByName("CDEMPRESA");
  empresa.setValue(wire::Value(empresa.value()));
  atualizaSaldoParc();
}

void TfrmEmprestimo::cdsParcelasAfterPost() {
  parc_.Soma(valores(cdsParcelas));
  atualizaSaldoParc();
}

// --- new installments -----------------------------------------------------------------------

void TfrmEmprestimo::cdsParcelasBeforeInsert() {
  // Nothing to add outside a re-scheduling or once the whole principal is carried.
  if (!parcelamentoAberto() || !parc_.PodeIncluir()) toolkit::Abort();
  parc_.dtVencNova =
      hasRow(cdsParcelas) ? cdsParcelas.fieldByName("DTATUAVENPAG").asDateTime() : wire::Date();
}

void TfrmEmprestimo::cdsParcelasNewRecord() {
  toolkit::RecordSet& s = cdsParcelas;
  parc_.nrProxParc += 1;
  for (const char* f : {"CDEMPRESA", "CDCLASSFINA", "NRSEQVENPAG", "DSCONTAPAG", "CDFIMOVFLPAG"})
    s.fieldByName(f).setValue(cdsContasFormulario.fieldByName(f).value());
  for (const char* f : {"CDTPCTPAGAR", "CDFORNECED"})
    s.fieldByName(f).setValue(cdsEmpLeasing.fieldByName(f).value());
  s.fieldByName("IDSTATPAG").setAsString("A");
  s.fieldByName("NRPARCELAPAG").setAsString(reschedule::TextoParcela(parc_.nrProxParc));
  // The field holds two characters, the width the server sends it in.
  s.fieldByName("NRULTPARC").setAsString(reschedule::TextoParcela(nUltParc_));
  const reschedule::Valores resto = parc_.Resto();
  s.fieldByName("VRATUAPAG").setAsFloat(resto.valor);
  s.fieldByName("VRORIGPAG").setAsFloat(resto.valor);
  s.fieldByName("VRAJUSTE").setAsFloat(resto.ajuste);
  s.fieldByName("VRFINALBPAG").setAsFloat(R(resto.valor + resto.ajuste));
  s.fieldByName("DTATUAVENPAG").setAsDateTime(parc_.dtVencNova);
  s.fieldByName("DTMOVFLUXO").setAsDateTime(parc_.dtVencNova);
  s.fieldByName("DTENTRSAID").setAsDateTime(parc_.dtEntrParc);
  LinhasEditaveis();
  atualizaSaldoParc();
}

// --- posting a row --------------------------------------------------------------------------

void TfrmEmprestimo::cdsParcelasBeforePost() {
  toolkit::RecordSet& s = cdsParcelas;
  toolkit::Field& vencimento = s.fieldByName("DTATUAVENPAG");
  toolkit::Field& principal = s.fieldByName("VRATUAPAG");
  toolkit::Field& ajuste = s.fieldByName("VRAJUSTE");

  // The row stays in edit with what was typed; the cell to correct is selected.
  auto refuse = [this](std::string_view field, std::string_view key) {
    if (activeControl() != &dbgParcelas) dbgParcelas.setFocus();
    if (toolkit::Column* column = dbgParcelas.columnByField(field)) {
      dbgParcelas.setSelectedIndex(column->index());
      dbgParcelasColEnter();
    }
    MensErro(msgEmprestimo.Msg(key), true);
  };

  const wire::Date due = vencimento.asDateTime();
  if (due.empty()) refuse("DTATUAVENPAG", "DTVENC_INF");
  if (s.fieldByName("DTENTRSAID").asDateTime().dayNumber() > due.dayNumber())
    refuse("DTATUAVENPAG", "DTVENC>=DTENTR");
  if (auto r = reschedule::RecusaValor(parc_, principal.asFloat())) refuse(r->campo, r->chave);
  Vd_MotiParc(true);
  const reschedule::AjusteLinha a = reschedule::AjusteDaLinha(parc_, principal.asFloat());
  ajuste.setAsFloat(a.ajuste);
  if (a.recusa) refuse(a.recusa->campo, a.recusa->chave);
  if (!MesmoNumero(texto(s, "NRPARCELAPAG"), nUltParc_))
    s.fieldByName("VRORIGPAG").setAsFloat(R(principal.asFloat()));
  s.fieldByName("VRFINALBPAG").setAsFloat(R(ajuste.asFloat() + principal.asFloat()));
}

// --- motive ---------------------------------------------------------------------------------

void TfrmEmprestimo::Vd_MotiParc(bool required) {
  if (!parcelamentoAberto() || !editing(cdsParcelas)) return;
  toolkit::Field& codigo = cdsParcelas.fieldByName("CDMOTIPARC");
  toolkit::Field& descricao = cdsParcelas.fieldByName("DSMOTIPARC");
  auto refuse = [this](std::string_view key) {
    if (activeControl() != &dbgParcelas) dbgParcelas.setFocus();
    if (toolkit::Column* column = dbgParcelas.columnByField("CDMOTIPARC")) {
      dbgParcelas.setSelectedIndex(column->index());
      dbgParcelasColEnter();
    }
    MensErro(msgEmprestimo.Msg(key), true);
  };

  if (!EmptyString(codigo.asString())) {
    const std::string code = framework::Consiste::Ajusta(codigo.asString(), 2);
    codigo.setAsString(code);
    qryMotivoParc.ParamByName("P_CDMOTIPARC").AsString(code);
    qryMotivoParc.ParamByName("P_TCDMOTIPARC").AsString("");
    qryMotivoParc.Open();
    if (qryMotivoParc.isEmpty()) {
      descricao.clear();
      refuse("Motiparc_nc");
    }
    codigo.setValue(qryMotivoParc.fieldByName("CDMOTIPARC").value());
    descricao.setValue(qryMotivoParc.fieldByName("DSMOTIPARC").value());
  } else if (required) {
    descricao.clear();
    refuse("Motiparc_Inf");
  }
}

void TfrmEmprestimo::dbgParcelasEditButtonClick() {
  const toolkit::Column* c = dbgParcelas.selectedColumn();
  if (!c || c->fieldName() != "CDMOTIPARC" || !hasRow(cdsParcelas)) return;
  if (!EmptyString(texto(cdsParcelas, "NRLANCTONF")) &&
      !MesmoNumero(texto(cdsParcelas, "NRPARCELAPAG"), nUltParc_))
    return;

  qryMotivoParc.ParamByName("P_CDMOTIPARC").AsString("");
  qryMotivoParc.ParamByName("P_TCDMOTIPARC").AsString("T");
  qryMotivoParc.Open();
  // The list's title, then what is said when there is nothing to list.
  const std::string titulo = msgEmprestimo.Msg("Motiparc") + "|" + msgEmprestimo.Msg("NMotiparc");
  const std::size_t bar = titulo.find('|');
  if (qryMotivoParc.isEmpty()) {
    MensErro(titulo.substr(bar + 1), false);
    return;
  }
  const framework::Colunas colunas{{"CDMOTIPARC", "Código", 2}, {"DSMOTIPARC", "Descrição", 40}};
  if (!framework::Pesquisa::Pesquisar(dtsMotivoParc, titulo.substr(0, bar), false, true, colunas))
    return;
  const wire::Value codigo = qryMotivoParc.fieldByName("CDMOTIPARC").value();
  const wire::Value descricao = qryMotivoParc.fieldByName("DSMOTIPARC").value();
  // Opening the edit may be the start of the re-scheduling, with its checks.
  if (!editing(cdsParcelas)) cdsParcelas.edit();
  cdsParcelas.fieldByName("CDMOTIPARC").setValue(codigo);
  cdsParcelas.fieldByName("DSMOTIPARC").setValue(descricao);
}

void TfrmEmprestimo::cdsParcelasDTATUAVENPAGSetText(toolkit::Field& field,
                                                    const std::string& text) {
  // What the operator typed into the cell, with the host's reading of dates; a text set from
  // the program, with no cell editor on the column, is taken as given.
  const bool typed = dbgParcelas.editorMode() && dbgParcelas.selectedField() == &field;
  framework::Consiste::DateSetText(
      field, typed ? framework::Consiste::GridText(dbgParcelas, field) : text);
}

// --- deleting and cancelling rows -----------------------------------------------------------

void TfrmEmprestimo::dbgParcelasKeyDown(toolkit::Key& key, toolkit::ShiftState shift) {
  if (key != toolkit::keys::Delete || !shift.ctrl) return;
  // Stored installments go only through the delete command, with its checks.
  key = 0;
  if (hasRow(cdsParcelas) && EmptyString(texto(cdsParcelas, "NRLANCTONF")) && parcelamentoAberto())
    cdsParcelas.deleteRecord();
}

void TfrmEmprestimo::cdsParcelasBeforeDelete() {
  // A row in edit is already out of the sums.
  if (!editing(cdsParcelas)) parc_.Retira(valores(cdsParcelas));
}

void TfrmEmprestimo::cdsParcelasAfterDelete() {
  if (!parcelamentoAberto()) return;
  if (cdsParcelas.state() == DataSetState::Browse) RenumeraParcelas();
  RebalanceiaParcela();
  atualizaSaldoParc();
}

bool TfrmEmprestimo::VaiParaUltimaParcela() {
  toolkit::RecordSet& s = cdsParcelas;
  // By number: "00", "000" and "0" are the same installment, so the single-installment form is
  // found too.
  const toolkit::Bookmark here = s.bookmark();
  for (s.first(); !s.eof(); s.next())
    if (MesmoNumero(texto(s, "NRPARCELAPAG"), nUltParc_)) return true;
  s.gotoBookmark(here);
  return false;
}

void TfrmEmprestimo::RenumeraParcelas() {
  toolkit::RecordSet& s = cdsParcelas;
  if (s.isEmpty()) return;
  toolkit::DetachGuard<toolkit::RecordSet&> checks(s.BeforePost);
  toolkit::DetachGuard<toolkit::RecordSet&> start(s.BeforeEdit);
  toolkit::DetachGuard<toolkit::RecordSet&> sums(s.AfterPost);
  toolkit::DisableControlsGuard grid(s);
  // From the last installment on.
  if (!VaiParaUltimaParcela()) return;
  parc_.nrProxParc = nUltParc_;
  for (s.next(); !s.eof(); s.next()) {
    parc_.nrProxParc += 1;
    s.edit();
    s.fieldByName("NRPARCELAPAG").setAsString(reschedule::TextoParcela(parc_.nrProxParc));
    s.post();
  }
}

void TfrmEmprestimo::RebalanceiaParcela() {
  toolkit::RecordSet& s = cdsParcelas;
  if (!hasRow(s)) return;
  // An installment before the last one is no part of the re-scheduling and must keep its
  // value: what the removed row carried goes back to the last installment instead.
  if (!editing(s) && !EmptyString(texto(s, "NRLANCTONF")) &&
      !MesmoNumero(texto(s, "NRPARCELAPAG"), nUltParc_)) {
    if (!VaiParaUltimaParcela()) return;
  }
  toolkit::DetachGuard<toolkit::RecordSet&> checks(s.BeforePost);
  toolkit::DetachGuard<toolkit::RecordSet&> changed(s.AfterEdit);
  if (!editing(s)) s.edit();
  const reschedule::Valores resto = parc_.Resto();
  s.fieldByName("VRATUAPAG").setAsFloat(resto.valor);
  s.fieldByName("VRAJUSTE").setAsFloat(resto.ajuste);
  s.fieldByName("VRFINALBPAG").setAsFloat(R(resto.valor + resto.ajuste));
  // Posted past the row checks only with what a posted row may carry: after many rounded-up
  // shares the rest of the adjustment can be below zero, and then the operator corrects it.
  if (MesmoNumero(texto(s, "NRPARCELAPAG"), nUltParc_) && resto.valor >= 0 && resto.ajuste >= 0) {
    s.post();
  } else {
    // A new row goes through the row checks when the operator posts it.
    s.fieldByName("VRORIGPAG").setAsFloat(resto.valor);
  }
}

void TfrmEmprestimo::cdsParcelasBeforeCancel() {
  parc_.boCancInsert = cdsParcelas.state() == DataSetState::Insert;
}

void TfrmEmprestimo::cdsParcelasAfterCancel() {
  LinhasEditaveis();
  if (!parcelamentoAberto()) return;
  if (parc_.boCancInsert) {
    RebalanceiaParcela();
    parc_.nrProxParc -= 1;
  } else if (hasRow(cdsParcelas)) {
    // The restored row is carried again, as before its edit.
    parc_.Soma(valores(cdsParcelas));
  }
  atualizaSaldoParc();
}

}  // namespace pag16000
