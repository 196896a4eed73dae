// The controller's commands and reactions as the operator meets them: the company panel,
// Include refused by the operator checks, Cancel, the page menu and the screen's creation.

#include <gtest/gtest.h>

#include "Cli_pag16000/screen/unit_vars.hpp"
#include "screen_fixture.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using namespace screentest;
using framework::dialogs::ScriptedDialogs;
using toolkit::Outcome;

TEST(CompanyPanel, LeavingThePanelChecksTheCompanyAndLoadsItsList) {
  struct Case {
    const char* operador;
    const char* typed;
    const char* error;  // "" when accepted
    const char* shown;  // the company field afterwards
  };
  const Case cases[] = {
      {"DEMO", "1", "", "01"},
      {"DEMO", "", "Empresa deve ser informada.", ""},
      {"DEMO", "9", "Empresa não cadastrada", "09"},
      {"RESTRITO", "02", "Empresa não relacionada ao operador logado.", "02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operador) + " " + c.typed);
    ScreenEnv env(Options{.operador = c.operador});
    auto& f = env.form();
    const bool accepted = *c.error == 0;
    EXPECT_EQ(env.chooseCompany(c.typed), accepted ? Outcome::Done : Outcome::Aborted);
    EXPECT_EQ(f.medCdEmpresa.text(), c.shown);
    if (accepted) {
      EXPECT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
      EXPECT_FALSE(f.edtNmempresa.text().empty());
      EXPECT_EQ(env.filterRuns, 1);
      EXPECT_EQ(f.cdsEmpLeasing.recordCount(), 3);
      EXPECT_EQ(f.activeControl(), &f.dbgPadrao);
      EXPECT_EQ(commandLetters(f), "IAEPVFB");
    } else {
      EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
      // The focus stays in the company field and nothing opens until a valid company is left.
      EXPECT_EQ(f.activeControl(), &f.medCdEmpresa);
      EXPECT_EQ(env.filterRuns, 0);
      EXPECT_EQ(commandLetters(f), "");
      EXPECT_EQ(tabLetters(f), "L");
    }
  }
}

TEST(CompanyPanel, FailingListLoadHidesTheBusyAnimationAndLeavesCommandsOff) {
  ScreenEnv env;
  auto& f = env.form();
  env.failNext("GetFiltroEmprestimo", "Banco de dados indisponível.");
  EXPECT_EQ(env.chooseCompany("1"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Banco de dados indisponível."});
  EXPECT_EQ(env.ui.busyDepth(), 0);
  EXPECT_EQ(commandLetters(f), "");
  EXPECT_EQ(f.activeControl(), &f.medCdEmpresa);
  // Leaving again with the server back loads the list.
  EXPECT_EQ(f.focus(f.dbgPadrao), Outcome::Done);
  EXPECT_EQ(commandLetters(f), "IAEPVFB");
}

// The operator checks run before anything changes state: a refusal leaves the list as it was.
TEST(Include, RefusedByTheOperatorChecks) {
  struct Case {
    Options options;
    const char* error;
  };
  const Case cases[] = {
      {Options{.operador = "BLOQUEADO"},
       "Operação bloqueada! Operador não possui permissão para Incluir conta do tipo Real."},
      {Options{.dataProc = date(2026, 10, 15)},
       "Operações do módulo de contas a pagar estão bloqueadas para a data de processamento."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScreenEnv env(c.options);
    auto& f = env.form();
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
    EXPECT_EQ(f.click(f.sbtIncluir), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(f.cdsEmpLeasing.recordCount(), 3);
    EXPECT_EQ(commandLetters(f), "IAEPVFB");
  }
}

TEST(Include, StartsANewContractOnTheHeaderTab) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  pag16000::vrJurosAux = 3.5;
  ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(f.pgcDadosEmp.activePage(), &f.tshDadosEmpLeasing);
  EXPECT_EQ(f.activeControl(), &f.medFilial);
  EXPECT_TRUE(f.mnuFormulario.checked());
  EXPECT_EQ(pag16000::vrJurosAux, 0);
  EXPECT_TRUE(pag16000::boInsert);
  // Header open and in the required colour; the adjustment type waits for interest.
  EXPECT_TRUE(f.medFilial.enabled());
  EXPECT_EQ(f.medFilial.color(), toolkit::kRequiredFieldColor);
  EXPECT_FALSE(f.dbeCdTpAjuste.enabled());
  EXPECT_FALSE(f.panFiltro.children().empty());
  EXPECT_FALSE(f.medCdEmpresa.enabled());
  // One credit and one IOF debit ready, both boxes ticked; bank accounts chosen on the debit.
  EXPECT_TRUE(f.chbCreditoConta.checked());
  EXPECT_TRUE(f.chbDebitoIOF.checked());
  // Each is a new record still being inserted: the confirmation sends a movement only while
  // it is edited or inserted.
  for (const toolkit::RecordSet* mov : {&f.cdsCredito, &f.cdsDebito}) {
    EXPECT_EQ(mov->state(), toolkit::DataSetState::Insert) << mov->name();
    EXPECT_EQ(mov->displayRowCount(), 1) << mov->name();
  }
  EXPECT_TRUE(f.dbeCdCCor.enabled());
  EXPECT_FALSE(f.medCdRedu.enabled());
  EXPECT_EQ(f.cdsContasFormulario.recordCount(), 0);

  // The Tab key walks the header in its order; the adjustment type is closed and skipped.
  std::vector<std::string> walked{f.activeControl()->name()};
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(f.pressKey(toolkit::keys::Tab), Outcome::Done)
        << walked.back() << ::testing::PrintToString(env.ui.errors());
    walked.push_back(f.activeControl()->name());
  }
  EXPECT_EQ(walked,
            (std::vector<std::string>{
                "medFilial", "medInscForn", "medTipoOper", "medDocumento", "edtSerie", "DtPrimVen",
                "dbeQuant", "depDtContrato", "medTipoConta", "nedVrTotal", "medTipoGarantia",
                "cbbAmortiza", "nedVrTotAjust", "nedVRTXJUROSEMP", "dbeTpBaixa", "dbrObs"}));
}

TEST(Cancel, AsksThenRestoresTheBrowsingList) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  ASSERT_EQ(f.run([&] {
    f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {env.c2.branch, env.c2.sequence});
  }),
            Outcome::Done);
  ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Edit);

  env.ui.answerNo();
  EXPECT_EQ(f.click(f.sbtCancelar), Outcome::Done);
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Edit);
  EXPECT_EQ(env.filterRuns, 1);

  pag16000::boAltDescCred = true;
  env.ui.answerYes();
  EXPECT_EQ(f.click(f.sbtCancelar), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.ui.count(ScriptedDialogs::Kind::Question), 2);
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(env.filterRuns, 2);
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NRSEQUENCIALEMP"), env.c2.sequence);
  EXPECT_EQ(f.cbbAmortiza.text(), "SAC");
  EXPECT_FALSE(pag16000::boAltDescCred);
  EXPECT_TRUE(f.medCdEmpresa.enabled());
  EXPECT_FALSE(f.medFilial.enabled());
  EXPECT_EQ(f.medFilial.color(), toolkit::Color::ButtonFace);
  EXPECT_EQ(f.medInscForn.editMask(), "");
  EXPECT_EQ(commandLetters(f), "IAEPVFB");
  EXPECT_EQ(tabLetters(f), "LDCHPJ");
}

