// The operator re-schedules the last installment of an account on the "Parcelas" tab: the
// opening and its refusals, the split of the principal with the adjustment's shares, the checks
// of each posted row, the motive, new rows deleted and cancelled, and Cancel.

#include <gtest/gtest.h>

#include <functional>

#include "reschedule_fixture.hpp"

namespace {

using namespace reschedtest;
using screentest::commandLetters;
using toolkit::DataSetState;
using toolkit::Outcome;

// Follows 1.000,00 with an adjustment of 100,00 through one split. The typed 400 is 40% of the
// principal and takes 40,00; the new row is offered the 600,00 and 60,00 left over. A stored row
// keeps its original value of 1.000,00 when its own value changes, while a new row's original
// value equals the value it carries.
TEST(Rescheduling, SplitIntoTwoCarriesThePrincipalAndTheAdjustmentToTheCent) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  ASSERT_EQ(r.rows(),
            (std::vector<std::string>{"001|10/01/2027|1.000,00|100,00|1.100,00|1.000,00|"}));
  ASSERT_EQ(r.alter(), Outcome::Done) << print(r.errors());
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
  // The stored installment counts as posted from the start, so an opened re-scheduling has nothing
  // left to carry until its value is lowered.
  EXPECT_EQ(r.remainder(), 0);
  EXPECT_EQ(commandLetters(f), "OC");
  EXPECT_FALSE(f.medCdEmpresa.enabled());
  EXPECT_EQ(f.lblSaldoParc.caption(),
            "Valor a parcelar: 1.000,00 | Parcelado: 1.000,00 | Restante: 0,00");

  ASSERT_EQ(r.type(0, "VRATUAPAG", "400"), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.type(0, "CDMOTIPARC", "1"), Outcome::Done) << print(r.errors());
  // No post() is needed before this: Insert posts the row in edit first, with its checks, and only
  // then adds the new one. The first row must therefore already have its motive.
  ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
  ASSERT_TRUE(r.errors().empty()) << print(r.errors());
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Insert);
  // The new row starts with the whole remainder and the due date of the row it was added from.
  const int fresh = f.cdsParcelas.displayRow();
  // With two rows, 1 - fresh is the other one, whichever of them the grid shows first.
  EXPECT_EQ(r.row(1 - fresh), "001|10/01/2027|400,00|40,00|440,00|1.000,00|01");
  EXPECT_EQ(r.row(fresh), "02|10/01/2027|600,00|60,00|660,00|600,00|");
  EXPECT_EQ(f.lblSaldoParc.caption(),
            "Valor a parcelar: 1.000,00 | Parcelado: 400,00 | Restante: 600,00");

  // The new row copied the due date 10/01/2027, so a later one has to be typed. Its value is left
  // as offered, which makes this row complete the split.
  ASSERT_EQ(r.type(fresh, "DTATUAVENPAG", "10/02/2027"), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.type(fresh, "CDMOTIPARC", "2"), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|400,00|40,00|440,00|1.000,00|01",
                                                "02|10/02/2027|600,00|60,00|660,00|600,00|02"}));
  EXPECT_EQ(r.remainder(), 0);
  EXPECT_EQ(f.estadoParcelamento().vrSomaAjuste, 100);
  // Nothing left to carry: no further row.
  ASSERT_EQ(r.insert(), Outcome::Aborted);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 2);
  EXPECT_TRUE(r.errors().empty()) << print(r.errors());
}

