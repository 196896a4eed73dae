// Typing into the cells of an editable grid of the real window: every character kept, the
// cell stored and its row posted on Enter or on leaving the row, Escape taking the typing
// back, and the row checks' refusals shown as the error dialog with the row still in edit.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>
#include <QTest>
#include <mutex>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using toolkit::DataSetState;

// Qt's warnings about cell editors while a test runs (a cell editor closed by a view it does
// not belong to shows there).
std::mutex warningsLock;
std::vector<std::string> warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg || !text.contains("editor", Qt::CaseInsensitive))
    return;
  std::lock_guard<std::mutex> lock(warningsLock);
  warnings.push_back(text.toStdString());
}

class GridEditing : public desktoptest::OperatorWindow {
 protected:
  void SetUp() override {
    warnings.clear();
    previous_ = qInstallMessageHandler(keepWarning);
    desktop::EmprestimoView& v = open();
    chooseCompany(v);
    includeWithAccounts(v);
  }
  void TearDown() override {
    cancelEdit(open(), answers);
    qInstallMessageHandler(previous_);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
    for (const auto& w : warnings) ADD_FAILURE() << "Qt warned: " << w;
  }
  QTableView* contas() { return w<QTableView>(open(), "dbgContas"); }
  pag16000::TfrmEmprestimo& form() { return open().form(); }
  int col(const char* field) { return column(contas(), form(), "dbgContas", field); }
  QString shown(int row, const char* field) {
    return contas()->model()->index(row, col(field)).data().toString();
  }
  toolkit::Field& field(const char* name) { return form().cdsContasFormulario.fieldByName(name); }

  ModalAnswers answers;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(GridEditing, EveryCharacterTypedIsKeptAndEnterPostsTheRow) {
  clickCell(contas(), 0, col("DSCONTAPAG"));
  QTest::keyClicks(contas(), "ABC DEF");
  // The cell shows the typing as it goes; nothing is stored yet.
  EXPECT_TRUE(form().dbgContas.editorMode());
  EXPECT_EQ(shown(0, "DSCONTAPAG"), "ABC DEF");
  EXPECT_TRUE(contas()->model()->index(0, col("DSCONTAPAG")).data(desktop::kEditingRole).toBool());
  QTest::keyClick(contas(), Qt::Key_Backspace);
  QTest::keyClicks(contas(), "G");
  QTest::keyClick(contas(), Qt::Key_Return);
  EXPECT_FALSE(form().dbgContas.editorMode());
  EXPECT_EQ(field("DSCONTAPAG").asString(), "ABC DEG");
  EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Browse);
  EXPECT_EQ(shown(0, "DSCONTAPAG"), "ABC DEG");
  EXPECT_TRUE(answers.messages().empty());
}

TEST_F(GridEditing, LeavingTheRowStoresTheCellAndPostsIt) {
  clickCell(contas(), 1, col("VRATUAPAG"));
  const double ajuste = field("VRAJUSTE").asFloat();
  QTest::keyClicks(contas(), "9500");
  EXPECT_EQ(shown(1, "VRATUAPAG"), "9500");
  // A click on another row: the cell goes in, the row is checked and posted, its net value
  // recomputed.
  clickCell(contas(), 2, col("DSCONTAPAG"));
  ASSERT_EQ(form().cdsContasFormulario.recNo(), 3);
  form().cdsContasFormulario.setRecNo(2);
  EXPECT_DOUBLE_EQ(field("VRATUAPAG").asFloat(), 9500);
  EXPECT_DOUBLE_EQ(field("VRLIQUIDO").asFloat(), 9500 + ajuste);
  EXPECT_EQ(shown(1, "VRATUAPAG"), "9.500,00");
  // And with the Down key, on the next row.
  clickCell(contas(), 1, col("DSCONTAPAG"));
  QTest::keyClicks(contas(), "Segunda");
  QTest::keyClick(contas(), Qt::Key_Down);
  EXPECT_EQ(form().cdsContasFormulario.recNo(), 3);
  EXPECT_EQ(shown(1, "DSCONTAPAG"), "Segunda");
  EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Browse);
  EXPECT_TRUE(answers.messages().empty());
}

TEST_F(GridEditing, EscapeTakesTheTypingBackThenTheRowsEdit) {
  clickCell(contas(), 0, col("DSCONTAPAG"));
  const std::string before = field("DSCONTAPAG").asString();
  QTest::keyClicks(contas(), "Outra");
  QTest::keyClick(contas(), Qt::Key_Escape);
  EXPECT_FALSE(form().dbgContas.editorMode());
  EXPECT_EQ(shown(0, "DSCONTAPAG").toStdString(), before);
  // A value stored but not posted goes with the second Escape.
  QTest::keyClicks(contas(), "Outra");
  QTest::keyClick(contas(), Qt::Key_Right);
  EXPECT_EQ(field("DSCONTAPAG").asString(), "Outra");
  EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Edit);
  QTest::keyClick(contas(), Qt::Key_Escape);
  EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Browse);
  EXPECT_EQ(field("DSCONTAPAG").asString(), before);
  EXPECT_TRUE(answers.messages().empty());
}

