// Entry points: Abort caught once, failures reported, keys, shortcuts, clicks and choices.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/abort.hpp"
#include "toolkit/ui/ui.hpp"

namespace toolkit {
namespace {

// Drives the form's entry points (click, type, pressKey, focus, menus and choices) and checks the
// outcome each returns along with the events it ran. Handlers append to a trace or a local list,
// so a test can compare the order of events and notice one that should not have run. An Abort()
// ends the action as Aborted, while another exception goes to the form's error sink and ends it as
// Failed. Several tests replace or clear handlers halfway, so their later steps depend on the
// earlier ones.
struct EntryForm : ::testing::Test {
  Form form{"frmTeste"};
  Edit& edtA = form.add<Edit>("edtA");
  Edit& edtB = form.add<Edit>("edtB");
  Button& btnOk = form.add<Button>("btnOk");
  SpeedButton& sbtConfirmar = form.add<SpeedButton>("sbtConfirmar");
  SpeedButton& sbtOutro = form.add<SpeedButton>("sbtOutro");
  std::vector<std::string> trace;
};

TEST_F(EntryForm, AbortEndsTheWholeActionOnceEvenFromANestedEntryPoint) {
  sbtOutro.OnClick = [&](Control&) {
    trace.emplace_back("outro");
    Abort();
  };
  sbtConfirmar.OnClick = [&](Control&) {
    trace.emplace_back("before");
    // The inner click lets the abort pass up to the outer one. If it were caught here, "after"
    // would be recorded and the outer click would not end as Aborted.
    form.click(sbtOutro);  // a handler driving another control: no second catch
    trace.emplace_back("after");
  };
  EXPECT_EQ(form.click(sbtConfirmar), Outcome::Aborted);
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "outro"}));
  EXPECT_TRUE(form.reportedErrors().empty());
  // The form goes on working.
  sbtOutro.OnClick = nullptr;
  // sbtConfirmar still clicks sbtOutro, which now has no handler, so the same path runs to its
  // end.
  EXPECT_EQ(form.click(sbtConfirmar), Outcome::Done);
}

TEST_F(EntryForm, UnexpectedErrorsGoToTheSinkOnce) {
  btnOk.OnClick = [](Control&) { throw std::runtime_error("falhou"); };
  EXPECT_EQ(form.click(btnOk), Outcome::Failed);
  EXPECT_EQ(form.reportedErrors(), std::vector<std::string>{"falhou"});

  std::vector<std::string> shown;
  // The sink receives an exception_ptr, so it has to rethrow it to get at the message.
  form.setErrorSink([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
      shown.emplace_back(ex.what());
    }
  });
  EXPECT_EQ(form.click(btnOk), Outcome::Failed);
  EXPECT_EQ(shown, std::vector<std::string>{"falhou"});

  form.setErrorSink(Form::rethrowingSink());
  // With this sink the exception leaves click() itself, and the form must still clear its
  // entry-point mark on the way out.
  EXPECT_THROW(form.click(btnOk), std::runtime_error);
  EXPECT_FALSE(form.inEntryPoint());
}

TEST_F(EntryForm, ButtonTakesTheFocusFirstAndAToolButtonDoesNot) {
  form.focus(edtA);
  edtA.OnExit = [&](Control&) { trace.emplace_back("exit edtA"); };
  btnOk.OnClick = [&](Control&) { trace.emplace_back("ok"); };
  sbtConfirmar.OnClick = [&](Control&) { trace.emplace_back("confirmar"); };

  // The trace holds no "exit edtA", which shows that the tool button left the focus where it was.
  EXPECT_EQ(form.click(sbtConfirmar), Outcome::Done);
  EXPECT_EQ(form.activeControl(), &edtA);
  EXPECT_EQ(trace, std::vector<std::string>{"confirmar"});

  trace.clear();
  form.focus(edtA);
  edtA.OnExit = [&](Control&) { Abort(); };
  // A button needs the focus before its click runs, so the abort in edtA's OnExit stops it and
  // "ok" is not traced.
  EXPECT_EQ(form.click(btnOk), Outcome::Aborted);  // the field refused: no click
  EXPECT_TRUE(trace.empty());

  // The exit handler must go first, or the click on btnOk below would be aborted again.
  edtA.OnExit = nullptr;
  sbtConfirmar.setEnabled(false);
  EXPECT_EQ(form.click(sbtConfirmar), Outcome::Ignored);
  EXPECT_EQ(form.click(btnOk), Outcome::Done);
  EXPECT_EQ(trace, std::vector<std::string>{"ok"});
}

TEST_F(EntryForm, KeyHandlersSwallowKeysAndCharacters) {
  // A document-number filter: digits only, backspace always passes.
  edtA.OnKeyPress = [](Control&, KeyChar& k) {
    // Setting the character to 0 swallows it. Backspace arrives here as character 8, so without
    // the exception the filter would block it too.
    if (k != 8 && (k < U'0' || k > U'9')) k = 0;
  };
  EXPECT_EQ(form.type(edtA, "1a2-3"), Outcome::Done);
  EXPECT_EQ(edtA.text(), "123");
  form.pressKey(edtA, keys::Back);
  EXPECT_EQ(edtA.text(), "12");

  std::vector<std::string> downs;
  edtB.OnKeyDown = [&](Control&, Key& k, ShiftState s) {
    if (k == keys::Delete && s.ctrl) k = 0;
    // Recorded after the test above, so the swallowed Ctrl+Delete shows up as 0 in the list.
    downs.push_back(std::to_string(k));
  };
  form.type(edtB, "aç");
  // Home puts the caret before the "a", so the plain Delete further down removes that letter and
  // leaves "ç".
  form.pressKey(edtB, keys::Home);
  form.pressKey(edtB, keys::Delete, kCtrl);
  EXPECT_EQ(edtB.text(), "aç");
  form.pressKey(edtB, keys::Delete);
  EXPECT_EQ(edtB.text(), "ç");
  // Every typed character comes with a key, the accented ones too.
  EXPECT_EQ(downs, (std::vector<std::string>{"65", std::to_string(keys::Oem), "36", "0", "46"}));
}

