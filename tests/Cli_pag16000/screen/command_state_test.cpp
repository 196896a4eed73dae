// Which commands and tabs are open, as the operator meets the screen: one table of situations,
// each reached by driving the screen, with what the toolbar and the page tabs must show.

#include <gtest/gtest.h>

#include <functional>

#include "Cli_pag16000/screen/command_state.hpp"
#include "screen_fixture.hpp"

namespace {

using namespace screentest;
using toolkit::Outcome;

// Each situation drives a screen of its own through reach, then states the letters of the open
// commands and tabs. They are compared as whole strings, so their order matters, and an empty
// string means that nothing is open.
struct Situation {
  const char* name;
  bool seed = true;
  bool activate = true;
  // Runs once the environment is built. A failed ASSERT leaves only the function it stands in, so
  // the letters are still compared afterwards, on a screen that may have stopped halfway; read the
  // first failure.
  std::function<void(ScreenEnv&)> reach;
  const char* commands;
  const char* tabs;
};

void company(ScreenEnv& e) {
  ASSERT_EQ(e.chooseCompany("1"), Outcome::Done) << ::testing::PrintToString(e.ui.errors());
}
void dataPage(ScreenEnv& e) {
  company(e);
  ASSERT_EQ(e.form().selectPage(e.form().tshFormulario), Outcome::Done);
}
// Moves the cursor of the contract list, so a company must have been chosen first. The branch is
// part of the key along with the sequence.
void contract(ScreenEnv& e, const Stored& c) {
  ASSERT_TRUE(e.form().cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {c.branch, c.sequence}));
}
void include(ScreenEnv& e) {
  company(e);
  ASSERT_EQ(e.form().click(e.form().sbtIncluir), Outcome::Done)
      << ::testing::PrintToString(e.ui.errors());
}

// Include with a header from which the accounts can be generated, so that leaving it for the
// movements goes through.
void includeWithHeader(ScreenEnv& e) {
  include(e);
  ASSERT_EQ(e.form().type(e.form().dbeQuant, "3"), Outcome::Done);
  ASSERT_EQ(e.form().type(e.form().nedVrTotal, "1000"), Outcome::Done);
}

TEST(CommandState, EverySituationOfTheScreen) {
  const Situation table[] = {
      {"before a company", true, false, [](ScreenEnv&) {}, "", "L"},
      {"focus in the company panel at the start", true, true, [](ScreenEnv&) {}, "", "L"},
      {"company without contracts", false, true, company, "IVF", "L"},
      {"focus back in the company panel", true, true,
       [](ScreenEnv& e) {
         company(e);
         ASSERT_EQ(e.form().focus(e.form().medCdEmpresa), Outcome::Done);
       },
       "", "L"},
      {"list page", true, true, company, "IAEPVFB", "LDCHPJ"},
      {"data-entry page, header tab", true, true, dataPage, "IAEPVB", "LDCHPJ"},
      {"installments tab, one installment", true, true,
       [](ScreenEnv& e) {
         dataPage(e);
         // Chosen before the tab is opened, so that the tab shows the one installment of c2. With
         // a single installment the E is expected to be missing; with three it is there.
         contract(e, e.c2);
         ASSERT_EQ(e.selectTab(e.form().tshParcelas), Outcome::Done);
         ASSERT_EQ(e.form().cdsParcelas.recordCount(), 1);
       },
       "APVB", "LDCHPJ"},
      {"installments tab, three installments", true, true,
       [](ScreenEnv& e) {
         dataPage(e);
         ASSERT_EQ(e.selectTab(e.form().tshParcelas), Outcome::Done);
         // Guards the premise of the situation: with another number of installments in the seed,
         // the expected letters would be testing something else.
         ASSERT_EQ(e.form().cdsParcelas.recordCount(), 3);
       },
       "AEPVB", "LDCHPJ"},
      {"adjustments tab", true, true,
       [](ScreenEnv& e) {
         dataPage(e);
         ASSERT_EQ(e.selectTab(e.form().tshAjustes), Outcome::Done);
         ASSERT_FALSE(e.form().cdsAjustes.isEmpty());
       },
       "PV", "LDCHPJ"},
      {"adjustments tab without adjustments", true, true,
       [](ScreenEnv& e) {
         // Deleted before the screen loads anything, so that the tab opens on an empty set. P then
         // drops out and only V remains.
         e.server.exec("DELETE FROM AJUSTEBOLPAG");
         dataPage(e);
         ASSERT_EQ(e.selectTab(e.form().tshAjustes), Outcome::Done);
       },
       "V", "LDCHPJ"},
      {"credit page, contract with both movements", true, true,
       [](ScreenEnv& e) {
         company(e);
         ASSERT_EQ(e.form().chooseMenu(e.form().mnuCredito), Outcome::Done);
       },
       "AB", "LDCHPJ"},
      {"credit page, contract without movements", true, true,
       [](ScreenEnv& e) {
         company(e);
         contract(e, e.c3);
         ASSERT_EQ(e.form().chooseMenu(e.form().mnuCredito), Outcome::Done);
       },
       "", "LDCHPJ"},
      {"right after Include", true, true, include, "OC", "DCH"},
      // The new contract's movements are being inserted until the confirmation, so the
      // "Crédito" page stays open for them.
      {"Include, at the next recomputation", true, true,
       [](ScreenEnv& e) {
         include(e);
         // Recomputes the tabs directly after Include, to show that the same ones come out when
         // they are worked out again.
         e.form().Controla_Abas(true);
       },
       "OC", "DCH"},
      {"Include with the credit typed", true, true,
       [](ScreenEnv& e) {
         includeWithHeader(e);
         ASSERT_EQ(e.form().type(e.form().edtDsLancamento, "Crédito do empréstimo"), Outcome::Done);
       },
       "OC", "DCH"},
      {"Include with credit and debit typed (rule 3)", true, true,
       [](ScreenEnv& e) {
         includeWithHeader(e);
         ASSERT_EQ(e.form().type(e.form().edtDsLancamento, "Crédito"), Outcome::Done);
         ASSERT_EQ(e.form().type(e.form().dbeDsLancDeb, "IOF"), Outcome::Done);
         e.form().Controla_Abas(true);
       },
       "OC", "DCH"},
      {"Alter on the list page", true, true,
       [](ScreenEnv& e) {
         company(e);
         ASSERT_EQ(e.form().click(e.form().sbtAlterar), Outcome::Done);
       },
       "OC", "DH"},
      {"Alter on the credit page (movements only)", true, true,
       [](ScreenEnv& e) {
         company(e);
         ASSERT_EQ(e.form().chooseMenu(e.form().mnuCredito), Outcome::Done);
         // The page decides what Alter edits: here only C stays open, while on the list page the
         // contract is edited and DH stays open.
         ASSERT_EQ(e.form().click(e.form().sbtAlterar), Outcome::Done);
       },
       "OC", "C"},
  };
  for (const auto& s : table) {
    SCOPED_TRACE(s.name);
    // A fresh environment for each situation keeps edits and deletions, such as the removed
    // adjustments, from reaching the next.
    ScreenEnv env(s.seed, s.activate);
    s.reach(env);
    EXPECT_EQ(commandLetters(env.form()), s.commands);
    EXPECT_EQ(tabLetters(env.form()), s.tabs);
    EXPECT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
    // Every command that is off says why, and one that is on says nothing of the kind.
    auto& f = env.form();
    // Equality tests both directions at once: a disabled command without a hint fails, and so does
    // an enabled one with a hint left over from an earlier state.
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &f.mnuIncluir, &f.mnuAlterar, &f.mnuExcluir, &f.mnuProcurar, &f.mnuVerificar,
             &f.mnuConfirmar, &f.mnuCancelar, &f.mnuFiltrar, &f.mnuContab, &f.sbtIncluir,
             &f.sbtExcluir, &f.sbtContab, &f.sbtFiltro, &f.mnuQuitacao, &f.mnuProjecao,
             &f.mnuHistorico, &f.mnuListagem, &f.mnuFormulario, &f.mnuCredito})
      EXPECT_EQ(c->enabled(), c->disabledHint().empty()) << c->name() << ": " << c->disabledHint();
  }
}

