/*
 * Runs the filter dialog that narrows the loan and leasing list, and fills the calling screen's
 * four record sets from the server's answer. The remembered criteria in filtro_ are written to the
 * controls by FormActivate, checked and queried by sbtConfirmaClick, and read back by
 * lembraCriterios once consulta has returned. Exibe does this with the window shown and Reexecuta
 * without it, so both share one path of checks and query. FormCreate has to run before either,
 * because it sets the starting criteria. A check that fails ends the event by an exception, so the
 * steps after it do not run.
 */
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"

#include "framework/consiste.hpp"
#include "framework/dialogs/dialogs.hpp"
#include "framework/remote/frame_stream.hpp"
#include "framework/showavi.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::Ajusta;
using framework::Consiste::EmptyString;
using framework::Consiste::MensErro;
using framework::Consiste::RoundDec;

// Goes to the server as the first argument of the query in consulta, so it must hold the right
// value before a confirmation or a silent re-run.
std::string stEmpresa;
// Owns the dialog, which keeps its remembered criteria from one showing to the next for as long as
// this pointer holds it.
std::unique_ptr<TfrmFiltroLancContPagar> frmFiltroLancContPagar;

namespace {

// Adds a child control to its parent and gives back a reference to it, so that a member can be
// bound in the constructor's initializer list. An empty caption is not set, which leaves the
// control with the one it was made with.
template <class T>
T& criaEm(toolkit::Control& pai, std::string nome, std::string_view legenda = {}) {
  T& c = pai.add<T>(std::move(nome));
  if (!legenda.empty()) c.setCaption(legenda);
  return c;
}

// Amount boxes are made here so that they share the decimals that nedValorKeyPress also hands to
// the key check. Changing the decimals in one place only would let the box and the key check
// disagree.
toolkit::NumberEdit& valor(toolkit::Control& pai, std::string nome) {
  auto& e = pai.add<toolkit::NumberEdit>(std::move(nome));
  e.setDecimals(TfrmFiltroLancContPagar::kDecimaisValor);
  return e;
}

// Clearing first means an empty date leaves the box blank instead of keeping the date of an
// earlier showing.
void mostraData(toolkit::DateEdit& e, wire::Date d) {
  e.clear();
  if (!d.empty()) e.setDate(d);
}

}  // namespace

