// The pages by keyboard: the focus follows the page shown (after Enter on the list, a menu's
// page, a tab click), Ctrl+Tab and Ctrl+PgDn move between the tabs around the focus, and F2
// opens a grid cell with its text.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using toolkit::DataSetState;

class PagesByKeyboard : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // The control the operator's keys now reach: the form's focus, and Qt's on its widget.
  static std::string focused(desktop::EmprestimoView& v) {
    toolkit::Control* c = v.form().activeControl();
    if (!c) return "(none)";
    QWidget* qt = QApplication::focusWidget();
    const bool same =
        qt && (qt->objectName().toStdString() == c->name() ||
               (qt->parentWidget() && qt->parentWidget()->objectName().toStdString() == c->name()));
    return c->name() + (same ? "" : " (Qt focus elsewhere)");
  }
  // A key where the operator's focus is (a test failure when no widget has it).
  static void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr) << "no widget has the focus";
    QTest::keyClick(at, k, mods);
  }
  static bool onPage(const toolkit::Control* c, const toolkit::TabSheet& page) {
    return c && page.contains(*c);
  }
  ModalAnswers answers;
};

TEST_F(PagesByKeyboard, TheFocusFollowsThePageShownAndTheShortcutsWorkThere) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  clickCell(lista, 0, 0);
  // Enter on a row: the contract's page, with the focus on a field of it.
  QTest::keyClick(lista, Qt::Key_Return);
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_TRUE(onPage(f.activeControl(), f.tshFormulario)) << focused(v);
  EXPECT_EQ(dynamic_cast<toolkit::PageControl*>(f.activeControl()), nullptr) << focused(v);
  EXPECT_EQ(focused(v).find("elsewhere"), std::string::npos) << focused(v);
  // Ctrl+T from there changes the contract.
  key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Edit);
  cancelEdit(v, answers);
  open();  // the window active again after the question (offscreen gives it back to none)

  // "Exibir › Crédito": the focus on the credit page's first field, and Tab goes on among its
  // fields.
  w<QAction>(v, "mnuCredito")->trigger();
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  EXPECT_TRUE(onPage(f.activeControl(), f.tshCredito)) << focused(v);
  key(Qt::Key_Tab);
  EXPECT_TRUE(onPage(f.activeControl(), f.tshCredito)) << focused(v);
  EXPECT_EQ(focused(v).find("elsewhere"), std::string::npos) << focused(v);

  // A click on a tab: the list's grid has the focus, and Ctrl+I includes from there.
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  EXPECT_EQ(f.activeControl(), &f.dbgPadrao) << focused(v);
  EXPECT_TRUE(lista->hasFocus());
  key(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
}

TEST_F(PagesByKeyboard, CtrlTabAndCtrlPageKeysMoveBetweenTheTabsAroundTheFocus) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  clickCell(lista, 0, 0);
  QTest::keyClick(lista, Qt::Key_Return);
  ASSERT_EQ(f.pgcDadosEmp.activePage(), &f.tshDadosEmpLeasing);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    toolkit::TabSheet* page;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, &f.tshParcelas},
      {Qt::Key_Tab, Qt::ControlModifier, &f.tshAjustes},
      {Qt::Key_Tab, Qt::ControlModifier, &f.tshDadosEmpLeasing},  // round again
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, &f.tshAjustes},
      {Qt::Key_PageUp, Qt::ControlModifier, &f.tshParcelas},
      {Qt::Key_PageDown, Qt::ControlModifier, &f.tshAjustes},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page->name());
    key(s.key, s.mods);
    EXPECT_EQ(f.pgcDadosEmp.activePage(), s.page);
    EXPECT_EQ(w<QTabWidget>(v, "pgcDadosEmp")->currentWidget(),
              w<QWidget>(v, s.page->name().c_str()));
    // The focus went along, onto the page now shown.
    EXPECT_TRUE(onPage(f.activeControl(), *s.page)) << focused(v);
  }
  // On the list, the screen's own pages.
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  QTest::keyClick(lista, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_NE(f.pgcPadrao.activePage(), &f.tshFolhaDados);
}