// The last installment split as typed: its own new value first, then one new row per value,
// each with motive "01"; every row posted.
void split(Rescheduling& r, const std::vector<std::string>& values) {
  // An ASSERT that fails in here ends split() but not the test that called it.
  ASSERT_EQ(r.alter(), Outcome::Done) << print(r.errors());
  // Row 0 is the last installment because the tests calling this use contracts of a single
  // installment. The list of values must not be empty: at(0) throws on an empty one.
  ASSERT_EQ(r.type(0, "VRATUAPAG", values.at(0)), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.type(0, "CDMOTIPARC", "01"), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  auto& s = r.parcelas();
  for (std::size_t i = 1; i < values.size(); ++i) {
    ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
    // Asked anew on every turn, since a new row is shown above the row it was added from and not
    // at the end of the grid.
    const int row = s.displayRow();
    ASSERT_EQ(r.type(row, "VRATUAPAG", values[i]), Outcome::Done) << print(r.errors());
    ASSERT_EQ(r.type(row, "CDMOTIPARC", "01"), Outcome::Done) << print(r.errors());
    ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  }
  ASSERT_TRUE(r.errors().empty()) << print(r.errors());
  // With no row in edit, the running sums cover the whole split, which the callers rely on when
  // they compare totals.
  ASSERT_EQ(s.state(), DataSetState::Browse);
}

// 333,33 of 1.000,00 is a proportion of 0,33333, rounded to 0,33 before it is applied, so the
// first two rows take 33,00 and not 33,33. The completing row is not computed that way: it takes
// 100,00 - 66,00 = 34,00, which keeps the total exact.
TEST(Rescheduling, ThirdsTakeRoundedSharesAndTheCompletingRowTheRest) {
  Rescheduling r;
  r.open();
  split(r, {"333,33", "333,33", "333,34"});
  EXPECT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|333,33|33,00|366,33|1.000,00|01",
                                                "02|10/01/2027|333,33|33,00|366,33|333,33|01",
                                                "03|10/01/2027|333,34|34,00|367,34|333,34|01"}));
  EXPECT_EQ(r.remainder(), 0);
}

// Each check of a posted row, in order, with the row left in edit as typed.
TEST(Rescheduling, ARowIsCheckedInOrderWhenPosted) {
  // The typed pairs are entered in the order given, all on the one installment. The interest is
  // last and has a default, so a case names it just when it differs.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;  // on the last installment
    const char* error;                                       // "" when it posts
    const char* focus;                                       // the column to correct
    std::int64_t interest = 10000;
  };
  // The limits are tried from both sides: 13/12/2026 is refused and 14/12/2026, the entry date
  // itself, posts; 1000,01 is refused and 1000 posts. A value of 0,004 is too small for a share of
  // the adjustment as well, so the single error expected there shows that the value is checked
  // before the share.
  const Case cases[] = {
      {"no due date",
       {{"DTATUAVENPAG", ""}, {"CDMOTIPARC", "1"}},
       "Data de vencimento deve ser informada.",
       "DTATUAVENPAG"},
      {"due before the entry date",
       {{"DTATUAVENPAG", "13/12/2026"}, {"CDMOTIPARC", "1"}},
       "Data de emissão deve ser maior ou igual à data de entrada.",
       "DTATUAVENPAG"},
      {"due on the entry date", {{"DTATUAVENPAG", "14/12/2026"}, {"CDMOTIPARC", "1"}}, "", ""},
      {"a principal that rounds to nothing",
       {{"VRATUAPAG", "0,004"}, {"CDMOTIPARC", "1"}},
       "Valor deve ser informado.",
       "VRATUAPAG"},
      {"above the remainder",
       {{"VRATUAPAG", "1000,01"}, {"CDMOTIPARC", "1"}},
       "Soma das parcelas deve ser igual ao valor da conta.",
       "VRATUAPAG"},
      {"equal to the remainder", {{"VRATUAPAG", "1000"}, {"CDMOTIPARC", "1"}}, "", ""},
      {"no motive",
       {{"VRATUAPAG", "400"}},
       "Motivo de parcelamento deve ser informado.",
       "CDMOTIPARC"},
      {"a share of the adjustment that rounds to nothing",
       {{"VRATUAPAG", "4"}, {"CDMOTIPARC", "1"}},
       "Valor do ajuste deve ser maior que zero.",
       "VRATUAPAG"},
      {"no adjustment to share", {{"VRATUAPAG", "4"}, {"CDMOTIPARC", "1"}}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescheduling r(Contract{.interest = c.interest});
    r.open();
    auto& f = r.form();
    // The due date cases are built around this entry date; if the stored contract changes, this
    // stops the test before they mislead.
    ASSERT_EQ(f.cdsParcelas.fieldByName("DTENTRSAID").asString(), "14/12/2026");
    ASSERT_EQ(r.alter(), Outcome::Done) << print(r.errors());
    for (const auto& [field, text] : c.typed)
      ASSERT_EQ(r.type(0, field, text), Outcome::Done) << field << print(r.errors());
    const Outcome posted = r.post();
    // An empty error text marks a case that must post.
    if (*c.error == 0) {
      EXPECT_EQ(posted, Outcome::Done) << print(r.errors());
      EXPECT_TRUE(r.errors().empty()) << print(r.errors());
      EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
      continue;
    }
    EXPECT_EQ(posted, Outcome::Aborted);
    EXPECT_EQ(r.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
    EXPECT_EQ(f.dbgParcelas.selectedColumn()->fieldName(), c.focus);
    // The row in edit is out of the sums until it posts.
    EXPECT_EQ(f.estadoParcelamento().vrSomaParc, 0);
  }
  {
    SCOPED_TRACE("without adjustment the share is nothing");
    Rescheduling r(Contract{.interest = 0});
    r.open();
    // The same 4,00 that is refused above for a share of nothing must pass when the whole
    // adjustment is zero; the test is on there being something to share, not on the share alone.
    split(r, {"4", "996"});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|4,00|0,00|4,00|1.000,00|01",
                                                  "02|10/01/2027|996,00|0,00|996,00|996,00|01"}));
  }
}

