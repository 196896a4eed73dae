// The history window of the real program: a stored demo contract's observation changed through
// the widgets and confirmed, then "Histórico" (Ctrl+H) from the list shows that write above the
// contract's inclusion, newest first, with the field's value before and after; the document
// number typed finds both too.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/history_window.hpp"
#include "desktop/forms/views.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

// The fixture adds two things to the operator's window: the queue of answers to modal dialogs, and
// a reader of table cells that the history checks share. The test confirms its own edit, so the
// teardown has none to cancel.
class HistoryWindow : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // QTableWidget returns null for a cell that was never given an item; it reads here as empty
  // text, so a missing cell fails a comparison instead of crashing.
  static QString cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
  }
  ModalAnswers answers;
};

TEST(BrasiliaTime, IsThreeHoursBehindUtc) {
  EXPECT_EQ(desktop::brasiliaTime("2026-12-19T18:30:05Z"), "19/12/2026 15:30:05");
  // Three hours back from 02:00 crosses midnight, so day, month and year must all change with the
  // hour.
  EXPECT_EQ(desktop::brasiliaTime("2027-01-01T02:00:00Z"), "31/12/2026 23:00:00");
}

TEST_F(HistoryWindow, AChangedObservationShowsWithItsValuesBeforeAndAfter) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  doubleClickCell(lista, 0, 0);
  const std::string document = f.cdsEmpLeasing.fieldByName("NRDOCUMENTOEMP").asString();
  const std::string before = f.cdsEmpLeasing.fieldByName("DSAJUSTEEMP").asString();

  // Alter, a word added to the observation, Confirm.
  QTest::mouseClick(w<QToolButton>(v, "sbtAlterar"), Qt::LeftButton);
  auto* obs = w<QPlainTextEdit>(v, "dbrObs");
  QTest::mouseClick(obs->viewport(), Qt::LeftButton);
  // The click may leave the caret anywhere in the text; Ctrl+End makes the typed word an addition
  // at the end.
  QTest::keyClick(obs, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(obs, " revisado");
  QTest::mouseClick(w<QToolButton>(v, "sbtConfirmar"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return f.cdsEmpLeasing.state() == toolkit::DataSetState::Browse; }));
  ASSERT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
  clickTab(v, "pgcPadrao", "tshFolhaDados");
  // The row is found again by document number, not by position. Without a match the loop ends on
  // the last row, and the assertion after it stops the test.
  for (int row = 0; row < lista->model()->rowCount(); ++row) {
    clickCell(lista, row, 0);
    if (f.cdsEmpLeasing.fieldByName("NRDOCUMENTOEMP").asString() == document) break;
  }
  ASSERT_EQ(f.cdsEmpLeasing.fieldByName("NRDOCUMENTOEMP").asString(), document);
  const std::string after = f.cdsEmpLeasing.fieldByName("DSAJUSTEEMP").asString();
  ASSERT_NE(after, before);

  // Minus one means "never set", which keeps an empty table (0) apart from a handler that did not
  // run.
  int shown = -1, changes = -1, found = -1, included = -1;
  QString method, change, first;
  // Queued before Ctrl+H is pressed, since the handler has to work the dialog while it is open.
  answers.then([&](QWidget& dialog) {
    EXPECT_EQ(dialog.objectName(), "dlgHistorico");
    auto* records = dialog.findChild<QTableWidget*>("aux_gradeHistorico");
    auto* detail = dialog.findChild<QTableWidget*>("aux_detalheHistorico");
    // A failed ASSERT leaves only this lambda; found then stays -1 and the wait after Ctrl+H fails
    // the test.
    ASSERT_TRUE(records && detail);
    shown = records->rowCount();
    method = cell(records, 0, 4);
    clickCell(records, 0, 0);
    changes = detail->rowCount();
    for (int r = 0; r < detail->rowCount(); ++r)
      if (cell(detail, r, 2) == "Observação")
        change = cell(detail, r, 0) + "|" + cell(detail, r, 1) + "|" + cell(detail, r, 3) + "|" +
                 cell(detail, r, 4);
    // Under it, the demo contract's inclusion: every field it was stored with, as "Incluído".
    first = cell(records, 1, 4) + "|" + cell(records, 1, 5);
    clickCell(records, 1, 0);
    // Counting restarts from 0, as the initial -1 would leave the sum one short.
    included = 0;
    for (int r = 0; r < detail->rowCount(); ++r) included += cell(detail, r, 1) == "Incluído";
    EXPECT_GT(included, 10);
    // Equal counts mean that no row of the inclusion is marked otherwise.
    EXPECT_EQ(included, detail->rowCount());
    // The document's number typed finds the same history.
    auto* number = dialog.findChild<QLineEdit*>("aux_documentoHistorico");
    QTest::keyClicks(number, QString::fromStdString(document));
    QTest::keyClick(number, Qt::Key_Return);
    found = records->rowCount();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_H, Qt::ControlModifier);
  // found is set near the handler's end, so a value of 0 or more shows that the earlier steps ran.
  ASSERT_TRUE(waitFor([&] { return answers.pending() == 0 && found >= 0; }))
      << "the history window never came";
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(method, "SetUpdEmprestimo");
  EXPECT_EQ(first, "GeraContas|Inclusão do contrato");
  EXPECT_EQ(changes, 1);
  // Both values come from the dataset, read before the edit and after the confirmation.
  EXPECT_EQ(change.toStdString(), "Contrato|Alterado|" + before + "|" + after);
  EXPECT_EQ(found, 2);
}

}  // namespace