TEST(Cancel, NewContractOfACompanyWithoutContractsGoesBackToTheList) {
  ScreenEnv env(false);
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  env.ui.answerYes();
  EXPECT_EQ(f.click(f.sbtCancelar), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.filterRuns, 2);
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFolhaDados);
  EXPECT_TRUE(f.mnuFolhaDados.checked());
  EXPECT_EQ(commandLetters(f), "IVF");
  EXPECT_EQ(tabLetters(f), "L");
}

TEST(Pages, PageMenuFollowsThePageAndTheFirstActivationFocusesTheCompany) {
  ScreenEnv env;
  auto& f = env.form();
  EXPECT_EQ(f.activeControl(), &f.medCdEmpresa);
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  f.activate();
  EXPECT_EQ(f.activeControl(), &f.dbgPadrao);

  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  EXPECT_TRUE(f.mnuCredito.checked());
  EXPECT_FALSE(f.mnuFolhaDados.checked());
  EXPECT_FALSE(f.mnuFormulario.checked());
  EXPECT_EQ(commandLetters(f), "AB");

  f.pgcDadosEmp.setActivePage(f.tshAjustes);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  EXPECT_TRUE(f.mnuFormulario.checked());
  EXPECT_FALSE(f.mnuCredito.checked());
  // Entering the data-entry page starts on the header tab.
  EXPECT_EQ(f.pgcDadosEmp.activePage(), &f.tshDadosEmpLeasing);
  EXPECT_EQ(commandLetters(f), "IAEPVB");
}

// A failing GetParamGeral is shown once and ends the creation: the screen is not set up.
TEST(Creation, FailingParametersEndTheCreation) {
  ScreenEnv env;
  env.failNext("GetParamGeral", "Parâmetros gerais não cadastrados para a filial.");
  env.ui.clearLog();
  pag16000::TfrmEmprestimo other;
  EXPECT_THROW(other.FormCreate(), toolkit::AbortException);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Parâmetros gerais não cadastrados para a filial."});
  EXPECT_FALSE(other.cdsGeralPag.active());
  EXPECT_FALSE(other.primeiraAtivacao());
  // A normal creation loads both parameter records.
  EXPECT_EQ(env.form().cdsGeralPag.recordCount(), 1);
  EXPECT_EQ(env.form().cdsParamGeral.recordCount(), 1);
  EXPECT_EQ(env.form().cbbTpConta.text(), "Real ");
}

}  // namespace

namespace {

// Alter on "Parcelas" opens the last installment past its pre-save check, and the check is
// back afterwards, also when opening the installment failed.
TEST(AlterInstallments, PreSaveCheckIsDetachedForTheOpeningAndAlwaysBack) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done);
  int checks = 0;
  f.cdsParcelas.BeforePost = [&](toolkit::RecordSet&) {
    ++checks;
    toolkit::Abort();
  };
  EXPECT_EQ(f.click(f.sbtAlterar), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(f.cdsParcelas.recNo(), 3);
  ASSERT_TRUE(static_cast<bool>(f.cdsParcelas.BeforePost));

  f.cdsParcelas.BeforeEdit = [](toolkit::RecordSet&) {
    throw std::runtime_error("Parcela em uso por outro operador.");
  };
  // (The re-scheduling now counts as open, so the toolbar is off; the command itself runs.)
  EXPECT_TRUE(f.mnuConfirmar.enabled());
  EXPECT_EQ(f.run([&] { f.sbtAlterarClick(); }), Outcome::Failed);
  EXPECT_TRUE(static_cast<bool>(f.cdsParcelas.BeforePost));
  f.cdsParcelas.BeforeEdit = nullptr;
  f.cdsParcelas.edit();
  f.cdsParcelas.fieldByName("DSCONTAPAG").setAsString("x");
  EXPECT_THROW(f.cdsParcelas.post(), toolkit::AbortException);
  EXPECT_EQ(checks, 1);
}

}  // namespace
