// A new installation as its administrator sets it up: an empty database, the example set of
// docs/example imported, one operator created with pag16000-admin's library. That operator
// logs in, picks the company, and includes, saves, re-schedules and deletes a contract through
// the screen, as on the demo.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/operators.hpp"
#include "server/admin/transfer.hpp"
#include "tests/Cli_pag16000/screen/screen_fixture.hpp"

namespace {

using server::storage::Dialect;
using server::storage::Param;
using toolkit::Outcome;

// Passed as the setup of the screen environment, so the database is filled before ANA logs in. It
// has to be a void function because ASSERT_TRUE returns from it: when the import writes nothing,
// no operator is created and the first problem collected becomes the failure message, or an empty
// text when the import reported none.
void newInstallation(server::storage::Db& db) {
  std::vector<std::string> problems;
  auto r =
      server::admin::importPaths(db, {std::filesystem::path(PAG_SOURCE_DIR) / "docs" / "example"},
                                 false, [&](const std::string& p) { problems.push_back(p); });
  ASSERT_TRUE(r.written) << (problems.empty() ? "" : problems.front());
  server::admin::OperatorChange ana;
  ana.name = "Ana Souza";
  ana.companies = std::vector<std::string>{"01"};
  ana.password = testsupport::kDemoPassword;  // the one the session logs in with
  server::admin::addOperator(db, "ANA", ana);
}

class NewInstallation : public ::testing::TestWithParam<Dialect> {
 protected:
  // The operador given here must be the code newInstallation passes to addOperator, and the
  // password there the one the session uses. With seed set to false the rows come from the setup
  // alone, which is why the test below can count whole tables.
  NewInstallation()
      : env(screentest::Options{
            .seed = false, .operador = "ANA", .dialect = GetParam(), .setup = newInstallation}) {}

  std::string errors() { return ::testing::PrintToString(env.ui.errors()); }
  std::int64_t count(const std::string& sql, const server::storage::Params& p = {}) {
    return env.server.count(sql, p);
  }
  int col(const char* field) {
    const toolkit::Column* c = env.form().dbgParcelas.columnByField(field);
    return c ? c->index() : -1;
  }
  Outcome cell(int row, const char* field, const std::string& text) {
    return env.form().editCell(env.form().dbgParcelas, row, col(field), text);
  }

  screentest::ScreenEnv env;
};

TEST_P(NewInstallation, TheOperatorIncludesSavesReschedulesAndDeletesAContract) {
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << errors();
  ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << errors();
  // An ASSERT inside a lambda returns from the lambda, not from the test: after an input that
  // fails, the remaining ones are still typed, and the message carries the control's name to tell
  // which one it was.
  auto typed = [&](toolkit::Control& c, const std::string& text) {
    ASSERT_EQ(f.type(c, text), Outcome::Done) << c.name() << errors();
  };
  typed(f.medFilial, "0001");
  typed(f.medInscForn, "11223344000186");  // Banco Primeiro, supplier 1 of the example
  typed(f.medTipoOper, "01");
  typed(f.medDocumento, "1001");
  typed(f.edtSerie, "E");
  typed(f.depDtContrato, "14122026");
  typed(f.DtPrimVen, "14012027");
  typed(f.dbeQuant, "3");
  typed(f.medTipoConta, "000010");
  // 3.000,00 in 3 installments makes 1.000,00 of principal in each, the amount that the
  // re-scheduling further down splits into 400 and 600.
  typed(f.nedVrTotal, "3000");
  typed(f.nedVrTotAjust, "300");
  if (f.dbeCdTpAjuste.enabled()) typed(f.dbeCdTpAjuste, "0001");
  typed(f.dbeTpBaixa, "01");
  ASSERT_EQ(f.focus(f.dbgContas), Outcome::Done) << errors();
  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done) << errors();
  typed(f.dbeCdCCor, "001");
  typed(f.medTpLancDeb, "0001");
  typed(f.dbeDocDeb, "5501");
  typed(f.nedValorDeb, "12,5");
  typed(f.medTpLanc, "0001");
  typed(f.edtDocumento, "5500");
  ASSERT_EQ(f.focus(f.edtDsLancamento), Outcome::Done) << errors();
  ASSERT_TRUE(env.ui.errors().empty()) << errors();

  ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << errors();
  EXPECT_TRUE(env.ui.errors().empty()) << errors();
  // An ASSERT and not an EXPECT, since the rows read next are indexed at [0] and would not exist
  // without a stored contract. The condition on the operator also shows that the contract was
  // recorded under the session's login.
  ASSERT_EQ(count("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDOPERACTPG = 'ANA'"), 1);
  const auto stored = env.server.db()
                          .begin(server::storage::Mode::Read)
                          .query("SELECT CDFILIPROC, NRLANCTONF, NRSEQUENCIALEMP FROM EMPRESTIMO");
  const server::storage::Params doc{Param(stored[0].text(0)), Param(stored[0].text(1))};
  EXPECT_EQ(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CREDITOEMP"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DEBITOEMP"), 1);
  EXPECT_GT(count("SELECT COUNT(*) FROM LANCCONTABIL"),
            0);  // booked: the ledger accounts are there

  // The last installment re-scheduled into two.
  ASSERT_TRUE(f.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {stored[0].text(2)}));
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done) << errors();
  // The account has to be current before the installment is changed: the Parcelas tab edits the
  // account the list stands on. Moving inside f.run gives an Outcome to check, as the other screen
  // actions do.
  ASSERT_EQ(f.run([&] { f.cdsContasFormulario.last(); }), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done) << errors();
  ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << errors();
  auto& s = f.cdsParcelas;
  ASSERT_EQ(cell(s.displayRow(), "VRATUAPAG", "400"), Outcome::Done) << errors();
  ASSERT_EQ(cell(s.displayRow(), "CDMOTIPARC", "1"), Outcome::Done) << errors();
  // This row number serves to select the old installment before the key is pressed. Insert adds a
  // row and makes it the current one, so displayRow is asked again for the cells typed after it.
  const int row = s.displayRow();
  ASSERT_EQ(f.selectCell(f.dbgParcelas, row, col("VRATUAPAG")), Outcome::Done) << errors();
  ASSERT_EQ(f.pressKey(f.dbgParcelas, toolkit::keys::Insert), Outcome::Done) << errors();
  ASSERT_EQ(cell(s.displayRow(), "DTATUAVENPAG", "14/04/2027"), Outcome::Done) << errors();
  ASSERT_EQ(cell(s.displayRow(), "VRATUAPAG", "600"), Outcome::Done) << errors();
  ASSERT_EQ(cell(s.displayRow(), "CDMOTIPARC", "1"), Outcome::Done) << errors();
  ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << errors();
  EXPECT_TRUE(env.ui.errors().empty()) << errors();
  EXPECT_EQ(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc), 4);

  // The whole document deleted.
  ASSERT_EQ(f.selectPage(f.tshFolhaDados), Outcome::Done) << errors();
  env.ui.clearLog();
  env.ui.answerYes();
  env.ui.menuItem("mnuExcluirDocumento");
  ASSERT_EQ(f.click(f.sbtExcluir), Outcome::Done) << errors();
  EXPECT_TRUE(env.ui.errors().empty()) << errors();
  // Counted without keys because the database held this one contract: a row left behind, be it a
  // bank movement of the credit or of the debit, shows up here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CONTAPAGAR"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM MOVBANCO"), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, NewInstallation, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
