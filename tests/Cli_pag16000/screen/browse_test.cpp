// Browsing the contract list: what each contract shows, the status lights, when details are
// (not) fetched, Refresh keeping the account, and a failing load.

#include <gtest/gtest.h>

#include "Cli_pag16000/screen/unit_vars.hpp"
#include "screen_fixture.hpp"

namespace {

using namespace screentest;
using framework::dialogs::ScriptedDialogs;
using toolkit::Outcome;

void company(ScreenEnv& e) {
  ASSERT_EQ(e.chooseCompany("1"), Outcome::Done) << ::testing::PrintToString(e.ui.errors());
}

void select(ScreenEnv& e, const Stored& c) {
  ASSERT_EQ(e.form().run([&] {
    ASSERT_TRUE(
        e.form().cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {c.branch, c.sequence}));
  }),
            Outcome::Done);
}

// Moving through the list narrows movements and accounts to the contract and fills the
// inputs that are not data-aware; a missing movement reads as 0.
TEST(Browse, EachContractShowsItsOwnMovementsAccountsAndSchedule) {
  ScreenEnv env;
  auto& f = env.form();
  company(env);
  ASSERT_EQ(f.cdsEmpLeasing.recordCount(), 3);
  struct Case {
    const Stored& contract;
    double credit, debit;
    const char* schedule;
    int accounts;
  };
  const Case cases[] = {{env.c1, 1000.00, 12.34, "Outros", 3},
                        {env.c2, 1200.00, 0, "SAC", 2},
                        {env.c3, 0, 0, "PRICE", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    select(env, c.contract);
    EXPECT_DOUBLE_EQ(f.nedValorCre.value(), c.credit);
    EXPECT_DOUBLE_EQ(f.nedValorDeb.value(), c.debit);
    EXPECT_EQ(f.cbbAmortiza.text(), c.schedule);
    EXPECT_EQ(f.cdsContasFormulario.recordCount(), c.accounts);
    EXPECT_EQ(f.cdsContasFormulario.filter(), "CDFILIAL        = '" + c.contract.branch +
                                                  "' AND NRSEQUENCIALEMP = '" +
                                                  c.contract.sequence + "'");
    EXPECT_EQ(f.cdsCredito.recordCount(), c.credit > 0 ? 1 : 0);
    EXPECT_EQ(f.chbCreditoConta.checked(), c.credit > 0);
    EXPECT_EQ(f.chbDebitoIOF.checked(), c.debit > 0);
    EXPECT_DOUBLE_EQ(f.nedVrTotal.value(), f.cdsEmpLeasing.fieldByName("VRTOTALEMP").asFloat());
    // The supplier shows through its registration picture (a company's CNPJ).
    EXPECT_EQ(f.medInscForn.editMask(), "99.999.999/9999-99;0; ");
    EXPECT_EQ(f.medInscForn.text(), cur(f.cdsEmpLeasing, "NRINSJURFORN"));
  }
  // A stored contract without movements: both boxes off and closed, the credit fields closed.
  EXPECT_FALSE(f.chbCreditoConta.enabled());
  EXPECT_FALSE(f.medTpLanc.enabled());
  EXPECT_FALSE(f.medTpLancDeb.enabled());
  EXPECT_EQ(f.medTpLanc.color(), toolkit::Color::ButtonFace);
  // The list load itself left every movement of the three contracts in place.
  f.cdsDebito.setFiltered(false);
  EXPECT_EQ(f.cdsDebito.recordCount(), 1);
}

// Grey for a written-off account whatever its date, red once the processing date (14/12/2026)
// is past the due date, yellow from the due date on.
TEST(Browse, StatusLightsAgainstTheProcessingDate) {
  ScreenEnv env;
  env.server.exec(
      "UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRLANCTONF = ? AND NRPARCELAPAG = '003'",
      {server::storage::Param(env.c1.entry)});
  env.server.exec("UPDATE CONTAPAGAR SET CDMOTIPARC = '02' WHERE NRLANCTONF = ?",
                  {server::storage::Param(env.c1.entry)});
  auto& f = env.form();
  company(env);
  select(env, env.c1);
  toolkit::DBGrid& g = f.dbgContas;
  const int status = g.columnByField("IDSTATPAG")->index();
  const toolkit::Image* expected[] = {&f.imgVermelho, &f.imgAmarelo, &f.imgCinza};
  const char* due[] = {"14/11/2026", "14/12/2026", "14/01/2027"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(due[row]);
    ASSERT_EQ(f.cdsContasFormulario.displayText(
                  row, f.cdsContasFormulario.fieldByName("DTATUAVENPAG").index()),
              due[row]);
    auto look = g.cellAppearance(row, status);
    EXPECT_EQ(look.picture, expected[row]);
    EXPECT_FALSE(look.showText);
    EXPECT_EQ(look.pictureLeft, 4);
  }
  EXPECT_EQ(g.cellAppearance(0, 0).picture, nullptr);

  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done);
  EXPECT_EQ(
      f.dbgParcelas.cellAppearance(0, f.dbgParcelas.columnByField("IDSTATPAG")->index()).picture,
      &f.imgVermelho);
}

