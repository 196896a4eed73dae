/*
 * Runs one real application per test suite and plays the operator on its widgets with simulated
 * clicks and keys. The application and its temporary folder are static, so tests of a suite share
 * them, and whatever one test leaves open or half edited is there for the next. A test usually
 * calls `open`, then `chooseCompany`, then widens the list or starts a contract, and `cancelEdit`
 * puts the screen back. Input goes through the widgets, while the results are often checked on the
 * form's datasets. A failed `ASSERT` in a helper leaves only that helper, and the calling test
 * goes on.
 */
#include "operator_window.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"

namespace desktoptest {

TempDir* OperatorWindow::dir_ = nullptr;
desktop::Application* OperatorWindow::app_ = nullptr;

void OperatorWindow::SetUpTestSuite() {
  app();
  dir_ = new TempDir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
  desktop::StartOptions o;
  o.dataDir = dir_->path();
  o.useSettings = false;
  // Ownership passes to the raw static pointer, and `TearDownTestSuite` deletes it.
  app_ = desktop::Application::start(o).release();
  ASSERT_NE(app_, nullptr);
  app_->window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_->window()));
}

// The application goes before the folder, because its data lives there. Both pointers return to
// null so that the next suite using this fixture starts afresh.
void OperatorWindow::TearDownTestSuite() {
  delete app_;
  app_ = nullptr;
  delete dir_;
  dir_ = nullptr;
}

desktop::EmprestimoView& OperatorWindow::open() {
  desktop::EmprestimoView* v = app_->window().openEmprestimo();
  // `EXPECT` because `ASSERT` needs a function returning void.
  EXPECT_NE(v, nullptr);
  app_->window().activateWindow();
  QApplication::processEvents();
  return *v;
}

void OperatorWindow::clickTab(desktop::EmprestimoView& v, const char* tabs, const char* page) {
  auto* tw = w<QTabWidget>(v, tabs);
  // The tab is found by its page widget, so callers don't depend on the order of the tabs.
  int index = tw->indexOf(w<QWidget>(v, page));
  QTabBar* bar = tw->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void OperatorWindow::clickCell(QTableView* t, int row, int col) {
  // Gives viewport coordinates without scrolling, so the cell must already be in view.
  QRect r = t->visualRect(t->model()->index(row, col));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

void OperatorWindow::doubleClickCell(QTableView* t, int row, int col) {
  QRect r = t->visualRect(t->model()->index(row, col));
  // A double-click comes after the press and release of its first click.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

// Finds the grid by name among the form's controls, since several grids may show the same field,
// then maps its column to the model's. Returns -1 when the model is of another type, or the grid
// or field is not found.
int OperatorWindow::column(QTableView* t, const pag16000::TfrmEmprestimo& f, const char* grid,
                           const char* field) {
  auto* model = dynamic_cast<desktop::GridModel*>(t->model());
  if (!model) return -1;
  for (toolkit::Control* c : f.descendants()) {
    auto* g = dynamic_cast<toolkit::DBGrid*>(c);
    if (!g || g->name() != grid) continue;
    if (toolkit::Column* col = g->columnByField(field)) return model->modelColumn(col->index());
  }
  return -1;
}

void OperatorWindow::chooseCompany(desktop::EmprestimoView& v, const char* code) {
  auto* company = w<QLineEdit>(v, "medCdEmpresa");
  QTest::mouseClick(company, Qt::LeftButton);
  // Typing then replaces the earlier code: "1" over "2" gives "1", not "21".
  company->selectAll();
  QTest::keyClicks(company, code);
  clickCell(w<QTableView>(v, "dbgPadrao"), 0, 0);
  QApplication::processEvents();
}

void OperatorWindow::listAll(desktop::EmprestimoView& v, ModalAnswers& answers) {
  auto* lista = w<QTableView>(v, "dbgPadrao");
  // Queued before Ctrl+L, so the answer is ready when the dialog comes up.
  answers.then([](QWidget& dialog) {
    auto* ini = dialog.findChild<QLineEdit*>("depContratoIni");
    auto* fin = dialog.findChild<QLineEdit*>("depContratoFin");
    // Selects the date already in the field so that the typed digits replace it; "01012020" stands
    // for 01/01/2020.
    QTest::keyClick(ini, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ini, "01012020");
    QTest::keyClick(fin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fin, "31122030");
    QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
  });
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  // The company needs at least two contracts in the range, or this wait fails. A list that already
  // had two rows passes at once.
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() > 1; }));
  // The dialog took the activation, and later keys need the main window active again.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app_->window()));
}

