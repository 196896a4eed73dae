// The screen's controller: creation, the three state evaluators, Include, Alter, Cancel, the
// page changes, the reactions to state changes of the data sources and the company panel.

#include <initializer_list>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "framework/messages.hpp"
#include "framework/quivora.hpp"
#include "framework/remote/frame_stream.hpp"
#include "framework/showavi.hpp"
#include "lib00101/lib00101.hpp"

namespace pag16000 {

using framework::Consiste::SetChildEnabled;
using toolkit::DataSetState;

namespace {

SetInfo infoOf(const toolkit::RecordSet& s) {
  return {s.state(), s.active() ? s.recordCount() : 0};
}

}  // namespace

FilterTarget TfrmEmprestimo::filterTarget() {
  FilterTarget t;
  t.cdsEmpLeasing = &cdsEmpLeasing;
  t.cdsCredito = &cdsCredito;
  t.cdsDebito = &cdsDebito;
  t.cdsContasFormulario = &cdsContasFormulario;
  t.netEmprestimoLeas = &netEmprestimoLeas;
  t.cdsEmpLeasingAfterScroll = [this] { cdsEmpLeasingAfterScroll(); };
  t.carregando = &listaCarregando_;
  return t;
}

std::shared_ptr<framework::remote::FrameStream> TfrmEmprestimo::ListaCarregando() const {
  if (listaCarregando_ && !listaCarregando_->ended()) return listaCarregando_;
  return nullptr;
}

void TfrmEmprestimo::EsperaLista() {
  auto lista = ListaCarregando();
  if (!lista) return;
  const std::string antes = TextoStatus();
  MostraStatus("Aguardando o fim da lista de contratos…");
  lista->wait();
  listaCarregando_.reset();
  MostraStatus(antes);
}

void TfrmEmprestimo::CancelaLista() {
  if (listaCarregando_) listaCarregando_->cancel();
  listaCarregando_.reset();
}

void TfrmEmprestimo::CriaFiltroLancContPagar(const std::string& empresa, const std::string& modo) {
  if (filterEntry_) filterEntry_(empresa, modo);
}

// --- form events ---------------------------------------------------------------------------

void TfrmEmprestimo::FormCreate() {
  TfrmPadrao::FormCreate();
  netEmprestimoLeas.Connect();
  // Bank account and agency codes are shown through their banks' pictures with
  // toolkit::formatMaskText, which stands in for the two mask editors of the host.
  cdsContasFormulario.fieldByName("DTATUAVENPAG").setEditMask(framework::Consiste::DateMask());
  cdsParcelas.fieldByName("DTATUAVENPAG").setEditMask(framework::Consiste::DateMask());

  auto result = framework::Consiste::CheckResultServ(
      netEmprestimoLeas.call("GetParamGeral", {framework::Quivora::FiliProc()}));
  cdsGeralPag.setData(result.array().at(0).packet());
  cdsParamGeral.setData(result.array().at(1).packet());

  cbbTpConta.setItemIndex(0);
  cbbAmortiza.setItemIndex(0);
  pgcPadrao.setActivePage(tshFolhaDados);
  pgcDadosEmp.setActivePage(tshDadosEmpLeasing);
  firstActivation_ = true;
  Controla_Botoes(true);
  Controla_Abas(true);
}

void TfrmEmprestimo::FormActivate() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  medCdEmpresa.setFocus();
}