// A motive is checked at two moments. Leaving its column looks up a code that was typed, widens it
// and fills the description; posting the row asks that there be one at all.
TEST(Rescheduling, TheMotiveIsStoredInItsFullWidthAndMustBeRegistered) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  ASSERT_EQ(r.alter(), Outcome::Done);
  ASSERT_EQ(r.type(0, "CDMOTIPARC", "1"), Outcome::Done);
  // Leaving the column checks it.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "VRATUAPAG")), Outcome::Done)
      << print(r.errors());
  // The typed "1" is stored as "01", the form in which the motive is registered.
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "CDMOTIPARC"), "01");
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "DSMOTIPARC"), "Renegociação com a instituição");

  ASSERT_EQ(r.type(0, "CDMOTIPARC", "99"), Outcome::Done);
  EXPECT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "VRATUAPAG")), Outcome::Aborted);
  EXPECT_EQ(r.errors(),
            std::vector<std::string>{"Motivo de parcelamento informado não cadastrado."});
  // The description found for "01" must not stay beside the refused code, and the cursor is held
  // in the column until the code is corrected.
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "DSMOTIPARC"), "");
  EXPECT_EQ(f.dbgParcelas.selectedColumn()->fieldName(), "CDMOTIPARC");

  // An empty motive may be left; only the post asks for one.
  r.env.ui.clearLog();
  ASSERT_EQ(r.type(0, "CDMOTIPARC", ""), Outcome::Done);
  EXPECT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "VRATUAPAG")), Outcome::Done);
  EXPECT_TRUE(r.errors().empty()) << print(r.errors());
}

// Picking from the list is another way to start a re-scheduling, so it has to go through the same
// server check as the Alterar button or typing, and lock the form in the same way.
TEST(Rescheduling, TheMotiveListPicksIntoTheRowAndOpensTheRescheduling) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "CDMOTIPARC")), Outcome::Done);
  // The choice is scripted before the click, because the list opens and is answered within it.
  r.env.ui.pickWhere("CDMOTIPARC", "03");
  ASSERT_EQ(f.clickEditButton(f.dbgParcelas), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.env.ui.lastTable().title, "Motivo de Parcelamento");
  EXPECT_EQ(r.env.ui.lastTable().rows.size(), 4u);
  // One call shows that picking ran the start check, and ran it once.
  EXPECT_EQ(r.env.calls("GetVerificaAjBoleto"), 1);
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  EXPECT_TRUE(f.mnuConfirmar.enabled());
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "CDMOTIPARC"), "03");
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "DSMOTIPARC"), "Redução da parcela");

  Rescheduling empty;
  empty.open();
  // Emptied after open() and before the button is pressed, so that the list finds nothing to
  // offer. The message is then the sole effect: no re-scheduling is opened for a pick that cannot
  // be made.
  empty.env.emptyQuery("qryMotivoParc");
  auto& g = empty.form();
  ASSERT_EQ(g.selectCell(g.dbgParcelas, 0, col(g, "CDMOTIPARC")), Outcome::Done);
  ASSERT_EQ(g.clickEditButton(g.dbgParcelas), Outcome::Done);
  EXPECT_EQ(empty.errors(), std::vector<std::string>{"Não há motivo de parcelamento cadastrado."});
  EXPECT_EQ(g.cdsParcelas.state(), DataSetState::Browse);
}

