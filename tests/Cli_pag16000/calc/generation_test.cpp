// Generation of a new contract's accounts as the operator meets it: on leaving the header
// panel, once until a figure changes, refused field by field, under each schedule, and the
// header controls that feed it.

#include <gtest/gtest.h>

#include <functional>

#include "Cli_pag16000/screen/unit_vars.hpp"
#include "calc_fixture.hpp"

namespace {

using namespace calctest;
using toolkit::DataSetState;
using toolkit::Outcome;

TEST(Generation, LeavingTheHeaderBuildsTheAccountsOnceUntilAFigureChanges) {
  Inclusion inc;
  inc.start();
  auto& f = inc.form();
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
  EXPECT_EQ(inc.rows(), (std::vector<std::string>{
                            "00|001|31/01/2024|333,33|EMPRESTIMO 001/003|366,66|33,33|A|TEMP|*",
                            "00|002|29/02/2024|333,33|EMPRESTIMO 002/003|366,66|33,33|A|TEMP|*",
                            "00|003|31/03/2024|333,34|EMPRESTIMO 003/003|366,68|33,34|A|TEMP|*"}));
  EXPECT_EQ(f.cdsContasFormulario.state(), DataSetState::Browse);
  EXPECT_EQ(f.cdsContasFormulario.recNo(), 1);
  EXPECT_EQ(f.dbgContas.rowCount(), 3);  // the grid follows the set again
  EXPECT_EQ(f.contasGeradas, 1);
  EXPECT_EQ(f.nedValorCre.text(), "1.000,00");  // the credit is the loan
  // The guards are back for the operator's edits.
  EXPECT_TRUE(static_cast<bool>(f.cdsContasFormulario.BeforeInsert));
  EXPECT_TRUE(static_cast<bool>(f.cdsContasFormulario.BeforePost));

  // An operator's correction survives going through the header again without a change, and a
  // change of the contract date, which the schedule does not read.
  ASSERT_EQ(f.editCell(f.dbgContas, 1, col(f, "DSCONTAPAG"), "PARCELA REVISTA"), Outcome::Done);
  ASSERT_EQ(f.selectCell(f.dbgContas, 0, col(f, "DSCONTAPAG")), Outcome::Done) << errors(inc);
  ASSERT_EQ(inc.type(f.depDtContrato, "02012024"), Outcome::Done);
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
  EXPECT_EQ(inc.row(1), "00|002|29/02/2024|333,33|PARCELA REVISTA|366,66|33,33|A|TEMP|*");

  // A new count rebuilds every row; the corrected one is gone.
  ASSERT_EQ(inc.type(f.dbeQuant, "4"), Outcome::Done);
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
  EXPECT_EQ(inc.rows(), (std::vector<std::string>{
                            "00|001|31/01/2024|250,00|EMPRESTIMO 001/004|275,00|25,00|A|TEMP|*",
                            "00|002|29/02/2024|250,00|EMPRESTIMO 002/004|275,00|25,00|A|TEMP|*",
                            "00|003|31/03/2024|250,00|EMPRESTIMO 003/004|275,00|25,00|A|TEMP|*",
                            "00|004|30/04/2024|250,00|EMPRESTIMO 004/004|275,00|25,00|A|TEMP|*"}));
  EXPECT_TRUE(inc.env.ui.errors().empty()) << errors(inc);
}

// Exactly the figures the schedule is built from mark the accounts for rebuilding, and only
// while a contract is being included.
TEST(Generation, OnlyTheScheduleFiguresMarkTheAccountsForRebuilding) {
  struct Case {
    const char* name;
    std::function<Outcome(Inclusion&)> change;
    bool rebuilds;
  };
  const Case cases[] = {
      {"first due date", [](Inclusion& i) { return i.type(i.form().DtPrimVen, "15022024"); }, true},
      {"count", [](Inclusion& i) { return i.type(i.form().dbeQuant, "2"); }, true},
      {"loan amount", [](Inclusion& i) { return i.type(i.form().nedVrTotal, "900"); }, true},
      {"total interest", [](Inclusion& i) { return i.type(i.form().nedVrTotAjust, "90"); }, true},
      {"rate", [](Inclusion& i) { return i.type(i.form().nedVRTXJUROSEMP, "3"); }, true},
      {"schedule", [](Inclusion& i) { return i.form().chooseItem(i.form().cbbAmortiza, 2); }, true},
      {"contract date", [](Inclusion& i) { return i.type(i.form().depDtContrato, "05012024"); },
       false},
      {"observation", [](Inclusion& i) { return i.type(i.form().dbrObs, "Renegociado"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inclusion inc;
    inc.start();
    ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
    ASSERT_EQ(inc.form().contasGeradas, 1);
    ASSERT_EQ(c.change(inc), Outcome::Done) << errors(inc);
    EXPECT_EQ(inc.form().contasGeradas, c.rebuilds ? 0 : 1);
  }

  // Showing stored contracts writes the same controls without touching the flag.
  screentest::ScreenEnv env;
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  auto& f = env.form();
  for (const screentest::Stored* c : {&env.c2, &env.c3}) {
    ASSERT_TRUE(f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {c->branch, c->sequence}));
    EXPECT_EQ(f.contasGeradas, 1);
  }
}

// Each check with the field the operator must correct. The first failing check is the one
// reported, nothing is generated and the flag stays as it was.
TEST(Generation, RefusalsPutTheFocusOnTheFieldAtFault) {
  struct Case {
    const char* name;
    std::function<void(Header&)> header;
    std::function<void(Inclusion&)> after;  // once the header is typed
    const char* error;
    const char* focus;
  };
  const auto noAfter = [](Inclusion&) {};
  const Case cases[] = {
      {"no contract date", [](Header&) {},
       [](Inclusion& i) { ASSERT_EQ(i.form().paste(i.form().depDtContrato, ""), Outcome::Done); },
       "Data do contrato deve ser informada.", "depDtContrato"},
      {"first due date before the contract",
       [](Header& h) {
         h.contrato = "31012024";
         h.primeiro = "30012024";
       },
       noAfter, "Primeiro vencimento deve ser maior ou igual a data de contrato.", "DtPrimVen"},
      {"no count", [](Header& h) { h.quant = ""; }, noAfter,
       "Quantidade de parcelas deve ser informada.", "dbeQuant"},
      {"no count and no loan: the count comes first",
       [](Header& h) {
         h.quant = "";
         h.total = "0";
       },
       noAfter, "Quantidade de parcelas deve ser informada.", "dbeQuant"},
      {"no loan amount", [](Header& h) { h.total = "0"; }, noAfter,
       "Valor das parcelas deve ser informado.", "nedVrTotal"},
      {"count 0", [](Header& h) { h.quant = "00"; }, noAfter,
       "Quantidade de parcelas deve ser maior que zero.", "dbeQuant"},
      {"0,01 in 3",
       [](Header& h) {
         h.total = "0,01";
         h.juros = "";
       },
       noAfter,
       "Valor total do empréstimo não pode ser dividido para o número de parcelas informadas.",
       "nedVrTotal"},
      {"0,10 in 6",
       [](Header& h) {
         h.total = "0,1";
         h.quant = "6";
         h.juros = "";
       },
       noAfter, "Quantidade de parcelas inválida! O valor da última parcela ficará incorreto.",
       "dbeQuant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inclusion inc;
    c.header(inc.header);
    inc.start();
    c.after(inc);
    auto& f = inc.form();
    EXPECT_EQ(inc.leaveHeader(), Outcome::Aborted);
    EXPECT_EQ(inc.env.ui.errors(), std::vector<std::string>{c.error});
    ASSERT_NE(f.activeControl(), nullptr);
    EXPECT_EQ(f.activeControl()->name(), c.focus);
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
    EXPECT_EQ(f.cdsContasFormulario.recordCount(), 0);
    EXPECT_EQ(f.contasGeradas, 0);
    EXPECT_TRUE(static_cast<bool>(f.cdsContasFormulario.BeforeInsert));
    EXPECT_TRUE(static_cast<bool>(f.cdsContasFormulario.BeforePost));
  }
}

// A typed date that was never stored (the confirmation generates without the field being left)
// is checked like a date edit checks it.
TEST(Generation, AnUnstoredTextThatIsNoDateIsRefusedInTheDateField) {
  Inclusion inc;
  inc.start();
  auto& f = inc.form();
  ASSERT_EQ(inc.type(f.DtPrimVen, "31022024"), Outcome::Done);
  EXPECT_EQ(f.run([&] { f.Calc_Vencimentos(); }), Outcome::Aborted);
  EXPECT_EQ(inc.env.ui.errors(), std::vector<std::string>{"Data inválida: 31/02/2024."});
  EXPECT_EQ(f.activeControl(), &f.DtPrimVen);
  EXPECT_EQ(f.cdsContasFormulario.recordCount(), 0);
}

// What each schedule writes of its own: the account keys, the description and, for "SAC" and
// "PRICE", the total interest they work out.
TEST(Generation, EachScheduleNumbersItsAccountsAndGivesTheTotalInterest) {
  struct Case {
    int amortizacao;
    const char* total;
    const char* juros;
    const char* taxa;
    std::vector<std::string> rows;
    const char* totalInterest;
  };
  const Case cases[] = {
      // Leaving the rate field already made a total of it, which is then spread evenly.
      {0,
       "1000",
       "",
       "2",
       {"00|001|31/01/2024|333,33|EMPRESTIMO 001/003|340,00|6,67|A|TEMP|*",
        "00|002|29/02/2024|333,33|EMPRESTIMO 002/003|340,00|6,67|A|TEMP|*",
        "00|003|31/03/2024|333,34|EMPRESTIMO 003/003|340,00|6,66|A|TEMP|*"},
       "20,00"},
      {1,
       "1200",
       "",
       "1",
       {"01|00|31/01/2024|400,00|EMPRESTIMO 01/03|412,00|12,00|A|TEMP|*",
        "02|00|29/02/2024|400,00|EMPRESTIMO 02/03|408,00|8,00|A|TEMP|*",
        "03|00|31/03/2024|400,00|EMPRESTIMO 03/03|404,00|4,00|A|TEMP|*"},
       "24,00"},
      {2,
       "1000",
       "",
       "1",
       {"01|00|31/01/2024|330,02|EMPRESTIMO 01/03|340,02|10,00|A|TEMP|*",
        "02|00|29/02/2024|333,32|EMPRESTIMO 02/03|340,02|6,70|A|TEMP|*",
        "03|00|31/03/2024|336,66|EMPRESTIMO 03/03|340,02|3,37|A|TEMP|*"},
       "20,07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amortizacao);
    Inclusion inc;
    inc.header.amortizacao = c.amortizacao;
    inc.header.total = c.total;
    inc.header.juros = c.juros;
    inc.header.taxa = c.taxa;
    inc.start();
    ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);
    EXPECT_EQ(inc.rows(), c.rows);
    EXPECT_EQ(inc.form().nedVrTotAjust.text(), c.totalInterest);
    EXPECT_EQ(inc.form().contasGeradas, 1);
  }
}

// The IOF debit must stay below the loan. The rows are built before that check, and stay for
// the operator to see, but the flag stays 0 so that the next trigger builds them again.
TEST(Generation, DebitNotBelowTheLoanIsRefusedAfterTheRowsAreBuilt) {
  Inclusion inc;
  inc.start();
  auto& f = inc.form();
  ASSERT_EQ(f.run([&] { f.nedValorDeb.setValue(1000); }), Outcome::Done);
  EXPECT_EQ(inc.leaveHeader(), Outcome::Aborted);
  EXPECT_EQ(inc.env.ui.errors(),
            std::vector<std::string>{"Valor do débito deve ser menor que o valor do empréstimo."});
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  EXPECT_EQ(f.cdsContasFormulario.recordCount(), 3);
  EXPECT_EQ(f.contasGeradas, 0);
  EXPECT_EQ(f.nedValorCre.text(), "0,00");

  inc.env.ui.clearLog();
  ASSERT_EQ(f.run([&] {
    f.nedValorDeb.setValue(999.99);
    f.Calc_Vencimentos();
  }),
            Outcome::Done)
      << errors(inc);
  EXPECT_EQ(f.contasGeradas, 1);
  EXPECT_EQ(f.nedValorCre.text(), "1.000,00");

  // Without the IOF debit the value is not compared.
  f.chbDebitoIOF.setChecked(false);
  ASSERT_EQ(f.run([&] {
    f.nedValorDeb.setValue(5000);
    f.contasGeradas = 0;
    f.Calc_Vencimentos();
  }),
            Outcome::Done)
      << errors(inc);
}

// --- the controls that feed generation ---------------------------------------------------------

TEST(HeaderControls, OutrosRateAndTotalInterestFollowEachOther) {
  Inclusion inc;
  inc.header.total = "10000";
  inc.header.juros = "1000";
  inc.start();
  auto& f = inc.form();
  EXPECT_EQ(f.nedVRTXJUROSEMP.text(), "10,00000");
  EXPECT_DOUBLE_EQ(pag16000::vrJurosAux, 10);
  // Going through the rate field recomputes the total from the exact rate: it stays.
  ASSERT_EQ(f.focus(f.nedVRTXJUROSEMP), Outcome::Done);
  ASSERT_EQ(f.focus(f.medFilial), Outcome::Done);
  EXPECT_EQ(f.nedVrTotAjust.text(), "1.000,00");

  // A total that is no round rate: the rate shown is rounded, the total is kept to the cent.
  ASSERT_EQ(inc.type(f.nedVrTotAjust, "333,33"), Outcome::Done);
  ASSERT_EQ(f.focus(f.nedVRTXJUROSEMP), Outcome::Done);
  EXPECT_EQ(f.nedVRTXJUROSEMP.text(), "3,33000");
  ASSERT_EQ(f.focus(f.medFilial), Outcome::Done);
  EXPECT_EQ(f.nedVrTotAjust.text(), "333,33");

  // With no total the typed rate makes one.
  ASSERT_EQ(inc.type(f.nedVrTotAjust, "0"), Outcome::Done);
  ASSERT_EQ(inc.type(f.nedVRTXJUROSEMP, "2"), Outcome::Done);
  ASSERT_EQ(f.focus(f.medFilial), Outcome::Done);
  EXPECT_EQ(f.nedVrTotAjust.text(), "200,00");

  // A total typed before the loan amount relates it to nothing: the rate is left alone.
  ASSERT_EQ(inc.type(f.nedVrTotal, "0"), Outcome::Done);
  ASSERT_EQ(inc.type(f.nedVrTotAjust, "50"), Outcome::Done);
  ASSERT_EQ(f.focus(f.medFilial), Outcome::Done);
  EXPECT_EQ(f.nedVRTXJUROSEMP.text(), "2,00000");
  EXPECT_TRUE(inc.env.ui.errors().empty()) << errors(inc);
}

TEST(HeaderControls, ScheduleChoiceAndTheAdjustmentType) {
  Inclusion inc;
  inc.header.juros = "";
  inc.start();
  auto& f = inc.form();
  EXPECT_FALSE(f.dbeCdTpAjuste.enabled());

  // Interest opens the adjustment type.
  ASSERT_EQ(inc.type(f.nedVRTXJUROSEMP, "1,5"), Outcome::Done);
  for (const toolkit::Control* c : {static_cast<const toolkit::Control*>(&f.lblTpAjuste),
                                    static_cast<const toolkit::Control*>(&f.dbeCdTpAjuste),
                                    static_cast<const toolkit::Control*>(&f.btpTpAjuste)})
    EXPECT_TRUE(c->enabled()) << c->name();
  ASSERT_EQ(inc.type(f.dbeCdTpAjuste, "0001"), Outcome::Done);

  // "SAC" works out its own total: the field closes, the rate stays.
  EXPECT_EQ(f.nedVrTotAjust.text(), "15,00");
  ASSERT_EQ(f.chooseItem(f.cbbAmortiza, 1), Outcome::Done);
  EXPECT_EQ(f.nedVrTotAjust.text(), "0,00");
  EXPECT_FALSE(f.nedVrTotAjust.enabled());
  EXPECT_FALSE(f.lblVrTotJur.enabled());
  EXPECT_EQ(f.nedVRTXJUROSEMP.text(), "1,50000");
  EXPECT_TRUE(f.dbeCdTpAjuste.enabled());

  // Back to "Outros": no interest at all, so the adjustment type closes and is cleared.
  ASSERT_EQ(f.chooseItem(f.cbbAmortiza, 0), Outcome::Done);
  EXPECT_EQ(f.nedVrTotAjust.text(), "0,00");
  EXPECT_EQ(f.nedVRTXJUROSEMP.text(), "0,00000");
  EXPECT_TRUE(f.nedVrTotAjust.enabled());
  EXPECT_TRUE(f.lblVrTotJur.enabled());
  EXPECT_FALSE(f.dbeCdTpAjuste.enabled());
  EXPECT_FALSE(f.btpTpAjuste.enabled());
  EXPECT_EQ(f.dbeCdTpAjuste.text(), "");
  EXPECT_TRUE(f.cdsEmpLeasing.fieldByName("CDAJUCTPAG").isNull());
}

TEST(HeaderControls, KeyFiltersAndTheCountLimit) {
  Inclusion inc;
  inc.start();
  auto& f = inc.form();
  struct Case {
    toolkit::CustomEdit& edit;
    const char* typed;
    const char* shown;  // before leaving the field
  };
  const Case cases[] = {
      {f.dbeQuant, "1+2-.e", "12"},
      {f.dbeQuant, "3,E/4", "34"},
      {f.nedVrTotal, "-1234567890", "123456789"},
      {f.nedVrTotal, "12,345", "12,34"},
      {f.nedVrTotAjust, "-9876543210,5", "987654321,5"},
      {f.nedVRTXJUROSEMP, "-1234567", "12345"},
      {f.nedVRTXJUROSEMP, "1,1234567", "1,12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.name() + " " + c.typed);
    ASSERT_EQ(f.focus(f.medFilial), Outcome::Done);
    ASSERT_EQ(inc.type(c.edit, c.typed), Outcome::Done);
    EXPECT_EQ(c.edit.text(), c.shown);
  }

  // The count is limited when the field is left.
  ASSERT_EQ(inc.type(f.dbeQuant, "359"), Outcome::Done);
  EXPECT_EQ(f.focus(f.medFilial), Outcome::Done);
  ASSERT_EQ(inc.type(f.dbeQuant, "360"), Outcome::Done);
  EXPECT_EQ(f.focus(f.medFilial), Outcome::Aborted);
  EXPECT_EQ(inc.env.ui.errors(),
            std::vector<std::string>{"A quantidade de parcela deve ser menor do que 360."});
  EXPECT_EQ(f.activeControl(), &f.dbeQuant);
}

}  // namespace