// Installments and adjustments follow the account only while nothing is being edited.
TEST(Browse, NoReloadOfDetailsDuringAnEdit) {
  ScreenEnv env;
  auto& f = env.form();
  company(env);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshAjustes), Outcome::Done);
  EXPECT_EQ(env.calls("GetAjustes"), 1);
  ASSERT_EQ(f.run([&] { f.cdsContasFormulario.next(); }), Outcome::Done);
  EXPECT_EQ(env.calls("GetAjustes"), 2);

  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
  ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done);  // the credit movement is edited
  ASSERT_TRUE(f.mnuConfirmar.enabled());
  ASSERT_EQ(f.run([&] {
    f.pgcPadrao.setActivePage(f.tshFormulario);
    f.pgcDadosEmp.setActivePage(f.tshParcelas);
    f.pgcDadosEmpChange();
    f.cdsContasFormulario.next();
  }),
            Outcome::Done);
  EXPECT_EQ(env.calls("GetAjustes"), 2);
  EXPECT_EQ(env.calls("GetParcelas"), 0);
}

// Refresh on "Parcelas" reloads accounts and installments at once and comes back to the same
// account; no per-account load runs meanwhile.
TEST(Browse, RefreshOnInstallmentsKeepsTheCurrentAccount) {
  ScreenEnv env;
  auto& f = env.form();
  company(env);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done);
  ASSERT_EQ(f.run([&] { f.cdsContasFormulario.setRecNo(2); }), Outcome::Done);
  const int parcelas = env.calls("GetParcelas");
  ASSERT_EQ(cur(f.cdsContasFormulario, "NRPARCELAPAG"), "002");

  ASSERT_EQ(f.click(f.sbtVerificar), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.calls("GetContasParcelas"), 1);
  EXPECT_EQ(env.calls("GetParcelas"), parcelas);
  EXPECT_EQ(cur(f.cdsContasFormulario, "NRPARCELAPAG"), "002");
  EXPECT_EQ(cur(f.cdsContasFormulario, "NRLANCTONF"), env.c1.entry);
  EXPECT_EQ(f.cdsContasFormulario.recordCount(), 3);
  EXPECT_EQ(f.cdsParcelas.recordCount(), 3);
  EXPECT_EQ(env.ui.busyDepth(), 0);
}

// A server fault during a load is shown once, the set keeps what it had, the busy animation
// is gone, and the account reactions still work afterwards.
TEST(Browse, FailingLoadKeepsThePreviousContent) {
  ScreenEnv env;
  auto& f = env.form();
  company(env);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshAjustes), Outcome::Done);
  const wire::Packet before = f.cdsAjustes.data();
  ASSERT_FALSE(before.rows.empty());

  env.failNext("GetAjustes", "Boleto indisponível no momento.");
  env.ui.clearLog();
  EXPECT_EQ(f.run([&] { f.cdsContasFormulario.next(); }), Outcome::Aborted);
  EXPECT_EQ(env.ui.count(ScriptedDialogs::Kind::Error, "Boleto indisponível no momento."), 1);
  EXPECT_EQ(env.ui.errors().size(), 1u);
  EXPECT_EQ(f.cdsAjustes.data(), before);
  EXPECT_EQ(env.ui.busyDepth(), 0);
  EXPECT_EQ(env.ui.count(ScriptedDialogs::Kind::BusyOn), 1);

  // The same for the combined reload of "Parcelas": the accounts stay as loaded.
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done);
  const wire::Packet accounts = f.cdsContasFormulario.data();
  env.failNext("GetContasParcelas", "Servidor ocupado.");
  env.ui.clearLog();
  EXPECT_EQ(f.click(f.sbtVerificar), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor ocupado."});
  EXPECT_EQ(f.cdsContasFormulario.data(), accounts);
  EXPECT_EQ(env.ui.busyDepth(), 0);
  const int parcelas = env.calls("GetParcelas");
  ASSERT_EQ(f.run([&] { f.cdsContasFormulario.next(); }), Outcome::Done);
  EXPECT_EQ(env.calls("GetParcelas"), parcelas + 1);
}

// Find searches the set of what is shown: the contracts on the list page. Refresh there
// re-reads the list silently, which also forgets a typed movement description.
TEST(Browse, FindAndRefreshOnTheList) {
  ScreenEnv env;
  auto& f = env.form();
  company(env);
  env.ui.searchRow(2);
  ASSERT_EQ(f.click(f.sbtProcurar), Outcome::Done);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NRSEQUENCIALEMP"), env.c3.sequence);
  EXPECT_EQ(f.cbbAmortiza.text(), "PRICE");

  pag16000::boAltDescCred = pag16000::boAltDescDeb = true;
  env.ui.clearLog();
  ASSERT_EQ(f.click(f.sbtVerificar), Outcome::Done);
  EXPECT_EQ(env.filterRuns, 2);
  EXPECT_FALSE(pag16000::boAltDescCred);
  EXPECT_FALSE(pag16000::boAltDescDeb);
  EXPECT_EQ(env.ui.count(ScriptedDialogs::Kind::BusyOn), 2);  // the command's and the query's
  EXPECT_EQ(env.ui.busyDepth(), 0);
  EXPECT_EQ(commandLetters(f), "IAEPVFB");
}

}  // namespace
