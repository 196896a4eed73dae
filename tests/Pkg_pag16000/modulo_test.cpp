// The module's frame as the host uses it: load, open the screen, reach the filter dialog
// through the screen, unload.

#include <gtest/gtest.h>

#include "Cli_pag16000/services/clock.hpp"
#include "Pkg_pag16000/pkg_pag16000.hpp"
#include "filtro_fixture.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using filtrotest::Servidor;
using pag16000::boIdCriado;
using pag16000::frmEmprestimo;
using pag16000::frmFiltroLancContPagar;
using toolkit::Outcome;

// What the module asks of its host window lands here. The default height of 768 is not the one
// that maximises the screen, so tests that leave it alone see it shown normally.
struct Janela {
  int altura = 768;
  int maximizadas = 0;
  std::vector<bool> ampulheta;
};

class Modulo : public ::testing::Test {
 protected:
  // The members are built before this body runs, so servidor and janela already exist when the
  // module loads. The three callbacks give the display height, maximise a form and switch the
  // hourglass; each reads or writes janela through this.
  Modulo() {
    pag16000::SetHostJanela({[this] { return janela.altura; },
                             [this](toolkit::Form&) { ++janela.maximizadas; },
                             [this](bool on) { janela.ampulheta.push_back(on); }});
    pag16000::CarregaModulo();
  }
  // This body runs before the members are destroyed, so the module unloads while servidor and
  // janela still exist. The callbacks are then replaced by empty ones, because they hold a pointer
  // to this fixture.
  ~Modulo() override {
    pag16000::DescarregaModulo();
    pag16000::SetHostJanela({});
  }

  // The operator types the company and leaves the company panel for the contract list.
  Outcome escolheEmpresa(const std::string& codigo) {
    // Needs an earlier IniProc, since the screen is dereferenced without a check.
    auto& tela = *frmEmprestimo;
    tela.focus(tela.medCdEmpresa);
    tela.type(tela.medCdEmpresa, codigo);
    // Moving the focus to the list is what leaves the company panel and starts the filter; the
    // outcome returned is that of this move, not of the typing.
    return tela.focus(tela.dbgPadrao);
  }

  Servidor servidor;
  Janela janela;
};

TEST_F(Modulo, ASecondIniProcShowsTheScreenItCreatedAndAReleasedScreenIsCreatedAgain) {
  EXPECT_FALSE(boIdCriado);
  pag16000::IniProc();
  ASSERT_TRUE(frmEmprestimo);
  EXPECT_TRUE(boIdCriado);
  pag16000::TfrmEmprestimo* primeira = frmEmprestimo.get();
  EXPECT_TRUE(primeira->visible());
  EXPECT_EQ(primeira->activeControl(), &primeira->medCdEmpresa);

  // Closing only hides the screen. The object stays in frmEmprestimo, which is why the next
  // IniProc shows the same pointer.
  primeira->close();
  EXPECT_FALSE(primeira->visible());
  pag16000::IniProc();
  EXPECT_EQ(frmEmprestimo.get(), primeira);
  EXPECT_TRUE(primeira->visible());
  // One GetParamGeral call goes with each creation, so a count of 1 after two entries shows that
  // the second created nothing.
  EXPECT_EQ(servidor.calls("GetParamGeral"), 1);
  // The hourglass came and went around each entry.
  EXPECT_EQ(janela.ampulheta, (std::vector<bool>{true, false, true, false}));

  // The release destroys the screen, so primeira must not be used from here on.
  pag16000::LiberaEmprestimo();
  EXPECT_FALSE(frmEmprestimo);
  EXPECT_FALSE(boIdCriado);
  pag16000::IniProc();
  ASSERT_TRUE(frmEmprestimo);
  EXPECT_TRUE(boIdCriado);
  EXPECT_EQ(servidor.calls("GetParamGeral"), 2);
}

TEST_F(Modulo, AFailedCreationLeavesNoScreenAndTheNextEntryTriesAgain) {
  wire::Reply falha;
  falha.fault = "Parâmetros gerais não encontrados.";
  // The fault answers one GetParamGeral call only; the retry below gets the usual reply and
  // succeeds.
  servidor.replyNext("GetParamGeral", falha);
  EXPECT_THROW(pag16000::IniProc(), toolkit::AbortException);
  EXPECT_EQ(servidor.ui.errors(), std::vector<std::string>{"Parâmetros gerais não encontrados."});
  EXPECT_FALSE(frmEmprestimo);
  EXPECT_FALSE(boIdCriado);
  // The hourglass is switched off even though the exception left IniProc.
  EXPECT_EQ(janela.ampulheta, (std::vector<bool>{true, false}));

  pag16000::IniProc();
  EXPECT_TRUE(frmEmprestimo);
  EXPECT_TRUE(boIdCriado);
}

TEST_F(Modulo, OnlyADisplayExactly480PixelsHighShowsTheScreenMaximised) {
  // 480 comes first and counts once; 479 and 600 then add nothing, which rules out a "480 or less"
  // test as well as a state kept from the first entry.
  for (int altura : {480, 479, 600}) {
    janela.altura = altura;
    pag16000::IniProc();
  }
  EXPECT_EQ(janela.maximizadas, 1);
}