// Closing with an edit open would throw away what the operator typed: asked first, No (the
// default) keeps it all; Yes abandons the edit as Cancel does, so that the screen shown again
// browses its list.
void TfrmEmprestimo::FormCloseQuery(bool& canClose) {
  canClose = true;
  if (!confirmEnabled()) return;
  if (msgEmprestimo.ShowMsg("Fechar_Alteracoes", framework::MsgDlgType::Confirmation,
                            framework::mbYes | framework::mbNo) != framework::dialogs::mrYes) {
    canClose = false;
    return;
  }
  for (toolkit::RecordSet* s :
       {&cdsParcelas, &cdsContasFormulario, &cdsCredito, &cdsDebito, &cdsEmpLeasing})
    if (editing(*s)) s->cancel();
  boAltDescDeb = false;
  boAltDescCred = false;
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::FormClose(toolkit::CloseAction& action) {
  // The accounting library may have left its maintenance window behind.
  if (Lib00101::frmManutIntegra) Lib00101::LiberaManutIntegra();
  TfrmPadrao::FormClose(action);
  fechada_ = action != toolkit::CloseAction::None;
  if (fechada_) CancelaLista();
}

// Shown again after it was closed: what other stations did meanwhile is read, on the contract
// the operator left.
void TfrmEmprestimo::FormShow() {
  if (!fechada_) return;
  fechada_ = false;
  if (cdsEmpLeasing.active() && cdsEmpLeasing.state() == toolkit::DataSetState::Browse)
    RelerContratos(posicaoAtual());
}

// --- state evaluators -----------------------------------------------------------------------

Page TfrmEmprestimo::activePage() const {
  const toolkit::TabSheet* p = pgcPadrao.activePage();
  if (p == &tshFormulario) return Page::DataEntry;
  if (p == &tshCredito) return Page::Credit;
  return Page::List;
}

Tab TfrmEmprestimo::activeTab() const {
  const toolkit::TabSheet* t = pgcDadosEmp.activePage();
  if (t == &tshParcelas) return Tab::Installments;
  if (t == &tshAjustes) return Tab::Adjustments;
  return Tab::Header;
}

ScreenState TfrmEmprestimo::estadoTela() const {
  ScreenState s;
  s.contract = infoOf(cdsEmpLeasing);
  s.accounts = infoOf(cdsContasFormulario);
  s.credit = infoOf(cdsCredito);
  s.debit = infoOf(cdsDebito);
  s.installments = infoOf(cdsParcelas);
  s.adjustments = infoOf(cdsAjustes);
  s.page = activePage();
  s.tab = activeTab();
  return s;
}

void TfrmEmprestimo::Controla_Botoes(bool mask) {
  const ScreenState state = estadoTela();
  const CommandStates c = ComputeCommands(state, mask);
  // Each command that is off says why, so that the operator knows what to do to get it.
  CommandReasons why = ExplainCommands(state, mask);
  mnuConfirmar.enableOr(c.confirm, std::move(why.confirm));
  mnuCancelar.enableOr(c.cancel, std::move(why.cancel));
  mnuIncluir.enableOr(c.include, std::move(why.include));
  mnuAlterar.enableOr(c.alter, std::move(why.alter));
  mnuExcluir.enableOr(c.remove, std::move(why.remove));
  mnuProcurar.enableOr(c.find, std::move(why.find));
  mnuVerificar.enableOr(c.refresh, std::move(why.refresh));
  mnuFiltrar.enableOr(c.filter, std::move(why.filter));
  mnuContab.enableOr(c.accounting, std::move(why.accounting));
  SincronizaBotoes();
  sbtContab.enableOr(mnuContab.enabled(), mnuContab.disabledHint());
  sbtFiltro.enableOr(mnuFiltrar.enabled(), mnuFiltrar.disabledHint());
  HabilitaImpressao();
  HabilitaFerramentas(mask);
}

void TfrmEmprestimo::SetPrintEntry(PrintEntry entry) {
  printEntry_ = std::move(entry);
  sbtImprimir.OnClick = [this](toolkit::Control&) {
    if (printEntry_ && sbtImprimir.enabled()) printEntry_(Impressao::Extrato);
  };
  mnuListagem.OnClick = [this](toolkit::Control&) {
    if (printEntry_ && mnuListagem.enabled()) printEntry_(Impressao::Listagem);
  };
  mnuConfigImpressora.OnClick = [this](toolkit::Control&) {
    if (printEntry_) printEntry_(Impressao::Impressora);
  };
  HabilitaImpressao();
}

void TfrmEmprestimo::HabilitaImpressao() {
  const bool host = static_cast<bool>(printEntry_);
  const bool listed = cdsEmpLeasing.active() && cdsEmpLeasing.displayRowCount() > 0;
  const char* const noPrinting = "A impressão não está disponível neste programa.";
  const std::string noList = !cdsEmpLeasing.active() ? kMotivoEmpresa : kMotivoListaVazia;
  // A contract current or being typed; its statement waits for its accounts (the host prints
  // nothing before they are generated).
  const bool statement = listed || cdsEmpLeasing.state() == DataSetState::Insert;
  sbtImprimir.enableOr(host && statement, !host ? noPrinting : noList);
  mnuListagem.enableOr(host && listed && !confirmEnabled(), !host     ? noPrinting
                                                            : !listed ? noList
                                                                      : kMotivoEdicao);
  mnuConfigImpressora.enableOr(host, noPrinting);
}

void TfrmEmprestimo::Controla_Abas(bool mask) {
  const TabStates t = ComputeTabs(estadoTela(), mask);
  tshFolhaDados.setEnabled(t.list);
  tshFormulario.setEnabled(t.dataEntry);
  tshCredito.setEnabled(t.credit);
  tshDadosEmpLeasing.setEnabled(t.header);
  tshParcelas.setEnabled(t.installments);
  tshAjustes.setEnabled(t.adjustments);
  // A page closed while choosing the company, with no contract listed, or by the edit on another.
  const std::string why = !mask || !cdsEmpLeasing.active() ? kMotivoEmpresa
                          : cdsEmpLeasing.isEmpty()        ? kMotivoListaVazia
                                                           : kMotivoEdicao;
  mnuFolhaDados.enableOr(t.list, why);
  mnuFormulario.enableOr(t.dataEntry, why);
  mnuCredito.enableOr(t.credit, why);
}

void TfrmEmprestimo::Habilita(bool on) {
  for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
           // labels
           &lblFiliOrig, &Label7, &lblOperacao, &lblNumParc, &lblPrimVenc, &lblVrNotaFisc,
           &lblVrTotJur, &lblTpAjuste, &lblDtContrato, &lblTipoConta, &lblDocSerie,
           &lblTipoGarantia, &lblTxJuros, &lblTpBaixa,
           // inputs
           &medFilial, &medInscForn, &medTipoOper, &dbeQuant, &DtPrimVen, &nedVrTotal, &medCdRedu,
           &nedVrTotAjust, &dbeCdTpAjuste, &depDtContrato, &cbbAmortiza, &medTipoConta, &edtSerie,
           &medDocumento, &medTipoGarantia, &nedVRTXJUROSEMP, &dbeTpBaixa,
           // lookups
           &btpFilial, &btpFornecedor, &btpTipoOper, &sbtCdRedu, &btpTpAjuste, &btnTipoConta,
           &btpSerie, &btnTipoGarantia, &btnTpBaixa,
           // group
           &grbAjBol})
    c->setEnabled(on);

  const toolkit::Color colour = on ? toolkit::kRequiredFieldColor : toolkit::Color::ButtonFace;
  for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
           &medFilial, &medCdRedu, &medInscForn, &medTipoOper, &dbeQuant, &DtPrimVen, &nedVrTotal,
           &depDtContrato, &medTipoConta, &edtSerie, &medDocumento})
    c->setColor(colour);

  if (!on) {
    for (const char* f : {"VRATUAPAG", "DTATUAVENPAG", "VRAJUSTE", "DSCONTAPAG"})
      if (toolkit::Column* col = dbgContas.columnByField(f)) col->setReadOnly(true);
  }
}