// Stored installments before the last one take no input, show no button and are never deleted
// from the grid.
TEST(Rescheduling, OnlyTheLastInstallmentAndNewRowsTakeInput) {
  Rescheduling r(Contract{.installments = 3, .total = 90000, .interest = 0});
  r.open();
  auto& f = r.form();
  ASSERT_EQ(f.cdsParcelas.recordCount(), 3);
  EXPECT_EQ(f.ultimaParcela(), 3);
  // A reference to the live column: its read-only flag and button style change as the cursor
  // moves, and the checks below read them at each position.
  const toolkit::Column& motivo = *f.dbgParcelas.columnByField("CDMOTIPARC");
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "VRATUAPAG")), Outcome::Done);
  EXPECT_TRUE(f.dbgParcelas.columnByField("VRATUAPAG")->readOnly());
  EXPECT_EQ(motivo.buttonStyle(), toolkit::ButtonStyle::Auto);
  // Ignored rather than Aborted: a read-only cell takes no text, so no check runs and no message
  // is due.
  EXPECT_EQ(r.type(0, "VRATUAPAG", "1"), Outcome::Ignored);
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "CDMOTIPARC")), Outcome::Done);
  // The outcome may be anything short of a failure. What counts is the next check, that no list
  // was offered for a row that cannot take a motive.
  EXPECT_NE(f.clickEditButton(f.dbgParcelas), Outcome::Failed);
  EXPECT_EQ(r.env.ui.count(framework::dialogs::ScriptedDialogs::Kind::Pick), 0);
  // The key is handled without an error, so the outcome says nothing here; the unchanged number of
  // rows is the proof.
  EXPECT_EQ(r.key(toolkit::keys::Delete, toolkit::kCtrl), Outcome::Done);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 3);
  // Columns other than the three inputs never edit.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 2, col(f, "VRFINALBPAG")), Outcome::Done);
  // Editing is an option of the whole grid, switched by the column the cursor is on, whereas the
  // read-only flag belongs to the single column.
  EXPECT_FALSE(f.dbgParcelas.option(toolkit::GridOption::Editing));

  ASSERT_EQ(f.selectCell(f.dbgParcelas, 2, col(f, "CDMOTIPARC")), Outcome::Done);
  EXPECT_TRUE(f.dbgParcelas.option(toolkit::GridOption::Editing));
  EXPECT_FALSE(motivo.readOnly());
  EXPECT_EQ(motivo.buttonStyle(), toolkit::ButtonStyle::Ellipsis);
  // Even while a re-scheduling is open, the stored last installment stays.
  ASSERT_EQ(r.alter(), Outcome::Done);
  EXPECT_EQ(r.key(toolkit::keys::Delete, toolkit::kCtrl), Outcome::Done);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 3);
  EXPECT_TRUE(r.errors().empty()) << print(r.errors());
}

// Two different reasons lead to the same silent refusal. First no re-scheduling is open; then one
// is, but the stored installment still carries the full 1.000,00 and the remainder is zero.
// Neither shows a message, so the caller learns of it from the outcome alone.
TEST(Rescheduling, NoRowIsAddedOutsideAReschedulingNorWithNothingLeft) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  EXPECT_EQ(r.insert(), Outcome::Aborted);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 1);
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
  ASSERT_EQ(r.alter(), Outcome::Done);
  EXPECT_EQ(r.insert(), Outcome::Aborted);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 1);
  EXPECT_TRUE(r.errors().empty());
}

// Deleting 03 frees 200,00 of principal and 20,00 of adjustment. The old 04 becomes 03, which
// closes the gap in the numbers, and takes both on top of its own: 300,00 + 200,00 = 500,00 and
// 30,00 + 20,00 = 50,00.
TEST(Rescheduling, DeletingANewRowRenumbersTheOthersAndTheLastTakesTheRemainder) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  split(r, {"400", "100", "200", "300"});
  ASSERT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|400,00|40,00|440,00|1.000,00|01",
                                                "02|10/01/2027|100,00|10,00|110,00|100,00|01",
                                                "03|10/01/2027|200,00|20,00|220,00|200,00|01",
                                                "04|10/01/2027|300,00|30,00|330,00|300,00|01"}));
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 2, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_EQ(r.key(toolkit::keys::Delete, toolkit::kCtrl), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|400,00|40,00|440,00|1.000,00|01",
                                                "02|10/01/2027|100,00|10,00|110,00|100,00|01",
                                                "03|10/01/2027|500,00|50,00|550,00|500,00|01"}));
  // The row that took the remainder waits in edit, so the operator can still change it before it
  // counts.
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "03");
  // nrProxParc holds the highest number in use, not the next one: 3 here, and the insert below
  // gets 04.
  EXPECT_EQ(f.estadoParcelamento().nrProxParc, 3);
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.remainder(), 0);
  EXPECT_EQ(f.estadoParcelamento().vrSomaAjuste, 100);
  // The next new row follows the renumbered ones.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 2, col(f, "VRATUAPAG")), Outcome::Done);
  // Lowering 03 to 250 leaves 250,00 to carry, without which no row could be added. Its motive is
  // still set from before, so the post that comes with Insert passes.
  ASSERT_EQ(r.type(2, "VRATUAPAG", "250"), Outcome::Done);
  ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "04");
}