TEST_F(Modulo, LeavingTheCompanyPanelRunsTheFilterSilentlyThroughTheFrame) {
  pag16000::IniProc();
  EXPECT_EQ(escolheEmpresa("01"), Outcome::Done);
  EXPECT_TRUE(servidor.ui.errors().empty()) << servidor.ui.errors().front();
  ASSERT_TRUE(frmFiltroLancContPagar);
  EXPECT_FALSE(frmFiltroLancContPagar->visible());
  EXPECT_EQ(servidor.ui.count(framework::dialogs::ScriptedDialogs::Kind::Modal), 0);
  EXPECT_EQ(servidor.calls("GetFiltroEmprestimo"), 1);
  auto args = servidor.ultimos();
  // Position 0 holds the company and position 22 the first contract date, sent in ISO form.
  ASSERT_EQ(args.size(), 26u);
  EXPECT_EQ(args[0], "01");
  // Today's contracts: none of the fixture's; the list is open and empty.
  EXPECT_EQ(args[22], pag16000::Hoje().iso());
  EXPECT_TRUE(frmEmprestimo->cdsEmpLeasing.active());
  EXPECT_TRUE(frmEmprestimo->cdsEmpLeasing.isEmpty());
  EXPECT_TRUE(frmEmprestimo->mnuIncluir.enabled());
  EXPECT_TRUE(frmEmprestimo->mnuFiltrar.enabled());
  EXPECT_EQ(servidor.ui.busyDepth(), 0);

  // A company text longer than 2 characters sends only its first 2, and the dialog is the
  // one created before.
  pag16000::TfrmFiltroLancContPagar* dialogo = frmFiltroLancContPagar.get();
  // CriaFiltroLancContPagar is called inside the form's run, so that its result can be checked as
  // an Outcome.
  EXPECT_EQ(frmEmprestimo->run([] { pag16000::CriaFiltroLancContPagar("0123", "ESCONDE_FILTRO"); }),
            Outcome::Done);
  EXPECT_EQ(pag16000::stEmpresa, "01");
  EXPECT_EQ(servidor.ultimos()[0], "01");
  EXPECT_EQ(frmFiltroLancContPagar.get(), dialogo);
  // The document numbers follow the accounts-payable parameters the screen loaded.
  EXPECT_EQ(dialogo->medNrDocuIni.maxLength(),
            frmEmprestimo->cdsGeralPag.fieldByName("NRTAMNUMNFUTDFE").isNull()
                ? 7
                : frmEmprestimo->cdsGeralPag.fieldByName("NRTAMNUMNFUTDFE").asInteger());

  // Any other mode does nothing.
  pag16000::CriaFiltroLancContPagar("01", "OUTRO");
  // One call came from leaving the panel and one from the direct call with "ESCONDE_FILTRO";
  // "OUTRO" added none.
  EXPECT_EQ(servidor.calls("GetFiltroEmprestimo"), 2);
}

TEST_F(Modulo, TheFilterCommandShowsTheDialogAndItsQueryReplacesTheList) {
  pag16000::IniProc();
  ASSERT_EQ(escolheEmpresa("01"), Outcome::Done);
  // The answer has to be queued before the click on sbtFiltro, because the dialog is modal and
  // closes within that click.
  filtrotest::respondeModal(servidor.ui, [](pag16000::TfrmFiltroLancContPagar& d) {
    d.paste(d.depContratoIni, "01/11/2026");
    d.paste(d.depContratoFin, "31/12/2026");
    d.click(d.sbtConfirma);
  });
  auto& tela = *frmEmprestimo;
  EXPECT_EQ(tela.click(tela.sbtFiltro), Outcome::Done);
  EXPECT_TRUE(servidor.ui.errors().empty()) << servidor.ui.errors().front();
  EXPECT_EQ(filtrotest::documentos(tela.cdsEmpLeasing),
            (std::vector<std::string>{"0000101", "0000102"}));
  // The after-scroll narrowed the accounts and movements to the first contract.
  EXPECT_EQ(tela.cdsContasFormulario.recordCount(), 3);
  EXPECT_EQ(tela.cdsCredito.recordCount(), 1);
  // Moving to 0000102 narrows the movements again, and that contract has none.
  tela.cdsEmpLeasing.next();
  EXPECT_EQ(tela.cdsCredito.recordCount(), 0);

  // Leaving the company panel again re-runs the confirmed criteria.
  ASSERT_EQ(escolheEmpresa("01"), Outcome::Done);
  // The date typed as 01/11/2026 is sent again, so the silent run uses the dialog's criteria
  // instead of going back to today.
  EXPECT_EQ(servidor.ultimos()[22], "2026-11-01");
  EXPECT_EQ(tela.cdsEmpLeasing.recordCount(), 2);
}

TEST_F(Modulo, LoadingAndUnloadingPutTheExportedVariablesBack) {
  pag16000::IniProc();
  ASSERT_EQ(escolheEmpresa("01"), Outcome::Done);
  // The variables are given values that differ from those of a fresh load, so that a missing reset
  // would show.
  pag16000::FILTRO_CNT = "texto do host";
  pag16000::boAltDescCred = pag16000::boAltDescDeb = true;
  pag16000::DescarregaModulo();
  EXPECT_FALSE(frmEmprestimo);
  EXPECT_FALSE(frmFiltroLancContPagar);
  EXPECT_FALSE(boIdCriado);
  EXPECT_EQ(pag16000::FILTRO_CNT, "");
  EXPECT_EQ(pag16000::stEmpresa, "");

  // The flags are checked only after this second load. It also gives the fixture's destructor a
  // loaded module to unload.
  pag16000::CarregaModulo();
  EXPECT_FALSE(pag16000::boAltDescCred);
  EXPECT_FALSE(pag16000::boAltDescDeb);
  EXPECT_FALSE(pag16000::boInsert);
  EXPECT_FALSE(pag16000::boIncEmprestimo);
  EXPECT_EQ(pag16000::vrJurosAux, 0);
  pag16000::IniProc();
  EXPECT_TRUE(frmEmprestimo);
}

}  // namespace