// --- commands ------------------------------------------------------------------------------

void TfrmEmprestimo::showPage(toolkit::TabSheet& page) {
  pgcPadrao.setActivePage(page);
  mnuFolhaDados.setChecked(&page == &tshFolhaDados);
  mnuFormulario.setChecked(&page == &tshFormulario);
  mnuCredito.setChecked(&page == &tshCredito);
}

void TfrmEmprestimo::sbtIncluirClick() {
  EsperaLista();
  const wire::Date dataProc = framework::Quivora::DataProc(framework::Quivora::FiliProc());
  Verifica_Acesso_Sistema(dataProc);
  Verifica_Status("A", "Incluir");
  MostraStatus({});
  antesDaInclusao_ = posicaoAtual();
  cdsEmpLeasing.insert();
  vrJurosAux = 0;
  Controla_Abas(true);
  Controla_Botoes(true);
  showPage(tshFormulario);
  Habilita(true);
  pgcDadosEmp.setActivePage(tshDadosEmpLeasing);
  medFilial.setFocus();
  medInscForn.clear();
  DtPrimVen.setText(dataProc.br());
  depDtContrato.setText(dataProc.br());
  tshCredito.setEnabled(true);
  mnuCredito.enableOr(true, {});
  HabilitaCreditoDebito();
  // The adjustment type opens only once an interest total or rate is given.
  lblTpAjuste.setEnabled(false);
  dbeCdTpAjuste.setEnabled(false);
  btpTpAjuste.setEnabled(false);
  dbeCdTpAjuste.clear();
}