TEST_F(GridEditing, ARefusedRowShowsTheErrorAndStaysInEdit) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"DSCONTAPAG", "   ", "Descrição da conta deve ser informada."},
      {"VRAJUSTE", "0", "Valor do ajuste deve ser informado."},
      {"VRATUAPAG", "0,004", "Valor líquido deve ser informado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    clickCell(contas(), 0, col(c.field));
    QTest::keyClicks(contas(), c.typed);
    const auto shownBefore = answers.messages().size();
    answers.clickButton("OK");
    QTest::keyClick(contas(), Qt::Key_Return);
    ASSERT_EQ(answers.messages().size(), shownBefore + 1);
    EXPECT_EQ(answers.messages().back(), c.message);
    EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Edit);
    EXPECT_EQ(form().cdsContasFormulario.recNo(), 1);
    // The cell to correct is the current one, and leaving the row is refused the same way.
    EXPECT_EQ(contas()->currentIndex().column(), col(c.field));
    answers.clickButton("OK");
    clickCell(contas(), 2, col(c.field));
    EXPECT_EQ(answers.messages().size(), shownBefore + 2);
    EXPECT_EQ(form().cdsContasFormulario.recNo(), 1);
    EXPECT_EQ(contas()->currentIndex().row(), 0);
    QTest::keyClick(contas(), Qt::Key_Escape);
    EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Browse);
  }
  EXPECT_EQ(answers.pending(), 0u);
}

TEST_F(GridEditing, ATextTheFieldRefusesKeepsTheCellInEdit) {
  clickCell(contas(), 0, col("DTATUAVENPAG"));
  // A year after the generated due dates, whatever the day the demo was made.
  const int year = field("DTATUAVENPAG").asDateTime().civil().year + 1;
  const QString y = QString::number(year);
  QTest::keyClicks(contas(), "31/02/" + y);
  answers.clickButton("OK");
  QTest::keyClick(contas(), Qt::Key_Return);
  EXPECT_EQ(answers.messages().size(), 1u);
  EXPECT_EQ(answers.pending(), 0u);
  // What was typed is still there to be corrected.
  EXPECT_TRUE(form().dbgContas.editorMode());
  EXPECT_EQ(shown(0, "DTATUAVENPAG"), "31/02/" + y);
  for (int i = 0; i < 7; ++i) QTest::keyClick(contas(), Qt::Key_Backspace);
  QTest::keyClicks(contas(), "03/" + y);
  QTest::keyClick(contas(), Qt::Key_Return);
  EXPECT_EQ(answers.messages().size(), 1u);
  EXPECT_EQ(field("DTATUAVENPAG").asDateTime().dayNumber(),
            wire::Date::fromCivil(year, 3, 31).dayNumber());
  EXPECT_EQ(form().cdsContasFormulario.state(), DataSetState::Browse);
}

TEST_F(GridEditing, DoubleClickAndPasteStartFromTheCellsText) {
  clickCell(contas(), 2, col("DSCONTAPAG"));
  const std::string before = field("DSCONTAPAG").asString();
  ASSERT_FALSE(before.empty());
  doubleClickCell(contas(), 2, col("DSCONTAPAG"));
  EXPECT_TRUE(form().dbgContas.editorMode());
  EXPECT_EQ(shown(2, "DSCONTAPAG").toStdString(), before);
  QTest::keyClicks(contas(), " X");
  QTest::keyClick(contas(), Qt::Key_Return);
  EXPECT_EQ(field("DSCONTAPAG").asString(), before + " X");

  QGuiApplication::clipboard()->setText("Colada\nsegunda linha");
  QTest::keyClick(contas(), Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(contas(), Qt::Key_Return);
  EXPECT_EQ(field("DSCONTAPAG").asString(), "Colada");
  // Columns that take no input ignore the typing.
  clickCell(contas(), 2, col("VRLIQUIDO"));
  const double liquido = field("VRLIQUIDO").asFloat();
  QTest::keyClicks(contas(), "1");
  EXPECT_FALSE(form().dbgContas.editorMode());
  EXPECT_DOUBLE_EQ(field("VRLIQUIDO").asFloat(), liquido);
  EXPECT_TRUE(answers.messages().empty());
}

}  // namespace