TEST_F(EntryForm, MenuShortcutsRunEnabledItemsOfTheMainMenu) {
  auto& menu = form.add<MainMenu>("mnuPrincipal");
  auto& top = menu.add<MenuItem>("mnuArquivo");
  auto& filtrar = top.add<MenuItem>("mnuFiltrar");
  filtrar.setCaption("&Filtrar");
  filtrar.setShortcut("Ctrl+L");
  int runs = 0;
  filtrar.OnClick = [&](Control&) { ++runs; };

  form.focus(edtA);
  EXPECT_EQ(form.pressKey('L', kCtrl), Outcome::Done);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(edtA.text(), "");  // the key went to the menu, not the edit
  // The shortcut text is matched without regard to case.
  EXPECT_EQ(form.pressShortcut("ctrl+l"), Outcome::Done);
  EXPECT_EQ(runs, 2);
  // Disabling the parent is enough: the item itself stays enabled, yet neither its shortcut nor
  // choosing it runs the handler.
  top.setEnabled(false);
  EXPECT_EQ(form.pressShortcut("Ctrl+L"), Outcome::Ignored);
  EXPECT_EQ(form.chooseMenu(filtrar), Outcome::Ignored);
  EXPECT_EQ(runs, 2);
  // A modifier with no key after it is refused when the shortcut is set, not when it is pressed.
  EXPECT_THROW(filtrar.setShortcut("Ctrl+"), std::invalid_argument);
}

TEST_F(EntryForm, TickBoxesRadiosAndListsRunTheirEventsOnlyForTheOperator) {
  auto& chb = form.add<CheckBox>("chbDebitoIOF");
  chb.setAllowGrayed(true);
  chb.setState(CheckState::Grayed);
  std::vector<CheckState> seen;
  chb.OnClick = [&](Control&) { seen.push_back(chb.state()); };
  chb.setChecked(true);  // from the program: no click
  EXPECT_TRUE(seen.empty());
  // Starting from Checked, three clicks go to Grayed, Unchecked and back to Checked. The handler
  // reads the state after each change.
  form.click(chb);
  form.click(chb);
  form.click(chb);
  EXPECT_EQ(seen, (std::vector<CheckState>{CheckState::Grayed, CheckState::Unchecked,
                                           CheckState::Checked}));

  auto& grp = form.add<GroupBox>("grpForn");
  auto& todos = grp.add<RadioButton>("rbtTodosForn");
  auto& lista = grp.add<RadioButton>("rbtListaForn");
  int clicks = 0;
  lista.OnClick = [&](Control&) { ++clicks; };
  todos.setChecked(true);
  // Both buttons share the group box, so choosing one clears the other.
  form.click(lista);
  form.click(lista);  // clicked again: runs again
  EXPECT_TRUE(lista.checked());
  EXPECT_FALSE(todos.checked());
  EXPECT_EQ(clicks, 2);

  auto& cbb = form.add<ComboBox>("cbbStatus");
  cbb.setItems({"Baixada", "Em Aberto", "Planejada", "Todas"});
  std::vector<std::string> events;
  cbb.OnClick = [&](Control&) { events.push_back("click " + cbb.text()); };
  cbb.OnChange = [&](Control&) { events.push_back("change " + cbb.text()); };
  // A choice made by the program moves the index to "Todas" without running either event.
  cbb.setItemIndex(3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(form.chooseItem(cbb, 0), Outcome::Done);
  // Down moves from item 0 to item 1. Each choice runs OnClick before OnChange, and both already
  // see the new text.
  form.pressKey(cbb, keys::Down);
  EXPECT_EQ(events, (std::vector<std::string>{"click Baixada", "change Baixada", "click Em Aberto",
                                              "change Em Aberto"}));
  // The list has four items, so index 9 names none and the choice is ignored.
  EXPECT_EQ(form.chooseItem(cbb, 9), Outcome::Ignored);
  // A letter chooses the next item that starts with it, in either case; a letter no item starts
  // with changes nothing.
  events.clear();
  // The search starts after the current item and wraps round: from "Em Aberto", "t" finds "Todas",
  // then "B" passes the end and finds "Baixada".
  for (const char* typed : {"t", "B", "x"}) form.type(cbb, typed);
  EXPECT_EQ(events, (std::vector<std::string>{"click Todas", "change Todas", "click Baixada",
                                              "change Baixada"}));
}

TEST_F(EntryForm, ViewHearsOfPropertyAndFocusChanges) {
  std::vector<std::string> heard;
  // Each notice is kept as name and property number, so one comparison checks the sender, the
  // property and the order.
  form.setChangeListener([&](Control& c, Property p) {
    heard.push_back(c.name() + ":" + std::to_string(static_cast<int>(p)));
  });
  edtA.setEnabled(false);
  edtA.setEnabled(false);  // no change, nothing told
  // The focus change is told in the form's name, not in that of the edit gaining it.
  form.focus(edtB);
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "edtA:" + std::to_string(static_cast<int>(Property::Enabled)),
                       "frmTeste:" + std::to_string(static_cast<int>(Property::Focus))}));
}

}  // namespace
}  // namespace toolkit