// Cancelling a new row removes it and hands what it would have carried to the row that was current
// when it was added. The two halves differ in that row: the stored last installment is posted
// straight away, another new row is left in edit.
TEST(Rescheduling, CancellingANewRowGivesTheRemainderToTheCurrentRow) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  split(r, {"400"});
  ASSERT_EQ(r.insert(), Outcome::Done);
  ASSERT_EQ(r.key(toolkit::keys::Escape), Outcome::Done) << print(r.errors());
  // The last installment takes the whole principal back and is posted at once.
  EXPECT_EQ(r.rows(),
            (std::vector<std::string>{"001|10/01/2027|1.000,00|100,00|1.100,00|1.000,00|01"}));
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
  EXPECT_EQ(r.remainder(), 0);
  // The number 2 given to the cancelled row is free again, so the next new row is 02 and not 03.
  EXPECT_EQ(f.estadoParcelamento().nrProxParc, 1);
  // The re-scheduling is still open.
  EXPECT_TRUE(f.mnuConfirmar.enabled());

  // A new row after a posted new one: that one takes the remainder and waits in edit.
  ASSERT_EQ(r.type(0, "VRATUAPAG", "400"), Outcome::Done);
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.insert(), Outcome::Done);
  ASSERT_EQ(r.type(f.cdsParcelas.displayRow(), "VRATUAPAG", "100"), Outcome::Done);
  ASSERT_EQ(r.type(f.cdsParcelas.displayRow(), "CDMOTIPARC", "2"), Outcome::Done);
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  // Puts the cursor on 02 so that this row, and not the stored installment, is the one the
  // cancelled row goes back to. It carries 100,00 and 500,00 is left over, hence the 600 expected
  // below.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 1, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_EQ(r.insert(), Outcome::Done);
  ASSERT_EQ(r.key(toolkit::keys::Escape), Outcome::Done) << print(r.errors());
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "02");
  // The field's own text, without the decimals and separators the grid shows.
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "VRATUAPAG"), "600");
  EXPECT_EQ(f.estadoParcelamento().nrProxParc, 2);
}

// An answer of true for the next call of a server check. For the checks it is queued for below,
// true means that the re-scheduling is blocked.
wire::Reply yes() {
  wire::Reply r;
  r.result = wire::Node(true);
  return r;
}

// Forty shares of 2,5% each round up to 3% of the adjustment: the last installment, given back
// the rest on a cancelled row, would carry a negative adjustment; it waits in edit instead.
TEST(Rescheduling, ARebalancedLastInstallmentIsNotPostedWithANegativeAdjustment) {
  // The figures: 25 of 1.000,00 is 0,025, rounded up to 0,03, so a row takes 3,00 and 39 rows take
  // 117,00 of an adjustment of 100,00. They carry 975,00 of principal, which leaves 25,00 and lets
  // one more row be added.
  Rescheduling r;
  r.open();
  auto& f = r.form();
  std::vector<std::string> values(39, "25");
  split(r, values);
  ASSERT_EQ(f.estadoParcelamento().vrSomaAjuste, 117);
  // 001 has to be current when the row is added, since it is then the one that gets the remainder
  // back.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 0, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "001");
  ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.key(toolkit::keys::Escape), Outcome::Done) << print(r.errors());
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "001");
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  // With 001 in edit, the 38 other rows hold 38 x 3,00 = 114,00, and what is left for it is 100,00
  // - 114,00 = -14,00. Posting it at once, as is done for a last installment with a sound
  // adjustment, would bring a negative value into the sums.
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "VRAJUSTE"), "-14");
  // Its post goes through the checks, which refuse it.
  EXPECT_EQ(r.post(), Outcome::Aborted);
  EXPECT_EQ(r.errors(), std::vector<std::string>{"Valor do ajuste deve ser maior que zero."});
  // The refused post leaves the row out of the sums, so these are still the shares of the other 38
  // rows.
  EXPECT_EQ(f.estadoParcelamento().vrSomaAjuste, 114);
}