// The rules alone, for the states an operator reaches only through Parts not built here.
TEST(CommandState, TabRulesOfTheMovementCombinations) {
  using pag16000::ComputeTabs;
  using pag16000::ScreenState;
  using pag16000::TabStates;
  using S = toolkit::DataSetState;
  // Only the four states vary. The accounts stay in Browse and the numbers beside the states stay
  // above zero, so no two cases differ in anything but the states passed in.
  auto state = [](S contract, S credit, S debit, S installments) {
    ScreenState s;
    s.contract = {contract, 3};
    s.credit = {credit, 1};
    s.debit = {debit, 1};
    s.installments = {installments, 2};
    s.accounts = {S::Browse, 3};
    return s;
  };
  // The flags follow the letters LDCHPJ of the table above: withMovements, with its second to
  // fourth flags set, is the DCH expected after Include, and contractOnly is the DH of Alter on
  // the list page.
  const TabStates all{true, true, true, true, true, true};
  const TabStates contractOnly{false, true, false, true, false, false};
  const TabStates withMovements{false, true, true, true, false, false};
  const TabStates movementsOnly{false, false, true, false, false, false};
  const TabStates installments{false, true, false, false, true, false};
  struct Case {
    ScreenState s;
    TabStates expected;
  };
  // While a contract is inserted, one movement in Insert or Edit is enough for withMovements; with
  // the contract in Browse, one edited movement leaves just the third tab open. The first entry is
  // reused below and must stay the one that opens everything, or the check with the mask would
  // prove less.
  const Case cases[] = {
      {state(S::Browse, S::Browse, S::Browse, S::Browse), all},
      {state(S::Edit, S::Browse, S::Browse, S::Browse), contractOnly},
      {state(S::Insert, S::Insert, S::Insert, S::Browse), withMovements},
      {state(S::Insert, S::Edit, S::Browse, S::Browse), withMovements},
      {state(S::Insert, S::Browse, S::Insert, S::Browse), withMovements},
      {state(S::Browse, S::Edit, S::Browse, S::Browse), movementsOnly},
      {state(S::Browse, S::Browse, S::Edit, S::Browse), movementsOnly},
      {state(S::Browse, S::Browse, S::Browse, S::Edit), installments},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeTabs(c.s, true), c.expected);
  // The list page stays open under the company panel's mask; nothing else does.
  EXPECT_EQ(ComputeTabs(cases[0].s, false), (TabStates{true, false, false, false, false, false}));
}

}  // namespace
