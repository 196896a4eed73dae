// The operator corrects generated accounts in the grid before confirming: the checks of an
// edited row and its net value, the columns that take input, and rows never added or deleted.

#include <gtest/gtest.h>

#include "calc_fixture.hpp"

namespace {

using namespace calctest;
using toolkit::DataSetState;
using toolkit::Outcome;

// Outros, 1.000,00 in 3 with 100,00 of interest, first due 31/01/2024, generated.
void generated(Inclusion& inc) {
  // Each test starts from the same three rows, and the texts expected below depend on the header
  // defaults staying as they are.
  inc.start();
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
  // The tests address grid rows 0 to 2, so they need exactly three accounts.
  ASSERT_EQ(inc.form().cdsContasFormulario.recordCount(), 3);
}

// Each case edits the first row of a fresh inclusion, then selects the second row to force the
// post. A refused post must report one error, keep the row in edit and put the selection on the
// cell at fault; Escape must then restore the generated values.
TEST(AccountEditing, AnEditedRowIsCheckedInOrderWhenPosted) {
  struct Edit {
    const char* field;
    const char* typed;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;  // on the first row
    const char* error;        // "" when the post goes through
    const char* focusField;   // the column shown for correction
  };
  // The limits are probed from both sides: 30/01/2024 is one day too early, while 31/01/2024, the
  // first due date itself, passes although the message says "maior que". The principal 0,004 is
  // not zero as typed but becomes 0,00 at two decimals. In the case with three faults the edits
  // are made in reverse, so the date being reported shows that the order of typing does not
  // matter.
  const Case cases[] = {
      {"no due date",
       {{"DTATUAVENPAG", ""}},
       "Data de vencimento deve ser informada.",
       "DTATUAVENPAG"},
      {"due before the first due date",
       {{"DTATUAVENPAG", "30/01/2024"}},
       "Data de vencimento deve ser maior que a data do primeiro vencimento.",
       "DTATUAVENPAG"},
      {"principal that rounds to nothing",
       {{"VRATUAPAG", "0,004"}},
       "Valor líquido deve ser informado.",
       "VRATUAPAG"},
      {"no description",
       {{"DSCONTAPAG", ""}},
       "Descrição da conta deve ser informada.",
       "DSCONTAPAG"},
      {"blank description",
       {{"DSCONTAPAG", "   "}},
       "Descrição da conta deve ser informada.",
       "DSCONTAPAG"},
      {"no interest", {{"VRAJUSTE", "0"}}, "Valor do ajuste deve ser informado.", "VRAJUSTE"},
      {"the first failing check is the one reported",
       {{"VRAJUSTE", "0"}, {"DSCONTAPAG", ""}, {"DTATUAVENPAG", ""}},
       "Data de vencimento deve ser informada.",
       "DTATUAVENPAG"},
      {"due on the first due date itself", {{"DTATUAVENPAG", "31/01/2024"}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inclusion inc;
    generated(inc);
    auto& f = inc.form();
    // All edits of a case stay on row 0, so nothing is posted between them and the checks see them
    // together.
    for (const Edit& e : c.edits)
      ASSERT_EQ(f.editCell(f.dbgContas, 0, col(f, e.field), e.typed), Outcome::Done)
          << e.field << errors(inc);
    // Moving to the next row posts the edited one.
    const Outcome posted = f.selectCell(f.dbgContas, 1, col(f, "DSCONTAPAG"));
    // An empty message marks a case whose post must succeed.
    if (*c.error == 0) {
      EXPECT_EQ(posted, Outcome::Done) << errors(inc);
      EXPECT_TRUE(inc.env.ui.errors().empty()) << errors(inc);
      EXPECT_EQ(f.cdsContasFormulario.state(), DataSetState::Browse);
      continue;
    }
    // The refusal also cancels the move, which is why the record number below is still 1, counted
    // from one, for grid row 0.
    EXPECT_EQ(posted, Outcome::Aborted);
    EXPECT_EQ(inc.env.ui.errors(), std::vector<std::string>{c.error});
    // The row stays in edit with what was typed, the cell to correct selected.
    EXPECT_EQ(f.cdsContasFormulario.state(), DataSetState::Edit);
    EXPECT_EQ(f.cdsContasFormulario.recNo(), 1);
    EXPECT_EQ(f.activeControl(), &f.dbgContas);
    EXPECT_EQ(f.dbgContas.selectedIndex(), col(f, c.focusField));
    EXPECT_TRUE(f.dbgContas.option(toolkit::GridOption::Editing));
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
    // Escape gives the row back as it was.
    ASSERT_EQ(f.pressKey(f.dbgContas, toolkit::keys::Escape), Outcome::Done);
    EXPECT_EQ(f.cdsContasFormulario.state(), DataSetState::Browse);
    // The net value is principal plus interest: 333,33 + 33,33 = 366,66.
    EXPECT_EQ(inc.row(0), "00|001|31/01/2024|333,33|EMPRESTIMO 001/003|366,66|33,33|A|TEMP|*");
  }
}

// The net value column takes no input, so the post has to bring it up to date. Here one row gets a
// new principal and the next a new interest, each posted by selecting the row below.
TEST(AccountEditing, PostingAnEditedRowRecomputesItsNetValue) {
  Inclusion inc;
  generated(inc);
  auto& f = inc.form();
  ASSERT_EQ(f.editCell(f.dbgContas, 0, col(f, "VRATUAPAG"), "500"), Outcome::Done);
  ASSERT_EQ(f.editCell(f.dbgContas, 0, col(f, "DTATUAVENPAG"), "15/02/2024"), Outcome::Done);
  ASSERT_EQ(f.selectCell(f.dbgContas, 1, col(f, "VRATUAPAG")), Outcome::Done) << errors(inc);
  // 500,00 + 33,33 = 533,33; the new due date plays no part in the sum.
  EXPECT_EQ(inc.row(0), "00|001|15/02/2024|500,00|EMPRESTIMO 001/003|533,33|33,33|A|TEMP|*");
  ASSERT_EQ(f.editCell(f.dbgContas, 1, col(f, "VRAJUSTE"), "40"), Outcome::Done);
  ASSERT_EQ(f.selectCell(f.dbgContas, 2, col(f, "VRAJUSTE")), Outcome::Done) << errors(inc);
  // 333,33 + 40,00 = 373,33, this time from a changed interest.
  EXPECT_EQ(inc.row(1), "00|002|29/02/2024|333,33|EMPRESTIMO 002/003|373,33|40,00|A|TEMP|*");
  // Totals that no longer add up are the confirmation's business, not the row's.
  EXPECT_TRUE(inc.env.ui.errors().empty()) << errors(inc);
  // Editing leaves the schedule as generated: going through the header changes nothing.
  ASSERT_EQ(f.focus(f.dbeQuant), Outcome::Done);
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done);
  EXPECT_EQ(inc.row(1), "00|002|29/02/2024|333,33|EMPRESTIMO 002/003|373,33|40,00|A|TEMP|*");
}

// A text that is no calendar date fails while the cell is being edited, before any post: February
// 2024 ends on the 29th. The field keeps its generated date.
TEST(AccountEditing, ADueDateThatIsNoDateIsRefusedInTheCell) {
  Inclusion inc;
  generated(inc);
  auto& f = inc.form();
  EXPECT_EQ(f.editCell(f.dbgContas, 0, col(f, "DTATUAVENPAG"), "31/02/2024"), Outcome::Aborted);
  EXPECT_EQ(inc.env.ui.errors(), std::vector<std::string>{"Data inválida: 31/02/2024."});
  EXPECT_EQ(f.cdsContasFormulario.fieldByName("DTATUAVENPAG").asString(), "31/01/2024");
}

// The grid switches its Editing option as the selected column changes, so each column is first
// selected, then typed into. The same table is used again on a stored contract, where even the
// writable columns must ignore the typing.
TEST(AccountEditing, OnlyTheFourColumnsTakeInputAndOnlyWhileIncluding) {
  Inclusion inc;
  generated(inc);
  auto& f = inc.form();
  struct Case {
    const char* field;
    const char* typed;
    bool writable;
  };
  // The values typed into writable columns must differ from those of the third row (31/03/2024,
  // 333,34, EMPRESTIMO 003/003, 33,34), or the test could not tell an accepted edit from an
  // ignored one.
  const Case cases[] = {
      {"NRSEQVENPAG", "07", false},
      {"NRPARCELAPAG", "009", false},
      {"DTATUAVENPAG", "01/03/2024", true},
      {"VRATUAPAG", "300", true},
      {"DSCONTAPAG", "AJUSTADA", true},
      {"VRLIQUIDO", "1", false},
      {"VRAJUSTE", "20", true},
      {"IDSTATPAG", "B", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_EQ(f.selectCell(f.dbgContas, 2, col(f, c.field)), Outcome::Done) << errors(inc);
    EXPECT_EQ(f.dbgContas.option(toolkit::GridOption::Editing), c.writable);
    const std::string before = f.cdsContasFormulario.fieldByName(c.field).asString();
    const Outcome typed = f.editCell(f.dbgContas, 2, col(f, c.field), c.typed);
    EXPECT_EQ(typed, c.writable ? Outcome::Done : Outcome::Ignored);
    // Checks both directions at once: a writable field must have changed and a read-only one must
    // not.
    EXPECT_EQ(f.cdsContasFormulario.fieldByName(c.field).asString() == before, !c.writable);
  }
  // The loop never leaves the third row, so its edits are still unposted; Escape drops them.
  ASSERT_EQ(f.pressKey(f.dbgContas, toolkit::keys::Escape), Outcome::Done);

  // A stored contract's accounts are only shown.
  screentest::ScreenEnv env;
  auto& g = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  ASSERT_EQ(g.selectPage(g.tshFormulario), Outcome::Done);
  // No cell may accept input here, whatever its writable flag says.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("stored ") + c.field);
    EXPECT_EQ(g.editCell(g.dbgContas, 0, col(g, c.field), c.typed), Outcome::Ignored);
  }
  // None of the ignored attempts may have put the stored set into edit.
  EXPECT_EQ(g.cdsContasFormulario.state(), DataSetState::Browse);
}

// Takes a copy of the rows, tries each key that could add or delete one, and compares. The set
// must also end in Browse, with no half-made row pending.
TEST(AccountEditing, TheGridNeitherAddsNorDeletesRows) {
  Inclusion inc;
  generated(inc);
  auto& f = inc.form();
  const std::vector<std::string> rows = inc.rows();
  // Row 2 is the last, so Down would step past the end. The column is a writable one, so the
  // refusals cannot be put down to a grid that is closed to editing.
  ASSERT_EQ(f.selectCell(f.dbgContas, 2, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_TRUE(f.dbgContas.option(toolkit::GridOption::Editing));
  // Below the last row, Insert, and Ctrl+Delete (asked nothing: the key never arrives).
  EXPECT_EQ(f.pressKey(f.dbgContas, toolkit::keys::Down), Outcome::Aborted);
  EXPECT_EQ(f.pressKey(f.dbgContas, toolkit::keys::Insert), Outcome::Aborted);
  EXPECT_EQ(f.pressKey(f.dbgContas, toolkit::keys::Delete, toolkit::kCtrl), Outcome::Done);
  EXPECT_EQ(inc.rows(), rows);
  EXPECT_EQ(f.cdsContasFormulario.state(), DataSetState::Browse);
  // No deletion question was shown either, so the rows were not merely saved by an answer of no.
  EXPECT_EQ(inc.env.ui.count(framework::dialogs::ScriptedDialogs::Kind::Question), 0);
  EXPECT_TRUE(inc.env.ui.errors().empty()) << errors(inc);
}

}  // namespace