void TfrmEmprestimo::sbtAlterarClick() {
  EsperaLista();
  Verifica_Acesso_Sistema(framework::Quivora::DataProc(framework::Quivora::FiliProc()));
  MostraStatus({});
  if (!cdsCredito.active()) cdsCredito.createDataSet();
  const Page page = activePage();
  const Tab tab = activeTab();
  if (page == Page::Credit) {
    cdsCredito.edit();
  } else if (page == Page::List || tab == Tab::Header) {
    cdsEmpLeasing.edit();
    pgcDadosEmp.setActivePage(tshDadosEmpLeasing);
    Controla_Abas(true);
    Controla_Botoes(true);
    Habilita(false);
  } else if (tab == Tab::Installments) {
    // The re-scheduling opens on the last installment; its pre-save check must not refuse
    // this opening post.
    toolkit::DetachGuard<toolkit::RecordSet&> guard(cdsParcelas.BeforePost);
    cdsParcelas.last();
    cdsParcelas.edit();
    cdsParcelas.post();
  }
}

void TfrmEmprestimo::sbtCancelarClick() {
  if (editing(cdsParcelas)) {
    // Only the row in edit is abandoned: the re-scheduling stays open, with the panel closed,
    // until it is confirmed or cancelled as a whole, which reloads the account.
    cdsParcelas.cancel();
    return;
  }
  if (!PerguntaCancelar()) return;

  // A new contract abandoned goes back to the contract shown before it was started.
  const Posicao onde =
      cdsEmpLeasing.state() == DataSetState::Insert ? antesDaInclusao_ : posicaoAtual();
  for (toolkit::RecordSet* s : {&cdsContasFormulario, &cdsCredito, &cdsDebito, &cdsEmpLeasing})
    if (editing(*s)) s->cancel();
  Controla_Abas(true);
  Controla_Botoes(true);

  if (activePage() == Page::DataEntry && activeTab() == Tab::Installments) {
    getContasParcelas();
  } else {
    RelerLista(onde);
    if (!cdsEmpLeasing.active() || cdsEmpLeasing.isEmpty()) showPage(tshFolhaDados);
  }

  SetChildEnabled(panFiltro, true);
  Habilita(false);
  Controla_Abas(true);
  Controla_Botoes(true);
  boAltDescDeb = false;
  boAltDescCred = false;
  medInscForn.setEditMask("");
}

void TfrmEmprestimo::mnuCreditoClick() {
  showPage(tshCredito);
  pgcPadraoChange();
}

void TfrmEmprestimo::pgcPadraoChange() {
  TfrmPadrao::pgcPadraoChange();
  mnuCredito.setChecked(pgcPadrao.activePage() == &tshCredito);
  if (editing(cdsEmpLeasing)) return;
  if (pgcPadrao.activePage() == &tshFormulario) pgcDadosEmp.setActivePage(tshDadosEmpLeasing);
  cdsEmpLeasingAfterScroll();
}

// --- state changes of the data sources ------------------------------------------------------
//
// The company panel opens whenever the set in question is not being edited. A closed set
// counts as not edited: before the first company is chosen every set is closed, and the panel
// must be usable then.

void TfrmEmprestimo::dtsPadraoStateChange() {
  TfrmPadrao::dtsPadraoStateChange();
  Habilita(cdsEmpLeasing.state() == DataSetState::Insert);
  SetChildEnabled(panFiltro, !editing(cdsEmpLeasing));
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::dtsFiltroContasStateChange() {
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::dtsCreditoStateChange() {
  SetChildEnabled(panFiltro, !editing(cdsCredito));
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::dtsDebitoStateChange() {
  if (confirmEnabled()) return;
  SetChildEnabled(panFiltro, !editing(cdsDebito));
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::dtsParcelasStateChange() {
  if (!editing(cdsParcelas) || confirmEnabled()) return;
  Controla_Abas(true);
  Controla_Botoes(true);
  SetChildEnabled(panFiltro, false);
}

// --- company and header panels -------------------------------------------------------------

void TfrmEmprestimo::panFiltroEnter() {
  Controla_Botoes(false);
  Controla_Abas(false);
}

void TfrmEmprestimo::panFiltroExit() {
  Vd_CdEmpresa();
  {
    framework::Showavi::Guard busy;
    CriaFiltroLancContPagar(medCdEmpresa.text(), kEscondeFiltro);
  }
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::panInfoEmpExit() {
  if (cdsEmpLeasing.state() == DataSetState::Insert) Calc_Vencimentos();
}

}  // namespace pag16000
