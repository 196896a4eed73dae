// The base maintenance form, the lookup button and the Consiste operations on controls, driven
// through the form's entry points as an operator would.

#include <gtest/gtest.h>

#include "framework/btn_pesquisa.hpp"
#include "framework/consiste.hpp"
#include "framework/dialogs/scripted.hpp"
#include "framework/forms/padrao.hpp"
#include "framework/popup.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using namespace framework;
using dialogs::ScriptedDialogs;
using toolkit::Outcome;

// The smallest screen that exercises the base form: one record with a code and a null date, and a
// panel holding a field, its lookup button and a name.
class Tela : public TfrmPadrao {
 public:
  Tela() : TfrmPadrao("frmTela", "Tela") {
    cds.addField("CODIGO", wire::Type::Text, 4);
    cds.addField("DTVENC", wire::Type::Date);
    // The fields must be defined before the dataset is created, and it must exist before a record
    // can be appended.
    cds.createDataSet();
    cds.appendRecord({"0001", wire::Value()});
    // Puts the cursor on the record just added, so the tests start from a current record.
    cds.first();
    dtsPadrao.setDataSet(&cds);
    auto& pan = tshFormulario.add<toolkit::Panel>("panInfo");
    // The pointers only refer to controls created inside the panel; this class never deletes them.
    medCodigo = &pan.add<toolkit::MaskEdit>("medCodigo");
    btpCodigo = &pan.add<TBtnPesquisa>("btpCodigo");
    edtNome = &pan.add<toolkit::Edit>("edtNome");
  }
  // Needed because of destruction order: cds is a member of this class and goes before the base
  // form's dtsPadrao, which would otherwise still refer to a dataset that no longer exists.
  ~Tela() override { dtsPadrao.setDataSet(nullptr); }
  // The true argument makes MensErro throw once the text is shown, so the flag after it stays
  // false as long as the abort works.
  void sbtVerificarClick() override {
    Consiste::MensErro("Empresa não informada.", true);
    ranAfterError = true;
  }
  toolkit::RecordSet cds{"cdsTela"};
  toolkit::MaskEdit* medCodigo;
  TBtnPesquisa* btpCodigo;
  toolkit::Edit* edtNome;
  bool ranAfterError = false;
};

TEST(TfrmPadrao, CreateOpensOnTheListPageWithCommandsFollowingTheState) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  // Constructing the object is not enough; FormCreate, called explicitly here, brings the form
  // into its opening state.
  t.FormCreate();
  EXPECT_EQ(t.pgcPadrao.activePage(), &t.tshFolhaDados);
  EXPECT_TRUE(t.mnuFolhaDados.checked());
  EXPECT_TRUE(t.sbtIncluir.enabled());
  EXPECT_FALSE(t.sbtConfirmar.enabled());
  EXPECT_FALSE(t.sbtImprimir.enabled());
  EXPECT_FALSE(t.itPrimeiro.enabled());

  // Include by its toolbar button: the record goes into insert, the state change follows.
  EXPECT_EQ(t.click(t.sbtIncluir), Outcome::Done);
  EXPECT_EQ(t.cds.state(), toolkit::DataSetState::Insert);
  EXPECT_EQ(t.pgcPadrao.activePage(), &t.tshFormulario);
  EXPECT_TRUE(t.mnuFormulario.checked());
  EXPECT_TRUE(t.sbtConfirmar.enabled());
  EXPECT_FALSE(t.sbtIncluir.enabled());

  // Cancel asks "Canc": No keeps the edit, Yes cancels it (the shortcut reaches the same).
  ui.answerNo().answerYes();
  // The first answer, No, goes to the menu item and the second, Yes, to the shortcut, so both
  // routes are shown to reach the same question.
  EXPECT_EQ(t.chooseMenu(t.mnuCancelar), Outcome::Done);
  EXPECT_EQ(t.cds.state(), toolkit::DataSetState::Insert);
  EXPECT_EQ(t.pressShortcut("Ctrl+K"), Outcome::Done);
  EXPECT_EQ(t.cds.state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Question, "Deseja cancelar as alterações?"), 2);
  // The record begun by the include is dropped and the original one remains.
  EXPECT_EQ(t.cds.recordCount(), 1);
}

