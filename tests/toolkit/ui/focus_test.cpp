// The form's focus: exit and enter of controls and containers, refusals, hidden pages, tabs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/core/abort.hpp"
#include "toolkit/ui/ui.hpp"

namespace toolkit {
namespace {

// A company panel above a page control whose second page holds a header panel.
struct FocusForm : ::testing::Test {
  // Members are initialised in the order they stand here, so the form comes first and each
  // container stands before the controls added to it.
  Form form{"frmTeste"};
  Panel& panFiltro = form.add<Panel>("panFiltro");
  MaskEdit& medCdEmpresa = panFiltro.add<MaskEdit>("medCdEmpresa");
  Edit& edtNmempresa = panFiltro.add<Edit>("edtNmempresa");
  PageControl& pgc = form.add<PageControl>("pgcPadrao");
  TabSheet& tshLista = pgc.add<TabSheet>("tshFolhaDados");
  Edit& edtLista = tshLista.add<Edit>("edtLista");
  TabSheet& tshDados = pgc.add<TabSheet>("tshFormulario");
  Panel& panInfo = tshDados.add<Panel>("panInfoEmp");
  MaskEdit& medFilial = panInfo.add<MaskEdit>("medFilial");
  MaskEdit& medDocumento = panInfo.add<MaskEdit>("medDocumento");
  std::vector<std::string> trace;