void OperatorWindow::includeWithAccounts(desktop::EmprestimoView& v, const char* branch) {
  pag16000::TfrmEmprestimo& f = v.form();
  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  QTest::keyClicks(w<QLineEdit>(v, "medFilial"), branch);
  QTest::keyClick(w<QLineEdit>(v, "medFilial"), Qt::Key_Tab);
  QTest::keyClicks(w<QLineEdit>(v, "medTipoOper"), "01");
  QTest::keyClicks(w<QLineEdit>(v, "dbeQuant"), "3");
  QTest::keyClicks(w<QLineEdit>(v, "nedVrTotal"), "3000");
  QTest::keyClicks(w<QLineEdit>(v, "nedVrTotAjust"), "300");
  auto* contas = w<QTableView>(v, "dbgContas");
  QTest::mouseClick(contas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  // One account per installment: the "3" typed into `dbeQuant` must give three records, in the
  // dataset and then in the grid.
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 3) << f.reportedErrors().size();
  ASSERT_EQ(contas->model()->rowCount(), 3);
}

void OperatorWindow::typeContract(desktop::EmprestimoView& v, const TypedContract& c) {
  pag16000::TfrmEmprestimo& f = v.form();
  // Each field is selected whole before typing, so a proposed value is replaced rather than added
  // to, and Tab leaves the field as an operator would.
  auto typeIn = [&](const char* name, const std::string& text) {
    auto* edit = w<QLineEdit>(v, name);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Tab);
  };
  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  typeIn("medFilial", "0001");
  typeIn("medInscForn", c.supplier);
  typeIn("medTipoOper", "01");
  typeIn("medDocumento", c.document);
  typeIn("edtSerie", "1");
  // A null date skips the field altogether, which keeps the proposed value; an empty string would
  // still select the field and tab out of it.
  if (c.contractDate) typeIn("depDtContrato", c.contractDate);
  if (c.firstDue) typeIn("DtPrimVen", c.firstDue);
  typeIn("dbeQuant", c.installments);
  typeIn("medTipoConta", c.accountType);
  typeIn("nedVrTotal", c.total);
  typeIn("nedVrTotAjust", c.interest);
  typeIn("dbeCdTpAjuste", "0001");
  QTest::mouseClick(w<QTableView>(v, "dbgContas")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  // `installments` must be plain digits, since `atoi` turns it into the expected count: "3"
  // expects three accounts.
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), std::atoi(c.installments))
      << ::testing::PrintToString(f.reportedErrors());
  // The fields typed next are on this page, so it must be showing before they are clicked.
  clickTab(v, "pgcPadrao", "tshCredito");
  typeIn("dbeCdCCor", "001");
  typeIn("medTpLancDeb", "0001");
  typeIn("nedValorDeb", "10");
  typeIn("medTpLanc", "0001");
  ASSERT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
}

void OperatorWindow::cancelEdit(desktop::EmprestimoView& v, ModalAnswers& answers) {
  // With nothing to cancel, no answer is queued; one left over would be taken by a later,
  // unrelated dialog. This also lets a `TearDown` call it whatever state the test ended in.
  if (!v.form().sbtCancelar.enabled()) return;
  answers.clickButton("&Sim");
  QTest::mouseClick(w<QToolButton>(v, "sbtCancelar"), Qt::LeftButton);
}

}  // namespace desktoptest