TEST(TfrmPadrao, AbortingHandlerShowsItsTextOnceAndRunsNothingAfter) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  t.FormCreate();
  // An abort has its own outcome, apart from Failed, because the operator has already seen the
  // message and the form must not show another.
  EXPECT_EQ(t.click(t.sbtVerificar), Outcome::Aborted);
  EXPECT_FALSE(t.ranAfterError);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Empresa não informada."});

  // Any other failure of an action is shown as an error too, through the same service.
  EXPECT_EQ(t.run([] { throw std::runtime_error("Falha ao ler o arquivo."); }), Outcome::Failed);
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Error, "Falha ao ler o arquivo."), 1);
}

// Follows a lookup through its steps: OnBeforePesq prepares the rows, the list is offered, and
// OnAfterPesq takes over the row picked. It stops early when there are no rows or the operator
// cancels.
TEST(TBtnPesquisa, BeforeListAfterAndTheEmptyText) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  t.FormCreate();
  // Its fields are defined but it stays inactive; the handler below creates it during the first
  // lookup.
  toolkit::RecordSet ref("qryRef");
  ref.addField("CODIGO", wire::Type::Text, 4);
  ref.addField("NOME", wire::Type::Text, 30);
  toolkit::DataSource dts("dtsRef");
  dts.setDataSet(&ref);

  TBtnPesquisa& b = *t.btpCodigo;
  b.Associate = t.medCodigo;
  b.Title = "Código";
  b.DataSource = &dts;
  b.EmptyError = "Não há código cadastrado.";
  std::vector<std::string> calls;
  b.OnBeforePesq = [&](TBtnPesquisa&, bool&) {
    calls.emplace_back("before");
    // Created only once: later lookups find it active and keep the rows the test has appended
    // since.
    if (!ref.active()) ref.createDataSet();
  };
  b.OnAfterPesq = [&](TBtnPesquisa&) {
    calls.push_back("after " + ref.fieldByName("CODIGO").asString());
    // The handler copies the code itself; when it runs, the reference dataset already stands on
    // the picked row.
    t.medCodigo->setText(ref.fieldByName("CODIGO").asString());
  };
  // The button sits on this page, so the page is brought forward before the click.
  t.pgcPadrao.setActivePage(t.tshFormulario);

  // No rows: the empty text, and the lookup ends there.
  EXPECT_EQ(t.click(b), Outcome::Done);
  EXPECT_EQ(calls, std::vector<std::string>{"before"});
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Não há código cadastrado."});

  ref.appendRecord({"0001", "Um"});
  ref.appendRecord({"0002", "Dois"});
  calls.clear();
  // Two lookups are scripted: the first is cancelled, the second picks the row whose CODIGO is
  // 0002.
  ui.pickCancel().pickWhere("CODIGO", "0002");
  EXPECT_EQ(t.click(b), Outcome::Done);  // cancelled: nothing after
  EXPECT_EQ(calls, std::vector<std::string>{"before"});
  EXPECT_EQ(t.click(b), Outcome::Done);
  // The list was not cleared between the two clicks, so the first entry comes from the cancelled
  // lookup.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "before", "after 0002"}));
  EXPECT_EQ(t.medCodigo->text(), "0002");
  // Only the two lookups with rows offered a list, under the button's title; the empty one showed
  // its error instead.
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Pick, "Código"), 2);

  // A button with a click handler of its own runs only that.
  calls.clear();
  // With this handler set, neither OnBeforePesq nor OnAfterPesq is called, though both are still
  // assigned.
  b.OnClick = [&](toolkit::Control&) { calls.emplace_back("click"); };
  EXPECT_EQ(t.click(b), Outcome::Done);
  EXPECT_EQ(calls, std::vector<std::string>{"click"});
}

TEST(ConsisteControls, SetChildEnabledAndDateSetText) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  auto& pan = t.get<toolkit::Panel>("panInfo");
  // Only the controls inside the panel are switched; the panel's own state is left alone, as the
  // next check shows.
  Consiste::SetChildEnabled(pan, false);
  EXPECT_TRUE(pan.enabled());
  EXPECT_FALSE(t.medCodigo->enabled());
  EXPECT_FALSE(t.btpCodigo->enabled());
  Consiste::SetChildEnabled(pan, true);
  EXPECT_TRUE(t.edtNome->enabled());

  toolkit::Field& venc = t.cds.fieldByName("DTVENC");
  // A field can be written only while its dataset is in edit or insert.
  t.cds.edit();
  Consiste::DateSetText(venc, "31/01/2024");
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2024, 1, 31));
  // Not a date: a clear error, the field keeps its value and nothing after runs.
  EXPECT_THROW(Consiste::DateSetText(venc, "31/02/2024"), toolkit::AbortException);
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2024, 1, 31));
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Data inválida: 31/02/2024."});
  Consiste::DateSetText(venc, "  /  /    ");  // the empty mask clears it
  EXPECT_TRUE(venc.isNull());
  // A half-filled mask is not an empty one: with day and month but no year it is refused instead
  // of clearing the field.
  EXPECT_THROW(Consiste::DateSetText(venc, "12/05/  "), toolkit::AbortException);
}