  FocusForm() {
    // Each control of the fixture writes its enters and exits into one shared trace. A control
    // that a test adds later has no handlers, and a test that assigns OnExit replaces the one set
    // here.
    for (Control* c : form.descendants()) {
      c->OnEnter = [this](Control& s) { trace.push_back("enter " + s.name()); };
      c->OnExit = [this](Control& s) { trace.push_back("exit " + s.name()); };
    }
  }
  void start(Control& c) {
    // A failed ASSERT returns from this helper, not from the test that called it. The clear at the
    // end drops the events of the set-up move, so a test sees just its own.
    ASSERT_EQ(form.focus(c), Outcome::Done);
    ASSERT_EQ(form.activeControl(), &c);
    trace.clear();
  }
  using Trace = std::vector<std::string>;
};

TEST_F(FocusForm, LeavesInnermostFirstAndEntersOutermostFirstShowingTheHiddenPage) {
  start(medCdEmpresa);
  ASSERT_EQ(pgc.activePage(), &tshLista);
  // The two fields share no container below the form, so both chains run in full: two exits from
  // the inside out, then four enters from the outside in.
  EXPECT_EQ(form.focus(medFilial), Outcome::Done);
  EXPECT_EQ(trace, (Trace{"exit medCdEmpresa", "exit panFiltro", "enter pgcPadrao",
                          "enter tshFormulario", "enter panInfoEmp", "enter medFilial"}));
  EXPECT_EQ(pgc.activePage(), &tshDados);
  EXPECT_EQ(form.activeControl(), &medFilial);
}

TEST_F(FocusForm, ContainerIsLeftOnceWhenTheFocusLeavesItNotBetweenItsChildren) {
  start(medFilial);
  form.focus(medDocumento);
  // Both fields lie in panInfoEmp, so neither it nor anything above it is left or entered.
  EXPECT_EQ(trace, (Trace{"exit medFilial", "enter medDocumento"}));
  trace.clear();
  form.focus(edtNmempresa);
  EXPECT_EQ(trace, (Trace{"exit medDocumento", "exit panInfoEmp", "exit tshFormulario",
                          "exit pgcPadrao", "enter panFiltro", "enter edtNmempresa"}));
}

TEST_F(FocusForm, AbortInOnExitKeepsTheFocusAndRunsNothingElse) {
  start(medFilial);
  bool afterAbort = false;
  // This replaces the fixture's handler, so it has to write the trace entry itself. Abort() does
  // not return to the handler, which afterAbort checks.
  medFilial.OnExit = [&](Control&) {
    trace.emplace_back("exit medFilial");
    Abort();
    afterAbort = true;
  };
  EXPECT_EQ(form.focus(medCdEmpresa), Outcome::Aborted);
  EXPECT_FALSE(afterAbort);
  EXPECT_EQ(form.activeControl(), &medFilial);
  EXPECT_EQ(trace, Trace{"exit medFilial"});

  // The panel was never left: leaving it later runs its exit, once.
  medFilial.OnExit = nullptr;
  // With its handler removed medFilial leaves silently, so the list below starts at the panel.
  trace.clear();
  form.focus(medCdEmpresa);
  EXPECT_EQ(trace, (Trace{"exit panInfoEmp", "exit tshFormulario", "exit pgcPadrao",
                          "enter panFiltro", "enter medCdEmpresa"}));
}

TEST_F(FocusForm, ContainerExitThatRefusesPutsTheFocusBackOnTheField) {
  start(medCdEmpresa);
  int panelExits = 0;
  // The counter takes the place of the fixture's handler, which is why no "exit panFiltro" can
  // show in the trace.
  panFiltro.OnExit = [&](Control&) {
    ++panelExits;
    // The field's own exit has already run by now, so this call enters it a second time.
    medCdEmpresa.setFocus();  // as a failing company check does before its message
    Abort();
  };
  EXPECT_EQ(form.focus(medFilial), Outcome::Aborted);
  EXPECT_EQ(form.activeControl(), &medCdEmpresa);
  EXPECT_EQ(pgc.activePage(), &tshDados);  // shown before the move, as the host does
  EXPECT_EQ(panelExits, 1);
  // The field is entered again; the panel, never left, is not.
  EXPECT_EQ(trace, (Trace{"exit medCdEmpresa", "enter medCdEmpresa"}));

  trace.clear();
  form.focus(edtLista);
  EXPECT_EQ(panelExits, 2);  // still inside the panel: leaving it checks again
}

TEST_F(FocusForm, HandlerThatMovesTheFocusElsewhereWins) {
  start(medFilial);
  medFilial.OnExit = [&](Control& s) {
    trace.push_back("exit " + s.name());
    // The request made inside the exit replaces the outer one. The containers are still left once
    // each, and medCdEmpresa is not entered at all.
    edtNmempresa.setFocus();
  };
  form.focus(medCdEmpresa);
  EXPECT_EQ(form.activeControl(), &edtNmempresa);
  EXPECT_EQ(trace, (Trace{"exit medFilial", "exit panInfoEmp", "exit tshFormulario",
                          "exit pgcPadrao", "enter panFiltro", "enter edtNmempresa"}));
}

TEST_F(FocusForm, CanFocusNeedsVisibleAndEnabledUpTheChain) {
  EXPECT_TRUE(medFilial.canFocus());  // on a page not shown: still focusable
  panInfo.setEnabled(false);
  EXPECT_FALSE(medFilial.canFocus());
  // A target that cannot take the focus gives Ignored, distinct from the Aborted of a handler that
  // refuses.
  EXPECT_EQ(form.focus(medFilial), Outcome::Ignored);
  EXPECT_FALSE(medFilial.setFocus());
  panInfo.setEnabled(true);
  // Hiding the sheet itself blocks its children, unlike merely not being the active page.
  tshDados.setVisible(false);
  EXPECT_FALSE(medFilial.canFocus());
  tshDados.setVisible(true);
  form.setVisible(false);
  EXPECT_FALSE(medFilial.setFocus());
  EXPECT_EQ(form.activeControl(), nullptr);
  EXPECT_FALSE(form.add<Label>("lbl").canFocus());
}

TEST_F(FocusForm, ClickingATabLeavesTheFieldAndAsksOnChanging) {
  start(medFilial);
  bool allow = false;
  int changes = 0;
  // The handler reads allow at each call, so it refuses the first click and agrees to the second.
  pgc.OnChanging = [&](Control&, bool& ok) { ok = allow; };
  pgc.OnChange = [&](Control&) { ++changes; };

  // Done is returned although the page stays: the focus did move, and the caller must look at
  // activePage() to learn about the page.
  EXPECT_EQ(form.selectPage(tshLista), Outcome::Done);
  EXPECT_EQ(pgc.activePage(), &tshDados);  // refused by OnChanging
  EXPECT_EQ(form.activeControl(), &pgc);   // but the tab strip took the focus
  // The page control was already entered as a container of medFilial, so it has neither an exit
  // nor an enter here.
  EXPECT_EQ(trace, (Trace{"exit medFilial", "exit panInfoEmp", "exit tshFormulario"}));
  EXPECT_EQ(changes, 0);

  allow = true;
  EXPECT_EQ(form.selectPage(tshLista), Outcome::Done);
  EXPECT_EQ(pgc.activePage(), &tshLista);
  EXPECT_EQ(changes, 1);

  tshDados.setEnabled(false);
  EXPECT_EQ(form.selectPage(tshDados), Outcome::Ignored);
}

TEST_F(FocusForm, HidingThePageThatHoldsTheFocusMovesItToThePageControl) {
  start(medFilial);
  pgc.setActivePage(tshLista);  // from the program: no OnChange
  EXPECT_EQ(form.activeControl(), &pgc);
  EXPECT_EQ(trace, (Trace{"exit medFilial", "exit panInfoEmp", "exit tshFormulario"}));
}

TEST_F(FocusForm, TabKeyFollowsTabOrderAndSkipsWhatCannotTakeTheFocus) {
  medCdEmpresa.setTabStop(false);
  start(edtNmempresa);
  form.pressKey(keys::Tab);
  EXPECT_EQ(form.activeControl(), &edtLista);  // pages not shown are skipped
  pgc.setActivePage(tshDados);
  // medDocumento was added after medFilial. Order -1 puts it in front, so the next Tab goes to
  // medFilial instead of wrapping.
  medDocumento.setTabOrder(-1);
  start(medDocumento);
  form.pressKey(keys::Tab);
  EXPECT_EQ(form.activeControl(), &medFilial);
  form.pressKey(keys::Tab);
  EXPECT_EQ(form.activeControl(), &edtNmempresa);  // wraps, medCdEmpresa is no tab stop
  // Going backwards from the first stop wraps to the last one.
  form.pressKey(keys::Tab, kShift);
  EXPECT_EQ(form.activeControl(), &medFilial);
}

TEST_F(FocusForm, NamesAreUniqueAndFoundWithoutRegardToCase) {
  EXPECT_EQ(form.find("MEDFILIAL"), &medFilial);
  EXPECT_EQ(&form.get<Panel>("panInfoEmp"), &panInfo);
  // The name exists but belongs to a Panel, and a wrong type is reported like a missing control.
  EXPECT_THROW(form.get<Edit>("panInfoEmp"), std::out_of_range);
  // medFilial sits in another panel on another page: a name is unique over the whole form,
  // whatever its case.
  EXPECT_THROW(panFiltro.add<Edit>("medfilial"), std::logic_error);
  EXPECT_THROW(panFiltro.add<TabSheet>("tshSolta"), std::logic_error);
  std::vector<std::string> inside;
  panInfo.forEachDescendant([&](Control& c) { inside.push_back(c.name()); });
  EXPECT_EQ(inside, (Trace{"medFilial", "medDocumento"}));
}

}  // namespace
}  // namespace toolkit
