/*
 * Builds the standard maintenance form and drives its commands against the record set behind
 * dtsPadrao. The constructor creates the controls and calls wire(), which routes menu items,
 * buttons, list and form events to the handlers; FormCreate() then has to run once to set the
 * first page and the initial command states. From there a state change of dtsPadrao reaches
 * dtsPadraoStateChange(), which enables the menu items, and SincronizaBotoes() copies the result
 * to the toolbar. Handlers that open a record switch to the form page and refresh the page items'
 * check marks.
 */
#include "framework/forms/padrao.hpp"

#include "framework/dialogs/dialogs.hpp"
#include "framework/forms/form_setup.hpp"
#include "framework/pesquisa.hpp"

namespace framework {

namespace {

// Adds the item to its parent and returns a reference to it, which the constructor keeps as a
// member. Without a shortcut argument, setShortcut() is not called at all.
toolkit::MenuItem& item(toolkit::Control& parent, std::string name, const std::string& caption,
                        std::string shortcut = {}) {
  auto& it = parent.add<toolkit::MenuItem>(std::move(name));
  it.setCaption(caption);
  if (!shortcut.empty()) it.setShortcut(std::move(shortcut));
  return it;
}

}  // namespace

// The control members are references into the control tree, initialized in the order the class
// declares them, not the order of this list. Each parent must therefore be declared before its
// children: mnuPrincipal before mnuRegistro, and that before mnuIncluir.
TfrmPadrao::TfrmPadrao(std::string name, const std::string& caption)
    : toolkit::Form(std::move(name)),
      mnuPrincipal(add<toolkit::MainMenu>("mnuPrincipal")),
      mnuRegistro(item(mnuPrincipal, "mnuRegistro", "&Registro")),
      mnuIncluir(item(mnuRegistro, "mnuIncluir", "&Incluir", "Ctrl+I")),
      // No command takes a text field's own keys (Ctrl+A, Ctrl+Z, Ctrl+C, Ctrl+V, Ctrl+X,
      // Ctrl+Y): those select, undo and use the clipboard wherever the focus is.
      mnuAlterar(item(mnuRegistro, "mnuAlterar", "&Alterar", "Ctrl+T")),
      mnuExcluir(item(mnuRegistro, "mnuExcluir", "&Excluir", "Ctrl+E")),
      mnuProcurar(item(mnuRegistro, "mnuProcurar", "&Procurar", "Ctrl+P")),
      mnuVerificar(item(mnuRegistro, "mnuVerificar", "&Verificar", "F5")),
      mnuConfirmar(item(mnuRegistro, "mnuConfirmar", "C&onfirmar", "Ctrl+G")),
      mnuCancelar(item(mnuRegistro, "mnuCancelar", "&Cancelar", "Ctrl+K")),
      mnuExibir(item(mnuPrincipal, "mnuExibir", "E&xibir")),
      mnuFolhaDados(item(mnuExibir, "mnuFolhaDados", "Folha de &Dados")),
      mnuFormulario(item(mnuExibir, "mnuFormulario", "&Formulário")),
      mnuRelatorios(item(mnuPrincipal, "mnuRelatorios", "Re&latórios")),
      mnuListagem(item(mnuRelatorios, "mnuListagem", "&Listagem")),
      mnuConfigImpressora(item(mnuRelatorios, "mnuConfigImpressora", "Con&figurar Impressora")),
      panBotoes(add<toolkit::Panel>("panBotoes")),
      sbtIncluir(forms::button(panBotoes, "sbtIncluir", "Incluir")),
      sbtAlterar(forms::button(panBotoes, "sbtAlterar", "Alterar")),
      sbtExcluir(forms::button(panBotoes, "sbtExcluir", "Excluir")),
      sbtProcurar(forms::button(panBotoes, "sbtProcurar", "Procurar")),
      sbtVerificar(forms::button(panBotoes, "sbtVerificar", "Verificar")),
      sbtConfirmar(forms::button(panBotoes, "sbtConfirmar", "Confirmar")),
      sbtCancelar(forms::button(panBotoes, "sbtCancelar", "Cancelar")),
      sbtImprimir(forms::button(panBotoes, "sbtImprimir", "Imprimir")),
      popNavegacao(add<toolkit::PopupMenu>("popNavegacao")),
      itPrimeiro(item(popNavegacao, "itPrimeiro", "&Primeiro")),
      itAnterior(item(popNavegacao, "itAnterior", "&Anterior")),
      itProximo(item(popNavegacao, "itProximo", "Pró&ximo")),
      itUltimo(item(popNavegacao, "itUltimo", "Ú&ltimo")),
      pgcPadrao(add<toolkit::PageControl>("pgcPadrao")),
      tshFolhaDados(pgcPadrao.add<toolkit::TabSheet>("tshFolhaDados")),
      tshFormulario(pgcPadrao.add<toolkit::TabSheet>("tshFormulario")),
      dbgPadrao(tshFolhaDados.add<toolkit::DBGrid>("dbgPadrao")),
      dtsPadrao("dtsPadrao") {
  setCaption(caption);
  tshFolhaDados.setCaption("Folha de Dados");
  tshFormulario.setCaption("Formulário");
  for (auto* it : {&mnuFolhaDados, &mnuFormulario}) {
    it->setRadioItem(true);
    it->setGroupIndex(1);
  }
  // PerguntaCancelar() looks this key up. A screen can call Add() with the same key to replace the
  // question; without an entry the operator would be shown the bare word "Canc".
  msgPadrao.Add("Canc", "Deseja cancelar as alterações?");
  dbgPadrao.setDataSource(dtsPadrao);
  dbgPadrao.setPopupMenu(&popNavegacao);
  // The list is for browsing: a record changes only through the commands, so a key typed into
  // the list never puts it into edit.
  dbgPadrao.setReadOnly(true);
  wire();
}

TfrmPadrao::~TfrmPadrao() {
  // The grid's link must let go of the data source before the source goes.
  dbgPadrao.setDataSource(nullptr);
}

// Runs in the base constructor, yet the lambdas only capture `this` and make the virtual call when
// the event arrives, so the overrides of a derived screen are the ones that run.
void TfrmPadrao::wire() {
  // Gives the menu item and its button a copy of the same handler, so both run the same command.
  // The page items have no button and pass nullptr.
  auto bind = [](toolkit::MenuItem& m, toolkit::SpeedButton* b, auto handler) {
    m.OnClick = [handler](toolkit::Control&) { handler(); };
    if (b) b->OnClick = [handler](toolkit::Control&) { handler(); };
  };
  bind(mnuIncluir, &sbtIncluir, [this] { sbtIncluirClick(); });
  bind(mnuAlterar, &sbtAlterar, [this] { sbtAlterarClick(); });
  bind(mnuExcluir, &sbtExcluir, [this] { sbtExcluirClick(); });
  bind(mnuProcurar, &sbtProcurar, [this] { sbtProcurarClick(); });
  bind(mnuVerificar, &sbtVerificar, [this] { sbtVerificarClick(); });
  bind(mnuConfirmar, &sbtConfirmar, [this] { sbtConfirmarClick(); });
  bind(mnuCancelar, &sbtCancelar, [this] { sbtCancelarClick(); });
  bind(mnuListagem, &sbtImprimir, [this] { sbtImprimirClick(); });
  bind(mnuFolhaDados, nullptr, [this] { mnuFolhaDadosClick(); });
  bind(mnuFormulario, nullptr, [this] { mnuFormularioClick(); });

  // A double-click or Enter on a row of the list opens that record on the form page, as the
  // "Formulário" item does.
  dbgPadrao.OnDblClick = [this](toolkit::Control&) { dbgPadraoAbre(); };
  dbgPadrao.OnKeyDown = [this](toolkit::Control&, toolkit::Key& key, toolkit::ShiftState shift) {
    // Only a plain Return opens the record; with Shift, Ctrl or another modifier held the key
    // passes through unchanged.
    if (key != toolkit::keys::Return || !shift.none()) return;
    // The key comes in by reference; clearing it leaves no Return for whatever handles the key
    // after this.
    key = 0;
    dbgPadraoAbre();
  };
  pgcPadrao.OnChange = [this](toolkit::Control&) { pgcPadraoChange(); };
  dtsPadrao.OnStateChange = [this](toolkit::DataSource&) { dtsPadraoStateChange(); };
  OnActivate = [this](toolkit::Form&) { FormActivate(); };
  OnShow = [this](toolkit::Form&) { FormShow(); };
  OnClose = [this](toolkit::Form&, toolkit::CloseAction& action) { FormClose(action); };
  OnCloseQuery = [this](toolkit::Form&, bool& canClose) { FormCloseQuery(canClose); };

  forms::useDialogService(*this);
}

void TfrmPadrao::FormCreate() {
  pgcPadrao.setActivePage(tshFolhaDados);
  mnuFolhaDados.setChecked(true);
  // Printing and the record navigation pop-up are not offered by this system.
  for (toolkit::Control* c :
       std::initializer_list<toolkit::Control*>{&sbtImprimir, &mnuListagem, &mnuConfigImpressora,
                                                &itPrimeiro, &itAnterior, &itProximo, &itUltimo})
    c->setEnabled(false);
  // Sets the commands once without waiting for a first state event. This pass does not touch the
  // print and navigation items switched off above, so they stay off.
  dtsPadraoStateChange();
}

// The text is stored before OnStatus runs, so a listener that reads TextoStatus() already gets the
// new one. OnStatus may be unset, and it also fires when the text is the same as before.
void TfrmPadrao::MostraStatus(std::string texto) {
  textoStatus_ = std::move(texto);
  if (OnStatus) OnStatus(textoStatus_);
}

void TfrmPadrao::FormClose(toolkit::CloseAction& action) {
  action = toolkit::CloseAction::Hide;
}

// In Browse with no rows, Incluir and Verificar are on and the other five commands off; with rows,
// Alterar, Excluir and Procurar join them. In Edit or Insert only Confirmar and Cancelar are on,
// and in any other state all seven are off.
void TfrmPadrao::dtsPadraoStateChange() {
  toolkit::RecordSet* set = dtsPadrao.dataSet();
  auto state = dtsPadrao.state();
  bool browsing = state == toolkit::DataSetState::Browse;
  bool editing = state == toolkit::DataSetState::Edit || state == toolkit::DataSetState::Insert;
  bool hasRows = set && set->active() && !set->isEmpty();
  mnuIncluir.setEnabled(browsing);
  mnuAlterar.setEnabled(browsing && hasRows);
  mnuExcluir.setEnabled(browsing && hasRows);
  mnuProcurar.setEnabled(browsing && hasRows);
  mnuVerificar.setEnabled(browsing);
  mnuConfirmar.setEnabled(editing);
  mnuCancelar.setEnabled(editing);
  // Must come last, because the buttons copy what the items hold at this moment. An override that
  // changes an item after calling this method has to call SincronizaBotoes() again.
  SincronizaBotoes();
}

// Sets both marks from the active page, so calling it twice does no harm. When a page added by a
// screen is active, both items end up unchecked.
void TfrmPadrao::pgcPadraoChange() {
  toolkit::TabSheet* page = pgcPadrao.activePage();
  mnuFolhaDados.setChecked(page == &tshFolhaDados);
  mnuFormulario.setChecked(page == &tshFormulario);
}

void TfrmPadrao::SincronizaBotoes() {
  // With the reason the item gives when it is off.
  const auto follow = [](toolkit::SpeedButton& b, const toolkit::MenuItem& m) {
    b.enableOr(m.enabled(), m.disabledHint());
  };
  follow(sbtIncluir, mnuIncluir);
  follow(sbtAlterar, mnuAlterar);
  follow(sbtExcluir, mnuExcluir);
  follow(sbtProcurar, mnuProcurar);
  follow(sbtVerificar, mnuVerificar);
  follow(sbtConfirmar, mnuConfirmar);
  follow(sbtCancelar, mnuCancelar);
}

void TfrmPadrao::sbtIncluirClick() {
  if (toolkit::RecordSet* set = dtsPadrao.dataSet()) {
    // Comes before the page switch: if append() throws, the operator stays on the page that was
    // showing.
    set->append();
    pgcPadrao.setActivePage(tshFormulario);
    pgcPadraoChange();
  }
}

// Whether there is a row to edit is settled by dtsPadraoStateChange(), which enables the command
// only while browsing a set with rows.
void TfrmPadrao::sbtAlterarClick() {
  if (toolkit::RecordSet* set = dtsPadrao.dataSet()) {
    set->edit();
    pgcPadrao.setActivePage(tshFormulario);
    pgcPadraoChange();
  }
}

void TfrmPadrao::sbtExcluirClick() {
  toolkit::RecordSet* set = dtsPadrao.dataSet();
  // Checked before asking, so the operator is never asked to confirm a deletion when there is no
  // record.
  if (!set || !set->active() || set->isEmpty()) return;
  if (dialogs::current().askYesNo("Confirma a exclusão do registro?")) set->deleteRecord();
}

void TfrmPadrao::sbtProcurarClick() {
  // The result is not needed: the search itself moves the set to the record found, or leaves the
  // cursor alone.
  if (toolkit::RecordSet* set = dtsPadrao.dataSet()) Procurar::Procura(*set);
}

void TfrmPadrao::sbtConfirmarClick() {
  // Confirm is only enabled while editing, but a shortcut can arrive after the state changed.
  toolkit::RecordSet* set = dtsPadrao.dataSet();
  if (set && (set->state() == toolkit::DataSetState::Edit ||
              set->state() == toolkit::DataSetState::Insert))
    set->post();
}

void TfrmPadrao::sbtCancelarClick() {
  // Any answer but Yes returns here with the edit still open and its changes kept.
  if (!PerguntaCancelar()) return;
  if (toolkit::RecordSet* set = dtsPadrao.dataSet()) set->cancel();
}

void TfrmPadrao::mnuFolhaDadosClick() {
  pgcPadrao.setActivePage(tshFolhaDados);
  pgcPadraoChange();
}

void TfrmPadrao::dbgPadraoAbre() {
  toolkit::RecordSet* set = dtsPadrao.dataSet();
  if (!set || !set->active() || set->isEmpty() || !tshFormulario.enabled()) return;
  // While a record is being edited or inserted, a double-click or Enter on the list does nothing.
  if (set->state() != toolkit::DataSetState::Browse) return;
  // Goes through the virtual handler, so a screen that overrides the "Formulário" item gets the
  // same behaviour from the list.
  mnuFormularioClick();
}

void TfrmPadrao::mnuFormularioClick() {
  pgcPadrao.setActivePage(tshFormulario);
  pgcPadraoChange();
}

bool TfrmPadrao::PerguntaCancelar() const {
  // The Confirmation type alone makes ShowMsg() ask Yes/No; it does not read the button flags.
  return msgPadrao.ShowMsg("Canc", MsgDlgType::Confirmation, mbYes | mbNo, 0) == dialogs::mrYes;
}

int TfrmPadrao::ShowModal() {
  return dialogs::current().runModal(*this);
}

}  // namespace framework