TEST(AbrePopup, ChosenItemRunsAsAMenuChoiceAndDismissRunsNothing) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  auto& pmn = t.add<toolkit::PopupMenu>("pmnExcluir");
  auto& venc = pmn.add<toolkit::MenuItem>("mnuExcluirVencimento");
  venc.setCaption("Excluir &Vencimento");
  auto& doc = pmn.add<toolkit::MenuItem>("mnuExcluirDocumento");
  doc.setCaption("Excluir &Documento");
  // The item stays in the menu but cannot be chosen, which the third scripted answer tries.
  doc.setEnabled(false);
  std::vector<std::string> ran;
  venc.OnClick = [&](toolkit::Control&) { ran.emplace_back("venc"); };
  doc.OnClick = [&](toolkit::Control&) { ran.emplace_back("doc"); };

  ui.menuItem("mnuExcluirVencimento").menuDismiss().menuItem("mnuExcluirDocumento");
  // Returns the item chosen, after its click handler has run, or null when the menu is dismissed.
  // The control passed along is optional, as the next call shows.
  EXPECT_EQ(AbrePopup(pmn, &t.sbtExcluir), &venc);
  EXPECT_EQ(AbrePopup(pmn), nullptr);
  EXPECT_EQ(ui.lastMenu().size(), 2u);
  EXPECT_FALSE(ui.lastMenu()[1].enabled);
  EXPECT_THROW(AbrePopup(pmn), std::logic_error);  // a disabled item cannot be chosen
  // Three menus were opened and only one handler ran: neither dismissing nor trying the disabled
  // item runs anything.
  EXPECT_EQ(ran, std::vector<std::string>{"venc"});
}

// The date goes through the field's OnSetText, which fetches the typed text from the grid and
// hands it to DateSetText. That way a cell accepts and refuses the same dates as a field on the
// form.
TEST(ConsisteControls, GridTextIsWhatWasTypedIntoTheCell) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  Tela t;
  t.FormCreate();
  auto& grid = t.dbgPadrao;
  grid.addColumn("CODIGO");
  grid.addColumn("DTVENC");
  // Editing needs both settings: the option on the grid and the removal of its read-only state.
  grid.setOption(toolkit::GridOption::Editing, true);
  grid.setReadOnly(false);  // the list grid browses unless a screen says otherwise
  std::vector<std::string> seen;
  toolkit::Field& venc = t.cds.fieldByName("DTVENC");
  // The text passed in is left unused; GridText supplies what was typed in the cell that belongs
  // to this field.
  venc.OnSetText = [&](toolkit::Field& f, const std::string&) {
    std::string typed = Consiste::GridText(grid, f);
    seen.push_back(typed);
    Consiste::DateSetText(f, typed);
  };
  // Row 0 is the only record and column 1 is DTVENC, the second column added.
  EXPECT_EQ(t.editCell(grid, 0, 1, "15/03/2024"), Outcome::Done);
  EXPECT_EQ(seen, std::vector<std::string>{"15/03/2024"});
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2024, 3, 15));
  EXPECT_EQ(t.editCell(grid, 0, 1, "99/99/2024"), Outcome::Aborted);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Data inválida: 99/99/2024."});
  // The refused text leaves the earlier date in place, so a wrong entry costs the operator nothing
  // already stored.
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2024, 3, 15));
  // The digits alone, as typed into the masked date fields; wrong ones are still refused.
  EXPECT_EQ(t.editCell(grid, 0, 1, "19032027"), Outcome::Done);
  // Eight digits are read as day, month and year: 19032027 is 19/03/2027.
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2027, 3, 19));
  EXPECT_EQ(t.editCell(grid, 0, 1, "31022027"), Outcome::Aborted);
  // Seven digits cannot fill the mask, so the entry is refused instead of being read as a shorter
  // year.
  EXPECT_EQ(t.editCell(grid, 0, 1, "1903202"), Outcome::Aborted);
  EXPECT_EQ(venc.asDateTime(), wire::Date::fromCivil(2027, 3, 19));
}

}  // namespace