// A new row left as it came, by a click on another row, is dropped like a cancelled one.
TEST(Rescheduling, LeavingAnUntouchedNewRowDropsIt) {
  // Lowering 02 from 600 to 500 leaves 100,00 for a third row. The post moves the cursor up to
  // 001, so that is the row the new one is added from and shown above.
  Rescheduling r;
  r.open();
  auto& f = r.form();
  split(r, {"400", "600"});
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 1, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_EQ(r.type(1, "VRATUAPAG", "500"), Outcome::Done);
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
  ASSERT_EQ(f.cdsParcelas.displayRow(), 0);  // shown above the row it was added from
  // Display row 2 is installment 02: the untouched new row is at 0 and 001 at 1. Whether the move
  // itself completes is left open, as long as it does not fail.
  const Outcome o = f.selectCell(f.dbgParcelas, 2, col(f, "DTATUAVENPAG"));
  EXPECT_NE(o, Outcome::Failed) << print(r.errors());
  EXPECT_EQ(f.cdsParcelas.recordCount(), 2);
  // Whatever row took the remainder, the sums follow the rows.
  const auto& e = f.estadoParcelamento();
  // Adds up the posted rows as the form should have, leaving out a row in edit. The test does not
  // settle which row received the 100,00; it asks that the sum agree with whatever the grid shows.
  double valor = 0;
  for (int row = 0; row < f.cdsParcelas.displayRowCount(); ++row)
    if (!(f.cdsParcelas.state() != DataSetState::Browse && row == f.cdsParcelas.displayRow()))
      valor +=
          f.cdsParcelas.displayValue(row, f.cdsParcelas.fieldByName("VRATUAPAG").index()).number();
  EXPECT_DOUBLE_EQ(e.vrSomaParc, valor) << print(r.rows()) << print(r.errors());
  // The dropped row gives its number back, so the count is at 2 again.
  EXPECT_EQ(e.nrProxParc, 2) << print(r.rows()) << static_cast<int>(f.cdsParcelas.state());
}

