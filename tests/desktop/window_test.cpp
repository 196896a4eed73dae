// The real window on a fixture database (the embedded server in a folder of its own), driven
// as an operator does it, with mouse and keyboard events on the widgets.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "Cli_pag16000/screen/emprestimo.hpp"
#ifdef PAG_HAVE_FILTRO
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
#endif
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "qt_env.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

// The tests share one running program and one database, created once for the suite, so what a test
// leaves behind (a window state, a saved contract) is what the next one starts from. Counts are
// therefore compared with a value read beforehand rather than with a fixed number.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktoptest::app();
    // The folder is created before the program starts because the embedded server keeps its
    // database there, and it has to stay until that program is gone.
    dir_ = new desktoptest::TempDir;
    ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
    desktop::StartOptions o;
    o.dataDir = dir_->path();
    // Stored settings are left out, so what a developer has configured on the machine does not
    // change the run.
    o.useSettings = false;
    // The smart pointer gives up ownership here; from now on the raw static pointer owns the
    // program and TearDownTestSuite deletes it.
    app_ = desktop::Application::start(o).release();
    ASSERT_NE(app_, nullptr);
    app_->window().show();
    // Widgets take simulated mouse and keyboard input dependably only once the window system has
    // exposed the window, so the suite waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_->window()));
  }
  static void TearDownTestSuite() {
    // The program goes first: its embedded server works on files in the folder that the next
    // delete disposes of.
    delete app_;
    app_ = nullptr;
    delete dir_;
  }

  // Gives each test the contract screen ready for input. The main window is activated and pending
  // events are processed, because focus and shortcuts need an active window and activation arrives
  // as an event.
  desktop::EmprestimoView& open() {
    desktop::EmprestimoView* v = app_->window().openEmprestimo();
    EXPECT_NE(v, nullptr);
    app_->window().activateWindow();
    QApplication::processEvents();
    return *v;
  }
  // Finds a widget by object name at any depth below the view. A wrong type gives null just as a
  // wrong name does, and the failure text names the widget. EXPECT is used because ASSERT cannot
  // return from a function that has a result.
  template <class T>
  static T* w(QWidget& view, const char* name) {
    T* found = view.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Clicks the middle of the tab on the bar instead of setting the current index, so the click is
  // subject to the same rules as the operator's: a disabled tab ignores it. The index is looked up
  // from the page, which keeps the test independent of tab order.
  static void clickTab(desktop::EmprestimoView& v, const char* tabs, const char* page) {
    auto* tw = w<QTabWidget>(v, tabs);
    int index = tw->indexOf(w<QWidget>(v, page));
    QTabBar* bar = tw->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  // A table view receives its mouse events on the viewport, not on the view itself. The point near
  // the top left corner works with an empty list too, since what the callers want is mainly the
  // focus change.
  static void clickIn(QTableView* t) {
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  // Each command's button and menu item show what the headless rules say of it.
  static std::string commandMismatches(desktop::EmprestimoView& v) {
    // Names are collected instead of failing at the first, so one comparison with an empty string
    // reports the whole set. If only sbtAlterar disagreed, the result would be "sbtAlterar ".
    std::string out;
    pag16000::TfrmEmprestimo& f = v.form();
    const std::pair<toolkit::SpeedButton*, toolkit::MenuItem*> commands[] = {
        {&f.sbtIncluir, &f.mnuIncluir},     {&f.sbtAlterar, &f.mnuAlterar},
        {&f.sbtExcluir, &f.mnuExcluir},     {&f.sbtProcurar, &f.mnuProcurar},
        {&f.sbtVerificar, &f.mnuVerificar}, {&f.sbtConfirmar, &f.mnuConfirmar},
        {&f.sbtCancelar, &f.mnuCancelar},   {&f.sbtFiltro, &f.mnuFiltrar},
        {&f.sbtContab, &f.mnuContab}};
    for (auto [button, item] : commands) {
      auto* qb = v.findChild<QToolButton*>(QString::fromStdString(button->name()));
      auto* qa = v.findChild<QAction*>(QString::fromStdString(item->name()));
      // The null tests come first so that a missing widget counts as a mismatch instead of being
      // dereferenced. The last comparison also requires the button and the menu item of one
      // command to agree with each other.
      if (!qb || !qa || qb->isEnabled() != button->enabled() ||
          qa->isEnabled() != item->enabled() || button->enabled() != item->enabled())
        out += button->name() + " ";
    }
    return out;
  }

  static desktoptest::TempDir* dir_;
  static desktop::Application* app_;
};

desktoptest::TempDir* WindowTest::dir_ = nullptr;
desktop::Application* WindowTest::app_ = nullptr;

TEST_F(WindowTest, BothFormsHaveAWidgetForEveryControlAndNoOther) {
  pag16000::TfrmEmprestimo screen;
  auto widgets = desktop::emprestimoWidgets();
  desktop::NameCheck c = desktop::checkNames(screen, *widgets);
  const char* fix =
      " (a screen changed its controls: regenerate the forms with "
      "`<build>/desktop/pag16000-gen-ui desktop/forms` and commit them)";
  EXPECT_TRUE(c.ok()) << c.describe() << fix;

#ifdef PAG_HAVE_FILTRO
  // The form takes its clock as a function; a fixed day keeps the result independent of when the
  // test runs.
  pag16000::TfrmFiltroLancContPagar filtro([] { return wire::Date::fromCivil(2026, 12, 14); });
  auto dialog = desktop::filtroWidgets();
  ASSERT_NE(dialog, nullptr);
  desktop::NameCheck d = desktop::checkNames(filtro, *dialog);
  EXPECT_TRUE(d.ok()) << d.describe() << fix;
#endif
}

TEST_F(WindowTest, StatusBarAndChildWindow) {
  desktop::EmprestimoView& v = open();
  QString status = app_->window().statusText();
  EXPECT_TRUE(status.contains("DEMO")) << status.toStdString();
  EXPECT_TRUE(status.contains("0001")) << status.toStdString();
  EXPECT_TRUE(
      status.contains(QString::fromStdString(app_->embedded()->processingDate("0001").br())))
      << status.toStdString();
  // The view lives inside an MDI child window, and it is that child, not the view, that carries
  // the title and the maximised state.
  QMdiSubWindow* sub = app_->window().emprestimoWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(sub->windowTitle(), "Empréstimos/Leasing");
  EXPECT_GE(v.width(), 800);
  // It opens filling the main window; opening again shows the same screen, as the operator
  // left it.
  EXPECT_TRUE(sub->isMaximized());
  // Restored on purpose before opening again: if opening maximised the window each time, the check
  // below would catch it.
  sub->showNormal();
  EXPECT_EQ(&open(), &v);
  EXPECT_FALSE(sub->isMaximized());
  // On a display 480 pixels high the screen comes maximised; on others its state stays.
  app_->window().setScreenHeight([] { return 480; });
  open();
  EXPECT_TRUE(sub->isMaximized());
  sub->showNormal();
  // At 768 the restored state must survive, which shows that the maximising above came from the
  // height and not from the second opening.
  app_->window().setScreenHeight([] { return 768; });
  open();
  EXPECT_FALSE(sub->isMaximized());
  // The window outlives this test, so the replaced height function is taken out again.
  app_->window().setScreenHeight(nullptr);
}

TEST_F(WindowTest, AnOperatorsRound) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  auto* pages = w<QTabWidget>(v, "pgcPadrao");

  // The company, then out of the company panel: the list of its contracts (today's, first).
  QTest::keyClicks(w<QLineEdit>(v, "medCdEmpresa"), "1");
  // Clicking the grid takes the focus out of the company field. Typing alone is not enough:
  // leaving the panel is what makes the form look up company 1 and fill in its name.
  clickIn(lista);
  EXPECT_EQ(w<QLineEdit>(v, "edtNmempresa")->text(), QString::fromStdString(f.edtNmempresa.text()));
  EXPECT_FALSE(f.edtNmempresa.text().empty());
  EXPECT_TRUE(w<QToolButton>(v, "sbtIncluir")->isEnabled());
  EXPECT_TRUE(w<QToolButton>(v, "sbtFiltro")->isEnabled());
  EXPECT_EQ(commandMismatches(v), "");

  // Widen the list through the filter dialog, typed into as the operator types.
  EXPECT_EQ(w<QAction>(v, "mnuFiltrar")->text(), "&Filtrar\tCtrl+L");
  // The steps are queued before the key press because a modal dialog runs its own event loop while
  // that key is still being handled. The digits go in without separators: 01012020 stands for
  // 01/01/2020.
  answers.then([](QWidget& dialog) {
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoIni"), "01012020");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoFin"), "31122030");
    QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
  });
  // Ctrl+L, the Filter command's shortcut, from the list grid that has the focus.
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() > 0; }));
  // The dialog had the activation. Until the main window has it back, the next shortcut would not
  // reach its action.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app_->window()));
  EXPECT_EQ(lista->model()->rowCount(), f.cdsEmpLeasing.recordCount());
  EXPECT_TRUE(w<QToolButton>(v, "sbtAlterar")->isEnabled());
  EXPECT_EQ(commandMismatches(v), "");

  // Ctrl+D, the hidden "Desfazer" item, clears the criteria typed; Escape closes the dialog and
  // leaves the list as it was.
  const int before = f.cdsEmpLeasing.recordCount();
  // The texts are copied out while the dialog is open and checked after it has closed, when its
  // widgets may no longer exist.
  QString typedDue, clearedDue;
  answers.then([&](QWidget& dialog) {
    auto* venc = dialog.findChild<QLineEdit*>("depVencIni");
    QTest::keyClicks(venc, "01012027");
    typedDue = venc->text();
    QTest::keyClick(venc, Qt::Key_D, Qt::ControlModifier);
    clearedDue = venc->text();
    QTest::keyClick(dialog.findChild<QLineEdit*>("depContratoIni"), Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  // Nothing pending proves that the steps above ran. Without this, a clearedDue that was never
  // filled would pass its check below.
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), before);
  EXPECT_EQ(typedDue, "01/01/2027");
  EXPECT_FALSE(clearedDue.contains("2027")) << clearedDue.toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app_->window()));

  // A contract and its installments.
  clickTab(v, "pgcPadrao", "tshFormulario");
  // Form and widget are checked separately, here and further down: the form's page and the tab
  // widget's page are two states that have to move together.
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(pages->currentWidget(), w<QWidget>(v, "tshFormulario"));
  clickTab(v, "pgcDadosEmp", "tshParcelas");
  EXPECT_EQ(f.pgcDadosEmp.activePage(), &f.tshParcelas);
  auto* parcelas = w<QTableView>(v, "dbgParcelas");
  EXPECT_TRUE(waitFor([&] { return parcelas->model()->rowCount() > 0; }));
  EXPECT_EQ(parcelas->model()->rowCount(), f.cdsParcelas.recordCount());
  clickTab(v, "pgcDadosEmp", "tshDadosEmpLeasing");
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFolhaDados);
  // Baseline for the rest of the round: cancelling must come back to this count and saving must
  // reach it plus one.
  const int listed = f.cdsEmpLeasing.recordCount();

  // Include: the data-entry page with its header; the list cannot be entered meanwhile.
  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_EQ(pages->currentWidget(), w<QWidget>(v, "tshFormulario"));
  EXPECT_TRUE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  EXPECT_EQ(commandMismatches(v), "");
  EXPECT_FALSE(pages->isTabEnabled(pages->indexOf(w<QWidget>(v, "tshFolhaDados"))));
  // The click on the disabled tab must change nothing, so the form is still on the data-entry page
  // afterwards.
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);

  QTest::keyClicks(w<QLineEdit>(v, "medFilial"), "0001");
  // Tab moves the focus on, and both the form's idea of the active control and the real keyboard
  // focus must land on the same field.
  QTest::keyClick(w<QLineEdit>(v, "medFilial"), Qt::Key_Tab);
  EXPECT_EQ(f.activeControl(), &f.medInscForn);
  EXPECT_TRUE(w<QLineEdit>(v, "medInscForn")->hasFocus());
  QTest::keyClicks(w<QLineEdit>(v, "medTipoOper"), "01");
  QTest::keyClicks(w<QLineEdit>(v, "dbeQuant"), "3");
  QTest::keyClicks(w<QLineEdit>(v, "nedVrTotal"), "3000");
  EXPECT_EQ(f.cdsEmpLeasing.fieldByName("CDFILIORIGEM").asString(), "0001");
  // While the field is being edited it shows the bare digits. The grouped form 3.000,00 appears
  // only after the focus has left the header.
  EXPECT_EQ(w<QLineEdit>(v, "nedVrTotal")->text(), "3000");
  // Out of the header panel, to the accounts below it: the generated rows.
  clickIn(w<QTableView>(v, "dbgContas"));
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_EQ(w<QLineEdit>(v, "nedVrTotal")->text(), "3.000,00");
  // Three installments were typed into dbeQuant, hence three account rows, in the dataset and in
  // the grid.
  EXPECT_EQ(f.cdsContasFormulario.recordCount(), 3);
  EXPECT_EQ(w<QTableView>(v, "dbgContas")->model()->rowCount(), 3);

  // Cancel answered No keeps the edit; answered Yes goes back to the list.
  const auto asked = answers.messages().size();
  answers.clickButton("&Não");
  QTest::mouseClick(w<QToolButton>(v, "sbtCancelar"), Qt::LeftButton);
  EXPECT_EQ(answers.messages().size(), asked + 1);
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_TRUE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  answers.clickButton("&Sim");
  QTest::mouseClick(w<QToolButton>(v, "sbtCancelar"), Qt::LeftButton);
  EXPECT_NE(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_FALSE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), listed);
  EXPECT_EQ(lista->model()->rowCount(), listed);
  EXPECT_EQ(commandMismatches(v), "");

  // A new contract typed in full, its credit and IOF debit too, saved with Ctrl+G: the list,
  // read again, shows it.
  const std::string supplier = f.cdsEmpLeasing.fieldByName("NRINSJURFORN").asString();
  ASSERT_FALSE(supplier.empty());
  // The closing Tab matters: it makes the field lose the focus, so whatever the form does on
  // leaving a field happens before the next one is typed.
  auto typeIn = [&](const char* name, const std::string& text) {
    auto* edit = w<QLineEdit>(v, name);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Tab);
  };
  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  typeIn("medFilial", "0001");
  typeIn("medInscForn", supplier);
  typeIn("medTipoOper", "01");
  typeIn("medDocumento", "9900001");
  typeIn("edtSerie", "1");
  typeIn("dbeQuant", "3");
  typeIn("medTipoConta", "000010");
  typeIn("nedVrTotal", "3000");
  typeIn("nedVrTotAjust", "300");
  typeIn("dbeCdTpAjuste", "0001");
  typeIn("dbeTpBaixa", "01");
  // As before, leaving the header generates the rows. If that fails, the form's reported errors
  // are printed, since they name the refused field.
  clickIn(w<QTableView>(v, "dbgContas"));
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 3) << ::testing::PrintToString(f.reportedErrors());
  clickTab(v, "pgcPadrao", "tshCredito");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  typeIn("dbeCdCCor", "001");
  typeIn("medTpLancDeb", "0001");
  typeIn("nedValorDeb", "10");
  typeIn("medTpLanc", "0001");
  EXPECT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
  // The shortcut is sent from a field of the credit page, so the save has to work with an edit
  // control holding the focus.
  QTest::keyClick(w<QLineEdit>(v, "edtDsLancamento"), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
  EXPECT_FALSE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), listed + 1);
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  ASSERT_EQ(lista->model()->rowCount(), listed + 1);
  bool shown = false;
  // The column is found by its header so that reordering the grid does not break the test. A
  // missing header gives -1, and the assertion stops before that is used as an index.
  const int docColumn = [&] {
    for (int c = 0; c < lista->model()->columnCount(); ++c)
      if (lista->model()->headerData(c, Qt::Horizontal).toString() == "Doc./Série") return c;
    return -1;
  }();
  ASSERT_GE(docColumn, 0);
  // The rows are searched to the end because the position of the new contract is not part of the
  // check. Document 9900001 with series 1 appears as 9900001/1.
  for (int r = 0; r < lista->model()->rowCount(); ++r)
    shown = shown || lista->model()->index(r, docColumn).data().toString() == "9900001/1";
  EXPECT_TRUE(shown);
  EXPECT_EQ(commandMismatches(v), "");
  // An answer left over would mean that an expected dialog never opened, which the other checks
  // might not notice.
  EXPECT_EQ(answers.pending(), 0u);
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
}

}  // namespace
