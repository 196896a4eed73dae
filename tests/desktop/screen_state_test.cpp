// The contract list and the commands as the operator meets them in the real window: the list
// is a browse grid that opens a contract, Cancel gives the list's commands back at once, and
// the company's name follows its code.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using toolkit::DataSetState;

class ScreenState : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  ModalAnswers answers;
};

TEST_F(ScreenState, AfterCancelTheListsCommandsAreOnAtOnce) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  // Company 02 has no contract of today: the list stays empty and Cancel returns to it.
  chooseCompany(v, "2");
  ASSERT_EQ(f.cdsEmpLeasing.recordCount(), 0);
  auto* filtro = w<QToolButton>(v, "sbtFiltro");
  ASSERT_TRUE(filtro->isEnabled());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    includeWithAccounts(v, "0101");
    // The focus in the header when Cancel comes, as when the operator clicks the button.
    QTest::mouseClick(w<QLineEdit>(v, "nedVrTotal"), Qt::LeftButton);
    answers.clickButton("&Sim");
    QTest::mouseClick(w<QToolButton>(v, "sbtCancelar"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(answers.pending(), 0u);
    EXPECT_NE(f.cdsEmpLeasing.state(), DataSetState::Insert);
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFolhaDados);
    EXPECT_TRUE(filtro->isEnabled());
    EXPECT_TRUE(w<QAction>(v, "mnuFiltrar")->isEnabled());
    EXPECT_TRUE(w<QToolButton>(v, "sbtIncluir")->isEnabled());
  }
}

TEST_F(ScreenState, AfterCancelOnAListedContractTheListsCommandsAreOn) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  listAll(v, answers);
  auto* filtro = w<QToolButton>(v, "sbtFiltro");
  clickCell(lista, 1, 1);
  ASSERT_TRUE(filtro->isEnabled());
  struct Case {
    const char* name;
    Qt::Key command;
    bool asks;
  };
  for (const Case& c : {Case{"alter", Qt::Key_T, true}, Case{"include", Qt::Key_I, true}}) {
    SCOPED_TRACE(c.name);
    clickTab(v, "pgcPadrao", "tshFolhaDados");
    clickCell(lista, 1, 1);
    QTest::keyClick(lista, c.command, Qt::ControlModifier);
    ASSERT_TRUE(f.sbtCancelar.enabled());
    if (c.asks) answers.clickButton("&Sim");
    QTest::mouseClick(w<QToolButton>(v, "sbtCancelar"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
    // Back on the list, the filter is there without a click on a row.
    clickTab(v, "pgcPadrao", "tshFolhaDados");
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFolhaDados);
    EXPECT_TRUE(filtro->isEnabled());
    EXPECT_TRUE(w<QToolButton>(v, "sbtIncluir")->isEnabled());
    EXPECT_TRUE(w<QToolButton>(v, "sbtAlterar")->isEnabled());
  }
}

TEST_F(ScreenState, TheListBrowsesAndOpensTheContractOnDoubleClickOrEnter) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  const int nome = column(lista, f, "dbgPadrao", "NMRAZSOCFORN");
  clickCell(lista, 1, nome);
  const QString supplier = lista->model()->index(1, nome).data().toString();
  // A key typed into the list changes nothing and stays on the list.
  QTest::keyClicks(lista, "X");
  QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {},
                     lista->visualRect(lista->model()->index(1, nome)).center());
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
  EXPECT_EQ(lista->model()->index(1, nome).data().toString(), supplier);
  EXPECT_FALSE(f.dbgPadrao.editorMode());
  // The double-click opened that contract on the data-entry page, browsing.
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(f.cdsEmpLeasing.recNo(), 2);
  EXPECT_EQ(w<QTabWidget>(v, "pgcPadrao")->currentWidget(), w<QWidget>(v, "tshFormulario"));
  EXPECT_TRUE(w<QToolButton>(v, "sbtAlterar")->isEnabled());
  // Back to the list, Enter on another row opens that one.
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  clickCell(lista, 0, nome);
  QTest::keyClick(lista, Qt::Key_Return);
  EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(f.cdsEmpLeasing.recNo(), 1);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
  EXPECT_TRUE(answers.messages().empty());
}

TEST_F(ScreenState, TheCompanysNameGoesAsItsCodeChanges) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  auto* code = w<QLineEdit>(v, "medCdEmpresa");
  auto* name = w<QLineEdit>(v, "edtNmempresa");
  ASSERT_FALSE(name->text().isEmpty());
  QTest::mouseClick(code, Qt::LeftButton);
  QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(code, "9");
  EXPECT_EQ(name->text(), "");
  QTest::keyClicks(code, "9");
  // Refused on leaving the panel: the name stays empty beside the refused code.
  answers.clickButton("OK");
  clickCell(w<QTableView>(v, "dbgPadrao"), 0, 0);
  EXPECT_EQ(answers.messages().size(), 1u);
  EXPECT_EQ(code->text(), "99");
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(f.activeControl(), &f.medCdEmpresa);
  // A known code brings its name back.
  QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(code, "1");
  clickCell(w<QTableView>(v, "dbgPadrao"), 0, 0);
  EXPECT_EQ(answers.messages().size(), 1u);
  EXPECT_FALSE(name->text().isEmpty());
  EXPECT_EQ(name->text().toStdString(), f.edtNmempresa.text());
}

}  // namespace