// The controls are built in the order the class declares its members, not in the order of this
// list. A page or group must therefore be declared before the controls that are added to it, or
// they would be added to a parent that does not exist yet.
TfrmFiltroLancContPagar::TfrmFiltroLancContPagar(Relogio hoje)
    : TfrmFiltroPadrao("frmFiltroLancContPagar", "Filtro de Empréstimos/Leasing"),
      sbtLimpa(panBotoes.add<toolkit::SpeedButton>("sbtLimpa")),
      mnuFiltro(add<toolkit::MainMenu>("mnuFiltro")),
      mnuDesfazer(mnuFiltro.add<toolkit::MenuItem>("mnuDesfazer")),
      tshDocumento(criaEm<toolkit::TabSheet>(pgcPadrao, "tshDocumento", "Documento")),
      grbFornecedor(criaEm<toolkit::GroupBox>(tshDocumento, "grbFornecedor", "Fornecedor")),
      rbtTodosForn(criaEm<toolkit::RadioButton>(grbFornecedor, "rbtTodosForn", "Todos")),
      rbtListaForn(criaEm<toolkit::RadioButton>(grbFornecedor, "rbtListaForn", "Lista")),
      btnListForn(criaEm<toolkit::Button>(grbFornecedor, "btnListForn", "...")),
      grbNumero(criaEm<toolkit::GroupBox>(tshDocumento, "grbNumero", "Número")),
      lblNrDocuIni(criaEm<toolkit::Label>(grbNumero, "lblNrDocuIni", "de")),
      medNrDocuIni(grbNumero.add<toolkit::MaskEdit>("medNrDocuIni")),
      lblNrDocuFin(criaEm<toolkit::Label>(grbNumero, "lblNrDocuFin", "até")),
      medNrDocuFin(grbNumero.add<toolkit::MaskEdit>("medNrDocuFin")),
      grbEmissao(criaEm<toolkit::GroupBox>(tshDocumento, "grbEmissao", "Emissão")),
      depDtEmissaoIni(grbEmissao.add<toolkit::DateEdit>("depDtEmissaoIni")),
      depDtEmissaoFin(grbEmissao.add<toolkit::DateEdit>("depDtEmissaoFin")),
      grbEntrada(criaEm<toolkit::GroupBox>(tshDocumento, "grbEntrada", "Entrada")),
      depDtEntradaIni(grbEntrada.add<toolkit::DateEdit>("depDtEntradaIni")),
      depDtEntradaFin(grbEntrada.add<toolkit::DateEdit>("depDtEntradaFin")),
      grbFiliOrig(criaEm<toolkit::GroupBox>(tshDocumento, "grbFiliOrig", "Filial Origem")),
      rbtTodasFiliOrig(criaEm<toolkit::RadioButton>(grbFiliOrig, "rbtTodasFiliOrig", "Todas")),
      rbtListaFiliOrig(criaEm<toolkit::RadioButton>(grbFiliOrig, "rbtListaFiliOrig", "Lista")),
      btnFiliOrig(criaEm<toolkit::Button>(grbFiliOrig, "btnFiliOrig", "...")),
      grbFiliLanc(criaEm<toolkit::GroupBox>(tshDocumento, "grbFiliLanc", "Filial Lançamento")),
      rbtTodasFiliLanc(criaEm<toolkit::RadioButton>(grbFiliLanc, "rbtTodasFiliLanc", "Todas")),
      rbtListaFiliLanc(criaEm<toolkit::RadioButton>(grbFiliLanc, "rbtListaFiliLanc", "Lista")),
      btnFiliLanc(criaEm<toolkit::Button>(grbFiliLanc, "btnFiliLanc", "...")),
      grbVrDocumento(criaEm<toolkit::GroupBox>(tshDocumento, "grbVrDocumento", "Valor Documento")),
      nedVrDocuIni(valor(grbVrDocumento, "nedVrDocuIni")),
      nedVrDocuFin(valor(grbVrDocumento, "nedVrDocuFin")),
      rgpTipo(criaEm<toolkit::RadioGroup>(tshDocumento, "rgpTipo", "Tipo")),
      tshDadosRecber(criaEm<toolkit::TabSheet>(pgcPadrao, "tshDadosRecber", "Empréstimo/Leasing")),
      grbTipoConta(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbTipoConta", "Tipo de Conta")),
      rbtTodosTipoCont(criaEm<toolkit::RadioButton>(grbTipoConta, "rbtTodosTipoCont", "Todos")),
      rbtTipoContLista(criaEm<toolkit::RadioButton>(grbTipoConta, "rbtTipoContLista", "Lista")),
      btnTpConta(criaEm<toolkit::Button>(grbTipoConta, "btnTpConta", "...")),
      grbVencimento(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbVencimento", "Vencimento")),
      depVencIni(grbVencimento.add<toolkit::DateEdit>("depVencIni")),
      depVencFin(grbVencimento.add<toolkit::DateEdit>("depVencFin")),
      grbVrParcela(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbVrParcela", "Valor Parcela")),
      nedVrOriginalIni(valor(grbVrParcela, "nedVrOriginalIni")),
      nedVrOriginalFin(valor(grbVrParcela, "nedVrOriginalFin")),
      grbVrLiquido(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbVrLiquido", "Valor Líquido")),
      nedVrLiquidoIni(valor(grbVrLiquido, "nedVrLiquidoIni")),
      nedVrLiquidoFin(valor(grbVrLiquido, "nedVrLiquidoFin")),
      grbStatus(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbStatus", "Status")),
      cbbStatus(grbStatus.add<toolkit::ComboBox>("cbbStatus")),
      grbSituacao(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbSituacao", "Situação")),
      chbAVencer(criaEm<toolkit::CheckBox>(grbSituacao, "chbAVencer", "A Vencer")),
      chbVencidas(criaEm<toolkit::CheckBox>(grbSituacao, "chbVencidas", "Vencidas")),
      grbDtContrato(criaEm<toolkit::GroupBox>(tshDadosRecber, "grbDtContrato", "Data Contrato")),
      depContratoIni(grbDtContrato.add<toolkit::DateEdit>("depContratoIni")),
      depContratoFin(grbDtContrato.add<toolkit::DateEdit>("depContratoFin")),
      grbVrEmprestimo(
          criaEm<toolkit::GroupBox>(tshDadosRecber, "grbVrEmprestimo", "Valor Empréstimo")),
      nedVrEmprIni(valor(grbVrEmprestimo, "nedVrEmprIni")),
      nedVrEmprFin(valor(grbVrEmprestimo, "nedVrEmprFin")),
      hoje_(std::move(hoje)) {
  // Shown only as a modal dialog; a silent re-run never shows it.
  setVisible(false);
  sbtLimpa.setHint("Desfazer");
  mnuDesfazer.setCaption("&Desfazer");
  mnuDesfazer.setShortcut("Ctrl+D");
  // The item is not shown; its shortcut works through the form's key preview.
  mnuDesfazer.setVisible(false);
  // Lets the form see a key before the focused control does, which the Ctrl+D handler in
  // ligaEventos relies on.
  setKeyPreview(true);

  // These first states are set before ligaEventos connects the click handlers, so the pick buttons
  // have to be disabled by hand here. The dialog starts with the four groups on "all", where there
  // is nothing to pick.
  rbtTodosForn.setChecked(true);
  rbtTodasFiliOrig.setChecked(true);
  rbtTodasFiliLanc.setChecked(true);
  rbtTodosTipoCont.setChecked(true);
  btnListForn.setEnabled(false);
  btnFiliOrig.setEnabled(false);
  btnFiliLanc.setEnabled(false);
  btnTpConta.setEnabled(false);

  rgpTipo.setItems({"Real", "Previsto", "Ambos"});
  rgpTipo.setColumns(3);
  // The position in the list is what the query sends, as text: "0" for Real, "1" for Previsto and
  // "2" for Ambos. Changing the order of the items changes what is asked of the server.
  rgpTipo.setItemIndex(0);
  // The order matters here too. Position 0, Baixada, is tested by cbbStatusClick, position 3,
  // Todas, is the default used again by sbtLimpaClick, and the position itself is sent to the
  // server as text.
  cbbStatus.setItems({"Baixada", "Em Aberto", "Planejada", "Todas"});
  cbbStatus.setItemIndex(3);
  // A starting length only. FormCreate sets both boxes again, with the length from the general
  // parameters when there is a usable one.
  medNrDocuIni.setMaxLength(kTamanhoDocumentoPadrao);
  medNrDocuFin.setMaxLength(kTamanhoDocumentoPadrao);

  dtsFornecedor.setDataSet(&qryFornecedor);
  dtsFilial.setDataSet(&qryFilial);
  dtsTipoCtPagar.setDataSet(&qryTipoCtPagar);
  pgcPadrao.setActivePage(tshDadosRecber);

  montaMensagens();
  ligaEventos();
}

TfrmFiltroLancContPagar::~TfrmFiltroLancContPagar() = default;

// Puts the dialog's texts under the keys that the checks and the list picks pass to msgPadrao.Msg.
// A key written here must match the one in the check letter for letter, since both are plain
// strings that the compiler does not compare.
void TfrmFiltroLancContPagar::montaMensagens() {
  // The first four entries are titles for the pick windows, the next three are shown when a lookup
  // brings no rows, and the rest are refusals by the checks. Origin and entry branches have
  // separate keys although their title is the same.
  static const std::pair<const char*, const char*> kTextos[] = {
      {"Fornecedor", "Fornecedor"},
      {"Filial_origem", "Filial"},
      {"Filial_lanc", "Filial"},
      {"Tipo_Conta", "Tipo de Conta"},
      {"Fornec_Cad", "Não há fornecedor cadastrado."},
      {"Fili_Cad", "Não há filial cadastrada."},
      {"TipoCt_Cad", "Não há tipo de conta a pagar cadastrado."},
      {"NrNotaFisc_menor", "Número inicial deve ser menor ou igual ao número final."},
      {"NrNotaFiscIni_inf", "Número inicial deve ser informado."},
      {"DtEmissaoIni_inf", "Data de emissão inicial deve ser informada."},
      {"DtEmissaoIni_menor",
       "Data de emissão inicial deve ser menor ou igual a data de emissão final."},
      {"DtEmissaoFin_inf", "Data de emissão final deve ser informada."},
      {"DtEntradaIni_inf", "Data de entrada inicial deve ser informada."},
      {"DtEntradaIni_menor",
       "Data de entrada inicial deve ser menor ou igual a data de entrada final."},
      {"DtEntradaFin_inf", "Data de entrada final deve ser informada."},
      {"VrDocuIni_menor",
       "Valor documento inicial deve ser menor ou igual ao valor documento final."},
      {"VencIni_inf", "Data de vencimento inicial deve ser informada."},
      {"VencIni_menor",
       "Data de vencimento inicial deve ser menor ou igual a data de vencimento final."},
      {"VencFin_inf", "Data de vencimento final deve ser informada."},
      {"VrOrigIni_menor",
       "Valor original inicial deve ser menor ou igual ao valor original final."},
      {"VrLiquIni_menor", "Valor líquido inicial deve ser menor ou igual ao valor líquido final."},
      {"Forn_inf", "Fornecedor deve ser informado."},
      {"FiliOrig_inf", "Filial origem deve ser informada."},
      {"FiliLanc_inf", "Filial lançamento deve ser informada."},
      {"TipoConta_inf", "Tipo de conta deve ser informada."},
      {"VrEmprIni_menor", "Valor do empréstimo inicial deve ser menor ou igual ao valor final."},
      {"DtContratoIni_inf", "Data de Contrato inicial deve ser informada."},
      {"DtContratoFin_inf", "Data de Contrato final deve ser informada."},
      {"DtContratoIni_menor", "Data de Contrato inicial deve ser menor ou igual a final."},
  };
  for (const auto& [chave, texto] : kTextos) msgPadrao.Add(chave, texto);
}

// Connects the controls to the methods of this form. The handlers hold a plain pointer to the form
// and sit in controls that belong to it. The two contract dates get no exit handler, so they are
// checked only when the filter is confirmed.
void TfrmFiltroLancContPagar::ligaEventos() {
  using toolkit::Control;
  OnActivate = [this](toolkit::Form&) {
    // Exibe has already filled the controls when the window comes up, and the flag keeps this from
    // filling them again. Without it, an activation while the operator is typing would put the
    // remembered criteria back over the new ones.
    if (!preenchido_) FormActivate();
  };
  OnKeyDown = [this](Control&, toolkit::Key& key, toolkit::ShiftState shift) {
    if (key == 'D' && shift == toolkit::kCtrl) {
      // Clearing the key marks it as handled, so the focused control does not act on it as well.
      key = 0;
      mnuDesfazerClick();
    }
  };
  mnuDesfazer.OnClick = [this](Control&) { mnuDesfazerClick(); };
  sbtLimpa.OnClick = [this](Control&) { sbtLimpaClick(); };

  // Both radios of a group share one handler. It reads the state of the "list" radio, so it gives
  // the right result whichever of the two was clicked.
  rbtTodosForn.OnClick = [this](Control&) { rbtListaFornClick(); };
  rbtListaForn.OnClick = [this](Control&) { rbtListaFornClick(); };
  rbtTodasFiliOrig.OnClick = [this](Control&) { rbtListaFiliOrigClick(); };
  rbtListaFiliOrig.OnClick = [this](Control&) { rbtListaFiliOrigClick(); };
  rbtTodasFiliLanc.OnClick = [this](Control&) { rbtListaFiliLancClick(); };
  rbtListaFiliLanc.OnClick = [this](Control&) { rbtListaFiliLancClick(); };
  rbtTodosTipoCont.OnClick = [this](Control&) { rbtTipoContListaClick(); };
  rbtTipoContLista.OnClick = [this](Control&) { rbtTipoContListaClick(); };
  btnListForn.OnClick = [this](Control&) { btnListFornClick(); };
  btnFiliOrig.OnClick = [this](Control&) { btnFiliOrigClick(); };
  btnFiliLanc.OnClick = [this](Control&) { btnFiliLancClick(); };
  btnTpConta.OnClick = [this](Control&) { btnTpContaClick(); };

  medNrDocuIni.OnExit = [this](Control&) { medNrDocuIniExit(); };
  medNrDocuFin.OnExit = [this](Control&) { medNrDocuFinExit(); };
  depDtEmissaoIni.OnExit = [this](Control&) { depDtEmissaoIniExit(); };
  depDtEmissaoFin.OnExit = [this](Control&) { depDtEmissaoFinExit(); };
  depDtEntradaIni.OnExit = [this](Control&) { depDtEntradaIniExit(); };
  depDtEntradaFin.OnExit = [this](Control&) { depDtEntradaFinExit(); };
  depVencIni.OnExit = [this](Control&) { depVencIniExit(); };
  depVencFin.OnExit = [this](Control&) { depVencFinExit(); };

  for (toolkit::NumberEdit* e :
       {&nedVrDocuIni, &nedVrDocuFin, &nedVrOriginalIni, &nedVrOriginalFin, &nedVrLiquidoIni,
        &nedVrLiquidoFin, &nedVrEmprIni, &nedVrEmprFin}) {
    // The pointer is captured by value, which ties each handler to its own box. A reference to the
    // loop variable would be dangling by the time a key is pressed.
    e->OnKeyPress = [this, e](Control&, toolkit::KeyChar& key) { nedValorKeyPress(*e, key); };
  }
  cbbStatus.OnClick = [this](Control&) { cbbStatusClick(); };

  // The display hook is put on the field at each opening of the query. The field is looked up in a
  // way that allows it to be absent, and then nothing is hooked.
  qryFornecedor.AfterOpen = [this](toolkit::RecordSet& s) {
    if (toolkit::Field* f = s.findField("NRINSJURFORN"))
      f->OnGetText = [this](toolkit::Field& field, std::string& text, bool) {
        qryFornecedorNRINSJURFORNGetText(field, text);
      };
  };
}

// --- form events ---------------------------------------------------------------------------

void TfrmFiltroLancContPagar::FormCreate() {
  TfrmFiltroPadrao::FormCreate();
  // The default stands when the parameter set is not connected, is closed or has no rows, or when
  // the field is missing or null.
  int tamanho = kTamanhoDocumentoPadrao;
  if (cdsGeralPag && cdsGeralPag->active() && !cdsGeralPag->isEmpty()) {
    const toolkit::Field* f = cdsGeralPag->findField("NRTAMNUMNFUTDFE");
    // A length of zero or less would leave the numbers unlimited and unfilled: the default
    // applies then, as for the contract screen's own document number.
    if (f && !f->isNull() && f->asInteger() > 0) tamanho = static_cast<int>(f->asInteger());
  }
  // This length is used again later: the exit handlers and the number checks pass maxLength() to
  // Ajusta, so both ends of the range are adjusted to the same size.
  medNrDocuIni.setMaxLength(tamanho);
  medNrDocuFin.setMaxLength(tamanho);

  // The remembered criteria start from their defaults, with the contract range set to the current
  // day. The clock is read once for both ends, so the range cannot straddle midnight. A first
  // confirmation with nothing changed thus asks for contracts of today only.
  filtro_ = TFILTRO{};
  filtro_.dtContratoIni = filtro_.dtContratoFin = hoje_();
}

// Writes the remembered criteria to the controls, the reverse of lembraCriterios. A criterion
// added to one has to be added to the other, or it would be lost between two showings. Edits that
// were not confirmed are overwritten.
void TfrmFiltroLancContPagar::FormActivate() {
  const TFILTRO& f = filtro_;
  rbtTodosForn.setChecked(f.Fornecedor.boTodos);
  rbtListaForn.setChecked(!f.Fornecedor.boTodos);
  rbtTodasFiliOrig.setChecked(f.FiliOrig.boTodas);
  rbtListaFiliOrig.setChecked(!f.FiliOrig.boTodas);
  rbtTodasFiliLanc.setChecked(f.FiliLanc.boTodas);
  rbtListaFiliLanc.setChecked(!f.FiliLanc.boTodas);
  rbtTodosTipoCont.setChecked(f.TipoConta.boTodos);
  rbtTipoContLista.setChecked(!f.TipoConta.boTodos);
  // The pick buttons follow the radios. This is done apart from the click handlers, which would
  // also empty the lists.
  sincronizaBotoesLista();
  // The lists are copied after the radios are set. A click handler of a radio empties its list, so
  // the other order would depend on no click being raised.
  stFornecedor_ = f.Fornecedor.stLista;
  stFiliOrig_ = f.FiliOrig.stLista;
  stFiliLanc_ = f.FiliLanc.stLista;
  stTpConta_ = f.TipoConta.stLista;

  medNrDocuIni.setText(f.Documento.stNrDocuIni);
  medNrDocuFin.setText(f.Documento.stNrDocuFin);
  nedVrDocuIni.setValue(f.vrDocuIni);
  nedVrDocuFin.setValue(f.vrDocuFin);
  nedVrOriginalIni.setValue(f.vrOriginalIni);
  nedVrOriginalFin.setValue(f.vrOriginalFin);
  nedVrLiquidoIni.setValue(f.vrLiquidoIni);
  nedVrLiquidoFin.setValue(f.vrLiquidoFin);
  nedVrEmprIni.setValue(f.vrEmprIni);
  nedVrEmprFin.setValue(f.vrEmprFin);
  rgpTipo.setItemIndex(f.inTipo);
  cbbStatus.setItemIndex(f.inStatus);

  mostraData(depDtEmissaoIni, f.Documento.dtEmissaoIni);
  mostraData(depDtEmissaoFin, f.Documento.dtEmissaoFin);
  mostraData(depDtEntradaIni, f.Documento.dtEntradaIni);
  mostraData(depDtEntradaFin, f.Documento.dtEntradaFin);
  mostraData(depVencIni, f.dtVencIni);
  mostraData(depVencFin, f.dtVencFin);
  mostraData(depContratoIni, f.dtContratoIni);
  mostraData(depContratoFin, f.dtContratoFin);

  pgcPadrao.setActivePage(tshDadosRecber);
  preenchido_ = true;
}

void TfrmFiltroLancContPagar::FormClose(toolkit::CloseAction& action) {
  TfrmFiltroPadrao::FormClose(action);
  // The lookups are closed with the window, so the next pick opens them again and does not show
  // rows read during an earlier showing.
  fechaConsultas();
  preenchido_ = false;
}

void TfrmFiltroLancContPagar::fechaConsultas() {
  qryFornecedor.Close();
  qryFilial.Close();
  qryTipoCtPagar.Close();
}

// --- entry -----------------------------------------------------------------------------------

void TfrmFiltroLancContPagar::Executa(std::string_view modo) {
  // Chooses between showing the dialog and repeating the last query without it. Any other mode
  // does nothing.
  if (modo == kBotaoFiltro)
    Exibe();
  else if (modo == kEscondeFiltro)
    Reexecuta();
}

int TfrmFiltroLancContPagar::Exibe() {
  // Filled here rather than left to the window's activation, so that every showing starts
  // from the remembered criteria whatever the view does.
  FormActivate();
  // The destructor runs on a normal return and also when ShowModal ends by an exception. Either
  // way the controls are marked as unfilled and the lookups are closed.
  struct Fim {
    TfrmFiltroLancContPagar& d;
    ~Fim() {
      d.preenchido_ = false;
      d.fechaConsultas();
    }
  } fim{*this};
  return ShowModal();
}

// Repeats the query with the remembered criteria by filling the hidden controls and confirming
// them. The same checks run as for the operator, so a refusal leaves by exception here too, and
// the guard still resets the flag. No lookup is opened on this path, so there is none to close.
void TfrmFiltroLancContPagar::Reexecuta() {
  FormActivate();
  struct Fim {
    bool& preenchido;
    ~Fim() { preenchido = false; }
  } fim{preenchido_};
  sbtConfirmaClick();
}

// --- "all" or "list" -------------------------------------------------------------------------

void TfrmFiltroLancContPagar::sincronizaBotoesLista() {
  // Changes only the buttons and leaves the picked lists as they are. It serves the callers that
  // set several radios at once: FormActivate, sbtLimpaClick and btfLoadOpcClick.
  btnListForn.setEnabled(rbtListaForn.checked());
  btnFiliOrig.setEnabled(rbtListaFiliOrig.checked());
  btnFiliLanc.setEnabled(rbtListaFiliLanc.checked());
  btnTpConta.setEnabled(rbtTipoContLista.checked());
}

void TfrmFiltroLancContPagar::rbtListaFornClick() {
  btnListForn.setEnabled(rbtListaForn.checked());
  // Either choice starts from an empty list. After a click on "list" the supplier group is
  // therefore refused by Vd_Fornecedor until something is picked, and after a click on "all" no
  // old pick is sent to the server.
  stFornecedor_.clear();
}

void TfrmFiltroLancContPagar::rbtListaFiliOrigClick() {
  btnFiliOrig.setEnabled(rbtListaFiliOrig.checked());
  // Clears the origin branches only; the entry branches have their own list and keep their picks.
  stFiliOrig_.clear();
}

void TfrmFiltroLancContPagar::rbtListaFiliLancClick() {
  btnFiliLanc.setEnabled(rbtListaFiliLanc.checked());
  stFiliLanc_.clear();
}

void TfrmFiltroLancContPagar::rbtTipoContListaClick() {
  btnTpConta.setEnabled(rbtTipoContLista.checked());
  stTpConta_.clear();
}

// --- list picks ------------------------------------------------------------------------------

void TfrmFiltroLancContPagar::escolheLista(framework::TQuery& qry, toolkit::DataSource& dts,
                                           toolkit::TabSheet& aba, toolkit::RadioButton& todos,
                                           toolkit::RadioButton& lista, toolkit::Button& botao,
                                           std::string_view chaveVazia, std::string_view campo,
                                           std::string_view chaveTitulo,
                                           const framework::Colunas& colunas,
                                           std::string& listaAtual) {
  // The shared steps behind the four pick buttons: open the lookup, go back to "all" if it has no
  // rows, otherwise let the operator pick. The current list is handed to the pick window together
  // with the key field whose values it holds.
  qry.Open();
  if (qry.isEmpty()) {
    // Nothing to pick from: the group goes back to "all", as its radio would put it.
    todos.setChecked(true);
    lista.setChecked(false);
    botao.setEnabled(false);
    listaAtual.clear();
    // This has to come last in the branch, because recusa does not return. For the same reason the
    // pick window below is not opened for an empty lookup.
    recusa(aba, todos, chaveVazia);
  }
  framework::Pesqlista::PesquisaLista(dts, campo, msgPadrao.Msg(chaveTitulo), false, listaAtual,
                                      colunas);
}

void TfrmFiltroLancContPagar::btnListFornClick() {
  static const framework::Colunas kColunas = {{"NRINSJURFORN", "Inscrição Jurídica", 18},
                                              {"NMRAZSOCFORN", "Razão Social", 40},
                                              {"NMFANTFORN", "Nome Fantasia", 40}};
  escolheLista(qryFornecedor, dtsFornecedor, tshDocumento, rbtTodosForn, rbtListaForn, btnListForn,
               "Fornec_Cad", "CDFORNECED", "Fornecedor", kColunas, stFornecedor_);
}

void TfrmFiltroLancContPagar::btnFiliOrigClick() {
  static const framework::Colunas kColunas = {{"CDFILIAL", "Filial", 4}, {"NMFILIAL", "Nome", 30}};
  // The same branch query serves this button and btnFiliLancClick. What differs is the string that
  // takes the picks, the radios that are reset and the title.
  escolheLista(qryFilial, dtsFilial, tshDocumento, rbtTodasFiliOrig, rbtListaFiliOrig, btnFiliOrig,
               "Fili_Cad", "CDFILIAL", "Filial_origem", kColunas, stFiliOrig_);
}

void TfrmFiltroLancContPagar::btnFiliLancClick() {
  static const framework::Colunas kColunas = {{"CDFILIAL", "Filial", 4}, {"NMFILIAL", "Nome", 30}};
  escolheLista(qryFilial, dtsFilial, tshDocumento, rbtTodasFiliLanc, rbtListaFiliLanc, btnFiliLanc,
               "Fili_Cad", "CDFILIAL", "Filial_lanc", kColunas, stFiliLanc_);
}

void TfrmFiltroLancContPagar::btnTpContaClick() {
  static const framework::Colunas kColunas = {{"CDTPCTPAGAR", "Código", 6},
                                              {"DSTPCTPAGAR", "Descrição", 40}};
  escolheLista(qryTipoCtPagar, dtsTipoCtPagar, tshDadosRecber, rbtTodosTipoCont, rbtTipoContLista,
               btnTpConta, "TipoCt_Cad", "CDTPCTPAGAR", "Tipo_Conta", kColunas, stTpConta_);
}

void TfrmFiltroLancContPagar::qryFornecedorNRINSJURFORNGetText(toolkit::Field& field,
                                                               std::string& text) {
  // The type in the same row decides the mask, since suppliers of different types have
  // registrations of different layouts. When there is no mask for the type, the number is shown as
  // it is stored. Only the displayed text changes, not the field.
  std::string tipo = field.dataSet().fieldByName("IDTPIJURFORN").asString();
  std::string mascara = framework::Consiste::PictPess(tipo);
  std::string numero = field.asString();
  text = mascara.empty() ? numero : toolkit::formatMaskText(mascara, numero);
}

// --- inputs ----------------------------------------------------------------------------------

void TfrmFiltroLancContPagar::medNrDocuIniExit() {
  medNrDocuIni.setText(Ajusta(medNrDocuIni.text(), medNrDocuIni.maxLength()));
  // A start typed alone becomes a range of one number: the adjusted start is copied to the end. An
  // end that was already typed is kept.
  if (EmptyString(medNrDocuFin.text())) medNrDocuFin.setText(medNrDocuIni.text());
}

void TfrmFiltroLancContPagar::medNrDocuFinExit() {
  medNrDocuFin.setText(Ajusta(medNrDocuFin.text(), medNrDocuFin.maxLength()));
}

void TfrmFiltroLancContPagar::depDtEmissaoIniExit() {
  // The exit handlers pass false, which checks only that the text is a date. Comparing the two
  // ends must wait for the confirmation, as the operator may not have reached the other box yet.
  Vd_DtEmissaoIni(false);
}
void TfrmFiltroLancContPagar::depDtEmissaoFinExit() {
  Vd_DtEmissaoFin(false);
}
void TfrmFiltroLancContPagar::depDtEntradaIniExit() {
  Vd_DtEntradaIni(false);
}
void TfrmFiltroLancContPagar::depDtEntradaFinExit() {
  Vd_DtEntradaFin(false);
}
void TfrmFiltroLancContPagar::depVencIniExit() {
  Vd_DtVencIni(false);
}
void TfrmFiltroLancContPagar::depVencFinExit() {
  Vd_DtVencFin(false);
}

void TfrmFiltroLancContPagar::nedValorKeyPress(toolkit::NumberEdit& edit, toolkit::KeyChar& key) {
  // Ranges of amounts never go below zero.
  if (key == U'-') {
    // A zeroed key is dropped, so the minus sign never gets into the text.
    key = 0;
    return;
  }
  framework::Consiste::MaxNumber(edit.text(), kDigitosValor, kDecimaisValor, key, edit.selStart(),
                                 edit.selLength());
}

void TfrmFiltroLancContPagar::cbbStatusClick() {
  // Settled accounts are neither due nor overdue.
  bool situacao = cbbStatus.itemIndex() != 0;
  grbSituacao.setEnabled(situacao);
  chbAVencer.setEnabled(situacao);
  chbVencidas.setEnabled(situacao);
}

// Puts the controls back to the starting criteria, not to the remembered ones. filtro_ is left
// alone, so closing the dialog without confirming still brings back the last confirmed criteria.
void TfrmFiltroLancContPagar::sbtLimpaClick() {
  rbtTodosForn.setChecked(true);
  rbtTodasFiliOrig.setChecked(true);
  rbtTodasFiliLanc.setChecked(true);
  rbtTodosTipoCont.setChecked(true);
  sincronizaBotoesLista();
  stFornecedor_.clear();
  stFiliOrig_.clear();
  stFiliLanc_.clear();
  stTpConta_.clear();
  medNrDocuIni.clear();
  medNrDocuFin.clear();
  // The two contract dates are left out of this loop because their default is the current day, set
  // at the end, and not blank.
  for (toolkit::DateEdit* e : {&depDtEmissaoIni, &depDtEmissaoFin, &depDtEntradaIni,
                               &depDtEntradaFin, &depVencIni, &depVencFin})
    e->clear();
  for (toolkit::NumberEdit* e : {&nedVrDocuIni, &nedVrDocuFin, &nedVrOriginalIni, &nedVrOriginalFin,
                                 &nedVrLiquidoIni, &nedVrLiquidoFin, &nedVrEmprIni, &nedVrEmprFin})
    e->setValue(0);
  rgpTipo.setItemIndex(0);
  cbbStatus.setItemIndex(3);
  chbAVencer.setChecked(false);
  chbVencidas.setChecked(false);
  depContratoIni.setDate(hoje_());
  depContratoFin.setDate(hoje_());
}

void TfrmFiltroLancContPagar::mnuDesfazerClick() {
  sbtLimpaClick();
}

// --- saved option sets -------------------------------------------------------------------------

void TfrmFiltroLancContPagar::btfSaveOpcClick() {
  // The picked lists live in strings and not in controls, so they are added to the option set by
  // hand. This comes before the base handler so that they are already in the set when it does its
  // work.
  Opcoes().Set("stFornecedor", stFornecedor_);
  Opcoes().Set("stFiliOrig", stFiliOrig_);
  Opcoes().Set("stFiliLanc", stFiliLanc_);
  Opcoes().Set("stTpConta", stTpConta_);
  TfrmFiltroPadrao::btfSaveOpcClick();
}

void TfrmFiltroLancContPagar::btfLoadOpcClick() {
  // The reverse order of saving: the base handler runs first, and only then are the lists read
  // from the option set.
  TfrmFiltroPadrao::btfLoadOpcClick();
  stFornecedor_ = Opcoes().Get("stFornecedor");
  stFiliOrig_ = Opcoes().Get("stFiliOrig");
  stFiliLanc_ = Opcoes().Get("stFiliLanc");
  stTpConta_ = Opcoes().Get("stTpConta");
  // The radios were set without their clicks.
  sincronizaBotoesLista();
}

// --- validations -------------------------------------------------------------------------------

void TfrmFiltroLancContPagar::recusa(toolkit::TabSheet& aba, toolkit::Control& foco,
                                     std::string_view chave) {
  // The page is brought up before the focus is moved, so that the control to be corrected is
  // visible when the message appears.
  pgcPadrao.setActivePage(aba);
  foco.setFocus();
  MensErro(msgPadrao.Msg(chave), true);
  toolkit::Abort();  // not reached: MensErro with the flag ends the event
}

// Turns a date box's own error into the dialog's message, with the page and the box brought up
// first. A valid text returns without touching the page or the focus.
void TfrmFiltroLancContPagar::validaData(toolkit::DateEdit& edit, toolkit::TabSheet& aba) {
  try {
    edit.validate();
  } catch (const toolkit::ControlError& e) {
    pgcPadrao.setActivePage(aba);
    // On a check at exit the box may still have the focus, and then it is not asked for again.
    if (!edit.focused()) edit.setFocus();
    MensErro(e.what(), true);
  }
}

void TfrmFiltroLancContPagar::faixaDatas(toolkit::DateEdit& ini, toolkit::DateEdit& fin,
                                         toolkit::TabSheet& aba, std::string_view chaveIniInf,
                                         std::string_view chaveIniMenor) {
  // Covers the cases that the start date answers for. An end without a start is refused, and so is
  // an end before the start, while equal dates pass as a range of one day. A start without an end
  // passes here and is refused by the matching check of the end date.
  if (ini.empty() && !fin.empty()) recusa(aba, ini, chaveIniInf);
  if (!ini.empty() && !fin.empty() && fin.date() < ini.date()) recusa(aba, ini, chaveIniMenor);
}

void TfrmFiltroLancContPagar::faixaValores(toolkit::NumberEdit& ini, toolkit::NumberEdit& fin,
                                           toolkit::TabSheet& aba, std::string_view chave) {
  // A blank box counts as zero and is shown as such. A start of 100 with a blank end therefore
  // compares 0 with 100 and is refused, while two blanks give 0 and 0 and pass.
  if (EmptyString(ini.text())) ini.setText("0");
  if (EmptyString(fin.text())) fin.setText("0");
  // Both ends are rounded to cents before they are compared, so fractions below a cent do not
  // decide. With a start of 10.004 and an end of 10.00 both round to 10.00 and the range is
  // accepted.
  if (RoundDec(fin.value(), 2) < RoundDec(ini.value(), 2)) recusa(aba, ini, chave);
}

void TfrmFiltroLancContPagar::Vd_DtContrato() {
  validaData(depContratoIni, tshDadosRecber);
  validaData(depContratoFin, tshDadosRecber);
  if (depContratoIni.empty() && !depContratoFin.empty())
    recusa(tshDadosRecber, depContratoIni, "DtContratoIni_inf");
  if (depContratoFin.empty() && !depContratoIni.empty())
    recusa(tshDadosRecber, depContratoIni, "DtContratoFin_inf");
  // The two checks above have already refused a range with one end missing, so a start that is
  // filled means the end is filled too. Two blank dates pass and set no limit.
  if (!depContratoIni.empty() && depContratoFin.date() < depContratoIni.date())
    recusa(tshDadosRecber, depContratoIni, "DtContratoIni_menor");
}

void TfrmFiltroLancContPagar::Vd_TipoCont() {
  // Choosing "list" promises at least one pick. An empty list is refused here so that it does not
  // reach the server looking the same as "all", which also sends an empty string.
  if (rbtTipoContLista.checked() && stTpConta_.empty())
    recusa(tshDadosRecber, rbtTipoContLista, "TipoConta_inf");
}

void TfrmFiltroLancContPagar::Vd_VrOriginalIni() {
  faixaValores(nedVrOriginalIni, nedVrOriginalFin, tshDadosRecber, "VrOrigIni_menor");
}

void TfrmFiltroLancContPagar::Vd_VrLiquidoIni() {
  faixaValores(nedVrLiquidoIni, nedVrLiquidoFin, tshDadosRecber, "VrLiquIni_menor");
}

void TfrmFiltroLancContPagar::Vd_DtVencIni(bool full) {
  // The flag splits the check in two: false, on leaving the box, looks at the text alone, and
  // true, on confirming, compares it with the other end. The emission and entry dates work the
  // same way.
  if (!full) return validaData(depVencIni, tshDadosRecber);
  faixaDatas(depVencIni, depVencFin, tshDadosRecber, "VencIni_inf", "VencIni_menor");
}

void TfrmFiltroLancContPagar::Vd_DtVencFin(bool full) {
  if (!full) return validaData(depVencFin, tshDadosRecber);
  // Completes the range check of the start date, which lets a start without an end through. The
  // focus goes to the end date, the box that is blank.
  if (depVencFin.empty() && !depVencIni.empty()) recusa(tshDadosRecber, depVencFin, "VencFin_inf");
}

void TfrmFiltroLancContPagar::Vd_VrEmprestimo() {
  faixaValores(nedVrEmprIni, nedVrEmprFin, tshDadosRecber, "VrEmprIni_menor");
}

void TfrmFiltroLancContPagar::Vd_Fornecedor() {
  if (rbtListaForn.checked() && stFornecedor_.empty())
    recusa(tshDocumento, rbtListaForn, "Forn_inf");
}

void TfrmFiltroLancContPagar::Vd_NrDocuIni() {
  if (EmptyString(medNrDocuIni.text())) {
    // An end without a start is refused. With both blank there is no limit on the number, and
    // nothing is adjusted.
    if (!EmptyString(medNrDocuFin.text())) recusa(tshDocumento, medNrDocuIni, "NrNotaFiscIni_inf");
    return;
  }
  medNrDocuIni.setText(Ajusta(medNrDocuIni.text(), medNrDocuIni.maxLength()));
  // A missing end is no error here. Vd_NrDocuFin, which runs next, fills it from the start.
  if (EmptyString(medNrDocuFin.text())) return;
  medNrDocuFin.setText(Ajusta(medNrDocuFin.text(), medNrDocuFin.maxLength()));
  // The numbers are compared as text, character by character, so both must have been adjusted to
  // their length first. As plain text "9" would come after "10", whereas "09" comes before it.
  if (medNrDocuIni.text() > medNrDocuFin.text())
    recusa(tshDocumento, medNrDocuIni, "NrNotaFisc_menor");
}

void TfrmFiltroLancContPagar::Vd_NrDocuFin() {
  if (EmptyString(medNrDocuFin.text())) {
    // The start has just been adjusted by Vd_NrDocuIni, so the copy needs no adjusting. This order
    // of the two checks has to be kept.
    if (!EmptyString(medNrDocuIni.text())) medNrDocuFin.setText(medNrDocuIni.text());
    return;
  }
  medNrDocuFin.setText(Ajusta(medNrDocuFin.text(), medNrDocuFin.maxLength()));
}

void TfrmFiltroLancContPagar::Vd_DtEmissaoIni(bool full) {
  if (!full) return validaData(depDtEmissaoIni, tshDocumento);
  faixaDatas(depDtEmissaoIni, depDtEmissaoFin, tshDocumento, "DtEmissaoIni_inf",
             "DtEmissaoIni_menor");
}

void TfrmFiltroLancContPagar::Vd_DtEmissaoFin(bool full) {
  if (!full) return validaData(depDtEmissaoFin, tshDocumento);
  if (depDtEmissaoFin.empty() && !depDtEmissaoIni.empty())
    recusa(tshDocumento, depDtEmissaoFin, "DtEmissaoFin_inf");
}

void TfrmFiltroLancContPagar::Vd_DtEntradaIni(bool full) {
  if (!full) return validaData(depDtEntradaIni, tshDocumento);
  faixaDatas(depDtEntradaIni, depDtEntradaFin, tshDocumento, "DtEntradaIni_inf",
             "DtEntradaIni_menor");
}

void TfrmFiltroLancContPagar::Vd_DtEntradaFin(bool full) {
  if (!full) return validaData(depDtEntradaFin, tshDocumento);
  if (depDtEntradaFin.empty() && !depDtEntradaIni.empty())
    recusa(tshDocumento, depDtEntradaFin, "DtEntradaFin_inf");
}

void TfrmFiltroLancContPagar::Vd_FiliOrig() {
  if (rbtListaFiliOrig.checked() && stFiliOrig_.empty())
    recusa(tshDocumento, rbtListaFiliOrig, "FiliOrig_inf");
}

void TfrmFiltroLancContPagar::Vd_FiliLanc() {
  if (rbtListaFiliLanc.checked() && stFiliLanc_.empty())
    recusa(tshDocumento, rbtListaFiliLanc, "FiliLanc_inf");
}

void TfrmFiltroLancContPagar::Vd_VrDocuIni() {
  faixaValores(nedVrDocuIni, nedVrDocuFin, tshDocumento, "VrDocuIni_menor");
}

// --- confirmation ------------------------------------------------------------------------------

std::string TfrmFiltroLancContPagar::Situacao() const {
  bool aVencer = chbAVencer.checked(), vencidas = chbVencidas.checked();
  // Both boxes ticked and both clear mean the same thing, no restriction, and are sent as a single
  // space. Only one box ticked gives a letter: "A" for those still to fall due, "V" for the
  // overdue ones.
  if (aVencer == vencidas) return " ";
  return aVencer ? "A" : "V";
}

// The checks go through the loan page first and the document page second, and the first refusal
// ends the event. The operator thus corrects one field at a time, and the query is not sent with a
// range that failed.
void TfrmFiltroLancContPagar::sbtConfirmaClick() {
  Vd_DtContrato();
  Vd_TipoCont();
  Vd_VrOriginalIni();
  Vd_VrLiquidoIni();
  // The date texts are checked again because the exit handlers may not have run, as in a silent
  // re-run or a confirmation by keyboard. This has to come before the range checks, which read the
  // boxes as dates.
  depVencIni.validate();
  depVencFin.validate();
  Vd_DtVencIni(true);
  Vd_DtVencFin(true);
  Vd_VrEmprestimo();
  Vd_Fornecedor();
  Vd_NrDocuIni();
  Vd_NrDocuFin();
  depDtEmissaoIni.validate();
  depDtEmissaoFin.validate();
  Vd_DtEmissaoIni(true);
  Vd_DtEmissaoFin(true);
  depDtEntradaIni.validate();
  depDtEntradaFin.validate();
  Vd_DtEntradaIni(true);
  Vd_DtEntradaFin(true);
  Vd_FiliOrig();
  Vd_FiliLanc();
  Vd_VrDocuIni();

  consulta();
  // The criteria are remembered only after the query has returned. If it ends by an exception,
  // filtro_ keeps the earlier criteria, and the next showing or re-run uses those.
  lembraCriterios();
  TfrmFiltroPadrao::sbtConfirmaClick();
  preenchido_ = false;
}

// Sends the criteria and puts the answer into the four sets of the calling screen. It ends in one
// of three ways: the stream is still open and the rest lands later, the stream has ended with its
// rows already landed, or a plain reply came with the four packets in it.
void TfrmFiltroLancContPagar::consulta() {
  const FilterTarget& a = alvo_;
  // The connection and the four sets are required. The scroll callback and the holder of the
  // running stream are optional and are tested where they are used.
  if (!a.netEmprestimoLeas || !a.cdsEmpLeasing || !a.cdsCredito || !a.cdsDebito ||
      !a.cdsContasFormulario)
    MensErro("A tela de Empréstimos/Leasing não está aberta.", true);

  std::string situacao = Situacao();
  framework::Showavi::Guard ampulheta;
  namespace remote = framework::remote;
  // A list still coming in from an earlier query is dropped: nothing of it lands any more,
  // and the server stops reading it.
  if (a.carregando && *a.carregando) {
    (*a.carregando)->cancel();
    a.carregando->reset();
  }
  // The list lands as it comes: the first page (its contracts with their credits, debits and
  // accounts) is shown while the server still reads the rest, which follows without moving
  // the cursor.
  struct Carga {
    // The position in this array is the packet number in the answer: 0 contracts, 1 credits, 2
    // debits, 3 accounts. The head and row handlers index by it, so the order must match the
    // server's.
    toolkit::RecordSet* sets[4];
    std::function<void()> afterScroll;
    bool landed = false, shown = false;
    int pagina = 0;  // the contracts of the first page
  };
  // Held by shared pointer because the handlers go on using it after this method has returned. The
  // scroll callback is copied into it for the same reason.
  auto carga = std::make_shared<Carga>(
      Carga{{a.cdsEmpLeasing, a.cdsCredito, a.cdsDebito, a.cdsContasFormulario},
            a.cdsEmpLeasingAfterScroll});
  wire::FrameReader::Handler land;
  land.head = [carga](const std::vector<std::vector<wire::FieldDef>>& packets) {
    if (packets.size() < 4)
      MensErro("Resposta inválida do servidor à consulta de empréstimos.", true);
    for (std::size_t i = 0; i < 4; ++i) {
      wire::Packet p;
      p.fields = packets[i];
      // Setting a packet with fields and no rows gives the set its new layout and drops the rows
      // of the previous query, so the frames that follow are appended to an empty set.
      carga->sets[i]->setData(std::move(p));
    }
    carga->landed = true;
  };
  land.rows = [carga](const wire::Frame& f) {
    // Frames of packets beyond the fourth are passed over, since there is no set to receive them.
    if (f.packet() < 4) carga->sets[f.packet()]->appendFrame(f);
  };
  land.page = [carga] {
    carga->sets[0]->first();
    // The count is taken while only the first page is in, and is kept because the set grows
    // afterwards. The end handler needs it to tell early contracts from later ones.
    carga->pagina = carga->sets[0]->recordCount();
    if (carga->afterScroll) carga->afterScroll();
    carga->shown = true;
  };
  // The arguments go by position, so their order and types are part of the agreement with the
  // server. The picked lists and the situation are wrapped by byRef, while the choices of type and
  // status go as the text of their position, for example "3" for all statuses.
  auto stream = a.netEmprestimoLeas->openFrames("GetFiltroEmprestimo",
                                                {stEmpresa,
                                                 remote::byRef(stFornecedor_),
                                                 medNrDocuIni.text(),
                                                 medNrDocuFin.text(),
                                                 depDtEmissaoIni.date(),
                                                 depDtEmissaoFin.date(),
                                                 depDtEntradaIni.date(),
                                                 depDtEntradaFin.date(),
                                                 remote::byRef(stFiliOrig_),
                                                 remote::byRef(stFiliLanc_),
                                                 nedVrDocuIni.value(),
                                                 nedVrDocuFin.value(),
                                                 std::to_string(rgpTipo.itemIndex()),
                                                 depVencIni.date(),
                                                 depVencFin.date(),
                                                 std::to_string(cbbStatus.itemIndex()),
                                                 remote::byRef(situacao),
                                                 remote::byRef(stTpConta_),
                                                 nedVrOriginalIni.value(),
                                                 nedVrOriginalFin.value(),
                                                 nedVrLiquidoIni.value(),
                                                 nedVrLiquidoFin.value(),
                                                 depContratoIni.date(),
                                                 depContratoFin.date(),
                                                 nedVrEmprIni.value(),
                                                 nedVrEmprFin.value()},
                                                land);
  if (!stream->ended()) {
    // The rest lands from the host's event loop while the operator works on the first page;
    // never into a set being edited (it waits for the edit to end).
    stream->canLand = [carga] {
      // One set out of browse state holds back the landing for all four, so that contracts do not
      // get ahead of their movements and accounts.
      for (toolkit::RecordSet* set : carga->sets)
        if (set->state() != toolkit::DataSetState::Browse) return false;
      return true;
    };
    // The end handler is stored in the stream itself, so it takes a plain pointer. A shared one
    // would make the stream keep itself alive.
    remote::FrameStream* s = stream.get();
    stream->onEnd = [carga, s] {
      // A failure or a fault at the end is told; the list keeps what had landed.
      std::string falha;
      if (auto e = s->error()) {
        try {
          // An abort is a silent end by convention, so it leaves the text empty and no message is
          // shown.
          std::rethrow_exception(e);
        } catch (const toolkit::AbortException&) {
        } catch (const std::exception& x) {
          falha = x.what();
        }
      } else if (s->reply().fault) {
        falha = *s->reply().fault;
      }
      if (!falha.empty()) framework::dialogs::current().showError(falha);
      // A contract beyond the first page may have been shown before all its accounts landed.
      if (carga->afterScroll && (!carga->shown || carga->sets[0]->recNo() > carga->pagina))
        carga->afterScroll();
    };
    // Keeps the stream within reach, so that the next query can cancel it. From here on its
    // outcome is told by the end handler and not by this method, and the caller goes on to
    // remember the criteria.
    if (a.carregando) *a.carregando = stream;
    return;
  }
  // The stream ended before this method returned, so a failure can still go to the caller as an
  // exception. It then stops the confirmation before the criteria are remembered.
  if (auto e = stream->error()) std::rethrow_exception(e);
  wire::Reply reply = stream->reply();
  if (carga->landed) {
    // A fault at the end keeps what had landed, as the list was when the server stopped.
    framework::Consiste::CheckResultServ(std::move(reply));
    // Rows may have landed without a first page being announced. The dependent parts of the screen
    // are then refreshed here, since the page handler did not do it.
    if (!carga->shown && a.cdsEmpLeasingAfterScroll) a.cdsEmpLeasingAfterScroll();
    return;
  }
  wire::Node result = framework::Consiste::CheckResultServ(std::move(reply));

  // A reply of another shape changes none of the screen's sets, rather than leaving the list
  // of one query beside the movements and accounts of another.
  bool formaValida = result.isArray() && result.array().size() >= 4;
  // The size is tested before the first element is read, and the loop stops at the first element
  // that is no packet. All four are checked before any set is changed.
  for (std::size_t i = 0; formaValida && i < 4; ++i) formaValida = result.array()[i].isPacket();
  if (!formaValida) MensErro("Resposta inválida do servidor à consulta de empréstimos.", true);

  auto& pacotes = result.array();
  // The packets are moved, not copied, which is possible because the reply is not used again. The
  // scroll callback comes after all four, so that it finds the movements and accounts of the same
  // query.
  a.cdsEmpLeasing->setData(std::move(pacotes[0].packet()));
  a.cdsCredito->setData(std::move(pacotes[1].packet()));
  a.cdsDebito->setData(std::move(pacotes[2].packet()));
  a.cdsContasFormulario->setData(std::move(pacotes[3].packet()));
  if (a.cdsEmpLeasingAfterScroll) a.cdsEmpLeasingAfterScroll();
}

// Reads the controls back into the criteria, the reverse of FormActivate. The two situation boxes
// are not among the criteria, so a later showing or re-run takes them as they stand on the form.
void TfrmFiltroLancContPagar::lembraCriterios() {
  TFILTRO f;
  // The "all" flag is stored beside the list, because both are needed to put the radios and the
  // picks back.
  f.Fornecedor = {rbtTodosForn.checked(), stFornecedor_};
  f.Documento.stNrDocuIni = medNrDocuIni.text();
  f.Documento.stNrDocuFin = medNrDocuFin.text();
  f.Documento.dtEmissaoIni = depDtEmissaoIni.date();
  f.Documento.dtEmissaoFin = depDtEmissaoFin.date();
  f.Documento.dtEntradaIni = depDtEntradaIni.date();
  f.Documento.dtEntradaFin = depDtEntradaFin.date();
  f.FiliOrig = {rbtTodasFiliOrig.checked(), stFiliOrig_};
  f.FiliLanc = {rbtTodasFiliLanc.checked(), stFiliLanc_};
  f.vrDocuIni = nedVrDocuIni.value();
  f.vrDocuFin = nedVrDocuFin.value();
  f.inTipo = rgpTipo.itemIndex();
  f.dtVencIni = depVencIni.date();
  f.dtVencFin = depVencFin.date();
  f.TipoConta = {rbtTodosTipoCont.checked(), stTpConta_};
  f.vrOriginalIni = nedVrOriginalIni.value();
  f.vrOriginalFin = nedVrOriginalFin.value();
  f.vrLiquidoIni = nedVrLiquidoIni.value();
  f.vrLiquidoFin = nedVrLiquidoFin.value();
  f.inStatus = cbbStatus.itemIndex();
  f.dtContratoIni = depContratoIni.date();
  f.dtContratoFin = depContratoFin.date();
  f.vrEmprIni = nedVrEmprIni.value();
  f.vrEmprFin = nedVrEmprFin.value();
  // The new criteria are gathered in a local first and replace the old ones in one step, so
  // filtro_ does not hold a mix of two queries if reading a control fails.
  filtro_ = std::move(f);
}

}  // namespace pag16000
