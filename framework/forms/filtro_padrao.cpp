/*
 * Runs the standard filter dialog: it wires the buttons and form events to virtual methods, and
 * saves and restores the values of its input controls as named option sets. Saving collects the
 * controls into opcoes_ and hands that list to OpcoesSalvas; loading reads a list back, applies it
 * to the controls and then leaves it in opcoes_ for a derived dialog. Controls are matched by
 * component name, so renaming one cuts it off from the sets already saved.
 */
#include "framework/forms/filtro_padrao.hpp"

#include <charconv>

#include "framework/consiste.hpp"
#include "framework/dialogs/dialogs.hpp"
#include "framework/forms/form_setup.hpp"
#include "toolkit/core/abort.hpp"

namespace framework {

namespace {

// Accepts only a whole number with nothing around it: "-1" gives -1, while "", "2x" and a number
// too large for int give nothing.
std::optional<int> toInt(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// The panel is created before the buttons because they are added to it, and members are
// initialised in the order the class declares them. The handlers capture this and call virtual
// methods, so an override in a derived dialog runs when the event comes.
TfrmFiltroPadrao::TfrmFiltroPadrao(std::string name, const std::string& caption)
    : toolkit::Form(std::move(name)),
      panBotoes(add<toolkit::Panel>("panBotoes")),
      sbtConfirma(forms::button(panBotoes, "sbtConfirma", "Confirmar")),
      sbtAjuda(forms::button(panBotoes, "sbtAjuda", "Ajuda")),
      btfSaveOpc(forms::button(panBotoes, "btfSaveOpc", "Salvar opções")),
      btfLoadOpc(forms::button(panBotoes, "btfLoadOpc", "Carregar opções")),
      pgcPadrao(add<toolkit::PageControl>("pgcPadrao")) {
  setCaption(caption);
  sbtConfirma.OnClick = [this](toolkit::Control&) { sbtConfirmaClick(); };
  sbtAjuda.OnClick = [this](toolkit::Control&) { sbtAjudaClick(); };
  btfSaveOpc.OnClick = [this](toolkit::Control&) { btfSaveOpcClick(); };
  btfLoadOpc.OnClick = [this](toolkit::Control&) { btfLoadOpcClick(); };
  OnActivate = [this](toolkit::Form&) { FormActivate(); };
  OnShow = [this](toolkit::Form&) { FormShow(); };
  OnClose = [this](toolkit::Form&, toolkit::CloseAction& action) { FormClose(action); };
  forms::useDialogService(*this);
}

void TfrmFiltroPadrao::FormClose(toolkit::CloseAction& action) {
  action = toolkit::CloseAction::Hide;
}

// The result is set before the dialog is hidden, so it is already in place when the visibility
// changes.
void TfrmFiltroPadrao::sbtConfirmaClick() {
  setModalResult(dialogs::mrOk);
  setVisible(false);
}

// Built anew for each click, so a folder set later is still honoured. An empty folder selects the
// user's configuration folder, and failing to find that throws OpcaoError, which is why the
// callers build it inside their try.
OpcoesSalvas TfrmFiltroPadrao::ArquivoOpcoes() const {
  return OpcoesSalvas(name(), pasta_);
}

void TfrmFiltroPadrao::ColetaOpcoes(OptionList& into) const {
  forEachDescendant([&](toolkit::Control& c) {
    if (dynamic_cast<toolkit::DBEdit*>(&c)) return;  // bound to data, not an option
    if (auto* e = dynamic_cast<toolkit::CustomEdit*>(&c)) {
      into.Set(c.name(), e->text());
    } else if (auto* cb = dynamic_cast<toolkit::CheckBox*>(&c)) {
      // The number of the state goes into the file, so reordering CheckState would change the
      // meaning of saved sets.
      into.Set(c.name(), std::to_string(static_cast<int>(cb->state())));
    } else if (auto* rb = dynamic_cast<toolkit::RadioButton*>(&c)) {
      into.Set(c.name(), rb->checked() ? "1" : "0");
    } else if (auto* combo = dynamic_cast<toolkit::ComboBox*>(&c)) {
      into.Set(c.name(), std::to_string(combo->itemIndex()));
    } else if (auto* rg = dynamic_cast<toolkit::RadioGroup*>(&c)) {
      into.Set(c.name(), std::to_string(rg->itemIndex()));
    }
  });
}

void TfrmFiltroPadrao::AplicaOpcoes(const OptionList& from) {
  // A set saved by another version of the dialog may name controls that are gone or values
  // that no longer fit: those are skipped, the rest is applied.
  for (const auto& [name, value] : from.Pairs()) {
    toolkit::Control* c = find(name);
    if (!c || c == this || dynamic_cast<toolkit::DBEdit*>(c)) continue;
    auto index = toInt(value);
    if (auto* e = dynamic_cast<toolkit::CustomEdit*>(c)) {
      e->setText(value);
    } else if (auto* cb = dynamic_cast<toolkit::CheckBox*>(c)) {
      if (index && *index >= 0 && *index <= 2)
        cb->setState(static_cast<toolkit::CheckState>(*index));
    } else if (auto* rb = dynamic_cast<toolkit::RadioButton*>(c)) {
      // A saved "0" leaves the button as it is; only the button saved as "1" is acted on.
      if (value == "1") rb->setChecked(true);
    } else if (auto* combo = dynamic_cast<toolkit::ComboBox*>(c)) {
      // With 3 items, -1 to 2 are applied and 3 is skipped.
      if (index && *index >= -1 && *index < static_cast<int>(combo->items().size()))
        combo->setItemIndex(*index);
    } else if (auto* rg = dynamic_cast<toolkit::RadioGroup*>(c)) {
      if (index && *index >= -1 && *index < static_cast<int>(rg->items().size()))
        rg->setItemIndex(*index);
    }
  }
}

// Pairs already in opcoes_ go into the saved set, and a control of the same name overwrites its
// pair. The list is emptied on success, on cancel and on OpcaoError, so they do not slip into the
// next save.
void TfrmFiltroPadrao::btfSaveOpcClick() {
  auto& ui = dialogs::current();
  try {
    OpcoesSalvas arquivo = ArquivoOpcoes();
    auto nome = ui.askText("Nome da opção:", opcaoAtual_);
    if (!nome) {
      opcoes_.Clear();
      toolkit::Abort();
    }
    // From here on the trimmed name is used, so the existence check, the file and opcaoAtual_
    // agree.
    std::string valido = OpcoesSalvas::NomeValido(*nome);
    if (arquivo.Existe(valido) &&
        !ui.askYesNo("Já existe uma opção com o nome \"" + valido + "\". Deseja substituí-la?")) {
      opcoes_.Clear();
      toolkit::Abort();
    }
    ColetaOpcoes(opcoes_);
    arquivo.Salva(valido, opcoes_);
    opcaoAtual_ = valido;
    opcoes_.Clear();
  } catch (const OpcaoError& e) {
    opcoes_.Clear();
    Consiste::MensErro(e.what(), true);
  }
}

// The list is emptied first, so a cancelled or failed load leaves no pairs of an earlier one;
// opcaoAtual_ then keeps its old name.
void TfrmFiltroPadrao::btfLoadOpcClick() {
  opcoes_.Clear();
  try {
    OpcoesSalvas arquivo = ArquivoOpcoes();
    std::vector<std::string> nomes = arquivo.Nomes();
    if (nomes.empty()) Consiste::MensErro("Não há opções salvas.", true);
    dialogs::Table t;
    t.title = "Opções Salvas";
    t.columns = {{"NOME", "Nome", 40}};
    for (const auto& n : nomes) t.rows.push_back({n});
    auto row = dialogs::current().pickOne(t);
    if (!row || *row >= nomes.size()) toolkit::Abort();
    OptionList loaded = arquivo.Carrega(nomes[*row]);
    // opcoes_ is still empty during this call, so an override of AplicaOpcoes must read the list
    // it is given.
    AplicaOpcoes(loaded);
    opcoes_ = std::move(loaded);
    opcaoAtual_ = nomes[*row];
  } catch (const OpcaoError& e) {
    Consiste::MensErro(e.what(), true);
  }
}

// The dialog is hidden and reused, so the result of the previous run is cleared before it is shown
// again.
int TfrmFiltroPadrao::ShowModal() {
  setModalResult(dialogs::mrNone);
  return dialogs::current().runModal(*this);
}

}  // namespace framework