TEST_F(PagesByKeyboard, F2OpensTheCellWithItsTextAndTypingGoesOnFromItsEnd) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  includeWithAccounts(v);
  auto* contas = w<QTableView>(v, "dbgContas");
  const int hist = column(contas, f, "dbgContas", "DSCONTAPAG");
  ASSERT_GE(hist, 0);
  clickCell(contas, 0, hist);
  ASSERT_EQ(f.activeControl(), &f.dbgContas);
  const std::string before = f.dbgContas.selectedField()->text();
  QTest::keyClick(contas, Qt::Key_F2);
  EXPECT_TRUE(f.dbgContas.editorMode());
  EXPECT_EQ(f.dbgContas.editorText(), before);
  QTest::keyClicks(contas, "X");
  EXPECT_EQ(f.dbgContas.editorText(), before + "X");
  // Escape takes the typing back: the cell as it was.
  QTest::keyClick(contas, Qt::Key_Escape);
  EXPECT_FALSE(f.dbgContas.editorMode());
  EXPECT_EQ(f.dbgContas.selectedField()->text(), before);
}

}  // namespace

namespace {

TEST_F(PagesByKeyboard, CreditoTabsInItsOrderAPickGoesOnAndTheCompanyNameIsNoTrap) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  includeWithAccounts(v);
  w<QAction>(v, "mnuCredito")->trigger();
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  // The credit's fields as the page shows them, then the IOF debit's (the tick boxes are not
  // tab stops; the credit's account is closed while the IOF debit gives it).
  const char* order[] = {"depDataMov",   "medTpLanc",     "edtDocumento", "edtDsLancamento",
                         "dbeCdCCor",    "depDataMovDeb", "medTpLancDeb", "dbeDocDeb",
                         "dbeDsLancDeb", "nedValorDeb",   "depDataMov"};
  for (const char* name : order) {
    EXPECT_EQ(focused(v), name);
    key(Qt::Key_Tab);
  }
  // F4 and Enter on the first row: the focus goes on, to the next field, or to the one the
  // screen puts it in (after a credit type, its description, which the type fills in).
  const std::pair<const char*, const char*> picks[] = {{"dbeCdCCor", "depDataMovDeb"},
                                                       {"medTpLanc", "edtDsLancamento"}};
  for (auto [field, next] : picks) {
    SCOPED_TRACE(field);
    QTest::mouseClick(w<QLineEdit>(v, field), Qt::LeftButton);
    ASSERT_EQ(focused(v), field);
    answers.then([](QWidget& dialog) {
      QTest::keyClick(dialog.findChild<QLineEdit*>("aux_filter"), Qt::Key_Return);
    });
    key(Qt::Key_F4);
    ASSERT_EQ(answers.pending(), 0u);
    open();
    EXPECT_FALSE(w<QLineEdit>(v, field)->text().trimmed().isEmpty());
    EXPECT_EQ(focused(v), next);
  }
  cancelEdit(v, answers);
  open();

  // The company's name: a click on it does not close the screen's commands, and Tab and
  // Shift+Tab leave it.
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  const bool included = w<QToolButton>(v, "sbtIncluir")->isEnabled();
  ASSERT_TRUE(included);
  auto* name = w<QLineEdit>(v, "edtNmempresa");
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_TRUE(w<QToolButton>(v, "sbtIncluir")->isEnabled());
  key(Qt::Key_Tab);
  EXPECT_NE(f.activeControl(), &f.edtNmempresa) << focused(v);
  QTest::mouseClick(name, Qt::LeftButton);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(f.activeControl(), &f.edtNmempresa) << focused(v);
  EXPECT_TRUE(w<QToolButton>(v, "sbtIncluir")->isEnabled());
}

}  // namespace