// Typing into the installment starts a re-scheduling by itself, so the refusals are provoked with
// a typed value and no click on Alterar. After any of them the form must look as if nothing had
// been tried: old value, browsing, Confirm disabled and the company field free.
TEST(Rescheduling, EachRefusedStartSaysWhyAndOpensNothing) {
  struct Case {
    const char* name;
    std::function<void(Rescheduling&)> arrange;
    const char* error;
    // Zero shows that the refusal came before this call was made. It is one where the call itself
    // gives the reason, by its answer or by failing.
    int serverChecks;  // calls of GetVerificaAjBoleto
  };
  // Changes the stored installments of the contract's document directly in the database; the
  // contract here has just one.
  auto installment = [](Rescheduling& r, const std::string& set) {
    r.env.server.exec("UPDATE CONTAPAGAR SET " + set + " WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                      {r.stored.branch, r.stored.entry});
  };
  // A bill has no key of the contract, so it is found through the bill number its installment
  // holds.
  auto bill = [](Rescheduling& r, const std::string& set) {
    r.env.server.exec("UPDATE BOLETOPAG SET " + set +
                          " WHERE NRLANBOLPAG IN (SELECT NRLANBOLPAG FROM CONTAPAGAR WHERE "
                          "CDFILIAL = ? AND NRLANCTONF = ?)",
                      {r.stored.branch, r.stored.entry});
  };
  const Case cases[] = {
      {"processing date blocked", [](Rescheduling& r) { r.env.replyNext("DtProcBloq", yes()); },
       "Operações do módulo de contas a pagar estão bloqueadas para a data de processamento.", 0},
      {"operator barred", [](Rescheduling& r) { r.env.replyNext("GetBloq_Incluir", yes()); },
       "Operação bloqueada! Operador não possui permissão para Incluir conta do tipo Real.", 0},
      {"real bill", [&](Rescheduling& r) { bill(r, "IDBPAGREAL = 'S'"); },
       "Operação bloqueada! Conta relacionada a um boleto real não pode ser alterada.", 0},
      {"written off", [&](Rescheduling& r) { installment(r, "IDSTATPAG = 'B'"); },
       "Operação bloqueada! Conta baixada não pode ser alterada.", 0},
      {"anticipated", [&](Rescheduling& r) { installment(r, "NRLANCANTECIPA = '0000000001'"); },
       "Operação bloqueada! Conta antecipada não pode ser alterada.", 0},
      {"bill sent to the bank", [&](Rescheduling& r) { bill(r, "IDSITUCNABP = '02'"); },
       "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada.", 0},
      {"bill with adjustments of its own",
       [](Rescheduling& r) { r.env.replyNext("GetVerificaAjBoleto", yes()); },
       "Operação bloqueada! Boleto da parcela possui ajustes que não foram gerados pelo "
       "empréstimo.",
       1},
      {"server fault",
       [](Rescheduling& r) { r.env.failNext("GetVerificaAjBoleto", "Servidor ocupado."); },
       "Servidor ocupado.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescheduling r;
    // Runs before open(), so that the screen loads the changed rows and the scripted answers are
    // in place when the checks ask for them.
    c.arrange(r);
    r.open();
    auto& f = r.form();
    EXPECT_EQ(r.type(0, "VRATUAPAG", "400"), Outcome::Aborted);
    EXPECT_EQ(r.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(r.env.calls("GetVerificaAjBoleto"), c.serverChecks);
    // The busy state entered for the start must be left on a refusal too, and also when the server
    // call fails.
    EXPECT_EQ(r.env.ui.busyDepth(), 0);
    EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
    // The typed 400 must not reach the row: the start is refused before the value is taken.
    EXPECT_EQ(screentest::cur(f.cdsParcelas, "VRATUAPAG"), "1000");
    EXPECT_FALSE(f.mnuConfirmar.enabled());
    EXPECT_TRUE(f.medCdEmpresa.enabled());
  }
}

// Cancel with a row in edit abandons only that row; with none it asks and reloads the account.
TEST(Rescheduling, CancelAbandonsTheRowInEditOrTheWholeReschedulingAfterAsking) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  split(r, {"400", "600"});
  // Typing takes the posted 600,00 out of the sums. Cancel has to put back both the row and its
  // share in the sums, or the remainder checked below would not be zero.
  ASSERT_EQ(r.type(1, "VRATUAPAG", "500"), Outcome::Done);
  ASSERT_EQ(f.click(f.sbtCancelar), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.rows(), (std::vector<std::string>{"001|10/01/2027|400,00|40,00|440,00|1.000,00|01",
                                                "02|10/01/2027|600,00|60,00|660,00|600,00|01"}));
  EXPECT_EQ(r.remainder(), 0);
  EXPECT_TRUE(f.mnuConfirmar.enabled());
  EXPECT_TRUE(f.mnuCancelar.enabled());
  EXPECT_FALSE(f.medCdEmpresa.enabled());
  // Abandoning one row is settled on the screen; the account is not read again.
  EXPECT_EQ(r.env.calls("GetContasParcelas"), 0);

  // Nothing is in edit now, so the same button concerns the whole re-scheduling and asks first.
  // The answer is queued before the click that raises the question; a No keeps both rows and
  // leaves the re-scheduling open.
  r.env.ui.answerNo();
  ASSERT_EQ(f.click(f.sbtCancelar), Outcome::Done);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 2);
  EXPECT_TRUE(f.mnuConfirmar.enabled());

  r.env.ui.answerYes();
  ASSERT_EQ(f.click(f.sbtCancelar), Outcome::Done) << print(r.errors());
  EXPECT_EQ(r.env.calls("GetContasParcelas"), 1);
  // Nothing had been sent to the server, so the account comes back as stored, with the full
  // principal and without the motive typed during the split.
  EXPECT_EQ(r.rows(),
            (std::vector<std::string>{"001|10/01/2027|1.000,00|100,00|1.100,00|1.000,00|"}));
  EXPECT_FALSE(f.mnuConfirmar.enabled());
  EXPECT_TRUE(f.medCdEmpresa.enabled());
  // The balance line belongs to an open re-scheduling and is emptied with it.
  EXPECT_EQ(f.lblSaldoParc.caption(), "");
  EXPECT_TRUE(r.errors().empty()) << print(r.errors());
}

}  // namespace
