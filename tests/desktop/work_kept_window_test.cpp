// The operator's work in the real program: closing the program or the contract window with an
// edit open asks first and No keeps everything; the contract window closed and opened again is
// the working screen; a save the server refuses leaves the typed fields filled.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;
using toolkit::DataSetState;

const char* const kQuestion = "Existem alterações não gravadas. Deseja descartá-las?";

class WorkKeptWindow : public desktoptest::OperatorWindow {
 protected:
  static desktop::MainWindow& window() { return application().window(); }

  // "Módulos" opened with a click on the menu bar, then a click on its item.
  static void chooseModule(const char* action) {
    QMenuBar* bar = window().menuBar();
    auto* modulos = window().findChild<QMenu*>("mnuModulos");
    ASSERT_NE(modulos, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(modulos->menuAction()).center());
    ASSERT_TRUE(waitFor([&] { return modulos->isVisible(); }));
    auto* item = window().findChild<QAction*>(action);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(modulos, Qt::LeftButton, {}, modulos->actionGeometry(item).center());
    QApplication::processEvents();
  }
  // The close button of the contract window's own title bar.
  static void clickChildClose() {
    QMdiSubWindow* sub = window().emprestimoWindow();
    ASSERT_NE(sub, nullptr);
    // The window opens maximised, where its buttons move into the menu bar: restored first, as
    // the operator does who closes it from its own title bar.
    if (sub->isMaximized()) {
      sub->showNormal();
      QApplication::processEvents();
    }
    QStyleOptionTitleBar o;
    o.initFrom(sub);
    o.rect =
        QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, sub));
    o.subControls = QStyle::SC_All;
    o.titleBarFlags = sub->windowFlags();
    o.titleBarState = sub->windowState();
    const QRect close =
        sub->style()->subControlRect(QStyle::CC_TitleBar, &o, QStyle::SC_TitleBarCloseButton, sub);
    ASSERT_TRUE(close.isValid());
    // The title bar knows its buttons from where the pointer hovers.
    QTest::mouseMove(sub, QPoint(sub->width() / 2, sub->height() / 2));
    QApplication::processEvents();
    QTest::mouseMove(sub, close.center());
    QApplication::processEvents();
    QTest::mouseClick(sub, Qt::LeftButton, {}, close.center());
    QApplication::processEvents();
  }
};

TEST_F(WorkKeptWindow, EachWayOfClosingAsksAndNoKeepsTheEdit) {
  const struct {
    const char* how;
    std::function<void()> close;
  } ways[] = {
      {"Módulos › Sair", [] { chooseModule("actSair"); }},
      {"the main window's close button", [] { window().close(); }},
      {"the contract window's close button", [] { clickChildClose(); }},
  };
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  includeWithAccounts(v);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  QTest::keyClicks(w<QLineEdit>(v, "medDocumento"), "5512");
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    const std::size_t asked = answers.messages().size();
    answers.clickButton("&Não");
    way.close();
    ASSERT_TRUE(waitFor([&] { return answers.pending() == 0; }));
    ASSERT_EQ(answers.messages().size(), asked + 1);
    EXPECT_EQ(answers.messages().back(), kQuestion);
    // Everything as it was: the program, its window, the contract being typed.
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().emprestimoWindow()->isVisible());
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
    EXPECT_EQ(w<QLineEdit>(v, "medDocumento")->text(), "5512");
    EXPECT_EQ(f.cdsContasFormulario.recordCount(), 3);
  }
  cancelEdit(v, answers);
  EXPECT_TRUE(answers.unexpected().empty());
}

TEST_F(WorkKeptWindow, TheContractWindowClosedAndOpenedAgainWorks) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const int listed = f.cdsEmpLeasing.recordCount();

  // Nothing in edit: it closes at once, without a question.
  clickChildClose();
  ASSERT_TRUE(waitFor([&] { return !window().emprestimoWindow()->isVisible(); }));
  EXPECT_TRUE(answers.messages().empty());

  chooseModule("actPAG16000");
  ASSERT_TRUE(waitFor([&] { return window().emprestimoWindow()->isVisible(); }));
  desktop::EmprestimoView& again = *window().emprestimoView();
  EXPECT_TRUE(again.isVisible());
  auto* lista = w<QTableView>(again, "dbgPadrao");
  EXPECT_TRUE(lista->isVisible());
  EXPECT_TRUE(w<QToolButton>(again, "sbtIncluir")->isVisible());
  EXPECT_EQ(lista->model()->rowCount(), listed);
  // A contract opened from the list, then a new one started.
  doubleClickCell(lista, 1, 1);
  ASSERT_TRUE(waitFor([&] { return f.pgcPadrao.activePage() == &f.tshFormulario; }));
  EXPECT_TRUE(w<QLineEdit>(again, "medDocumento")->isVisible());
  EXPECT_FALSE(w<QLineEdit>(again, "medDocumento")->text().isEmpty());
  QTest::mouseClick(w<QToolButton>(again, "sbtIncluir"), Qt::LeftButton);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_EQ(f.activeControl(), &f.medFilial);
  cancelEdit(again, answers);
  EXPECT_TRUE(answers.unexpected().empty());
}

TEST_F(WorkKeptWindow, ARefusedSaveLeavesTheFieldsFilled) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  typeContract(v, {.supplier = "65925925000199",
                   .document = "9900031",
                   .installments = "3",
                   .accountType = "000010",
                   .total = "3000",
                   .interest = "300",
                   // A month the accounting has closed: the server refuses the save.
                   .contractDate = "15102026",
                   .firstDue = "14012027"});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  answers.clickButton("OK");
  QTest::mouseClick(w<QToolButton>(v, "sbtConfirmar"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return answers.pending() == 0; }));
  ASSERT_FALSE(answers.messages().empty());
  EXPECT_EQ(answers.messages().back(), "Data do lançamento fora do período contábil.");
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_EQ(f.activeControl(), &f.depDtContrato);
  for (auto [name, text] : {std::pair{"medFilial", "0001"},
                            {"medDocumento", "9900031"},
                            {"depDtContrato", "15/10/2026"},
                            {"dbeQuant", "3"},
                            {"nedVrTotal", "3.000,00"},
                            {"dbeCdCCor", "001"},
                            {"medTpLanc", "0001"}})
    EXPECT_EQ(w<QLineEdit>(v, name)->text().toStdString(), text) << name;
  EXPECT_EQ(w<QLineEdit>(v, "medInscForn")->text().toStdString(), "65.925.925/0001-99");
  EXPECT_EQ(w<QTableView>(v, "dbgContas")->model()->rowCount(), 3);
  cancelEdit(v, answers);
  EXPECT_TRUE(answers.unexpected().empty());
}

}  // namespace
