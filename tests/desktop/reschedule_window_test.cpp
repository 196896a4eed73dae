// The "Parcelas" tab of the real window: the last installment of a stored contract split by
// typing into the installment cells, the motive picked with the column's button, the running
// line under the grid, and the split confirmed and read back.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using toolkit::DataSetState;

class ReschedulingWindow : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  pag16000::TfrmEmprestimo& form() { return open().form(); }
  QTableView* parcelas() { return w<QTableView>(open(), "dbgParcelas"); }
  int col(const char* field) { return column(parcelas(), form(), "dbgParcelas", field); }
  QString shown(int row, const char* field) {
    return parcelas()->model()->index(row, col(field)).data().toString();
  }
  QString saldo() { return w<QLabel>(open(), "lblSaldoParc")->text(); }
  void toolbar(const char* button) {
    QTest::mouseClick(w<QToolButton>(open(), button), Qt::LeftButton);
  }
  // A click on the "..." button at the right of a cell.
  void clickButton(int row, const char* field) {
    QRect r = parcelas()->visualRect(parcelas()->model()->index(row, col(field)));
    QTest::mouseClick(parcelas()->viewport(), Qt::LeftButton, {},
                      QPoint(r.right() - 3, r.center().y()));
  }

  ModalAnswers answers;
};

TEST_F(ReschedulingWindow, TheLastInstallmentIsSplitByTypingAndConfirmed) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  pag16000::TfrmEmprestimo& f = form();
  // Every contract of the company, through the filter dialog.
  auto* lista = w<QTableView>(v, "dbgPadrao");
  answers.then([](QWidget& dialog) {
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoIni"), "01012020");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoFin"), "31122030");
    QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(desktoptest::waitFor([&] { return lista->model()->rowCount() > 0; }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&application().window()));
  // The demo's contract of one "Outros" installment of 5.000,00 with 250,00 of interest.
  int row = -1;
  const toolkit::RecordSet& list = f.cdsEmpLeasing;
  for (int i = 0; i < list.displayRowCount(); ++i)
    if (list.displayText(i, list.fieldByName("VRTOTALEMP").index()) == "5.000,00" &&
        list.displayText(i, list.fieldByName("QTPARCELAEMP").index()) == "1")
      row = i;
  ASSERT_GE(row, 0);
  clickCell(lista, row, 0);
  clickTab(v, "pgcPadrao", "tshFormulario");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  clickTab(v, "pgcDadosEmp", "tshParcelas");
  ASSERT_TRUE(desktoptest::waitFor([&] { return parcelas()->model()->rowCount() > 0; }));
  ASSERT_EQ(parcelas()->model()->rowCount(), 1);
  EXPECT_EQ(saldo(), "");

  toolbar("sbtAlterar");
  ASSERT_TRUE(f.sbtConfirmar.enabled());
  EXPECT_EQ(saldo(), "Valor a parcelar: 5.000,00 | Parcelado: 5.000,00 | Restante: 0,00");
  EXPECT_FALSE(w<QWidget>(v, "medCdEmpresa")->isEnabled());

  // The value typed in full, then the motive from the list of the motive column's button.
  clickCell(parcelas(), 0, col("VRATUAPAG"));
  QTest::keyClicks(parcelas(), "2000,5");
  EXPECT_EQ(shown(0, "VRATUAPAG"), "2000,5");
  clickCell(parcelas(), 0, col("CDMOTIPARC"));
  QString title;
  answers.then([&](QWidget& dialog) {
    title = dialog.windowTitle();
    dialog.findChild<QTableWidget*>("aux_rows")->selectRow(1);
    for (auto* b : dialog.findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  clickButton(0, "CDMOTIPARC");
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(title, "Motivo de Parcelamento");
  EXPECT_EQ(f.cdsParcelas.fieldByName("CDMOTIPARC").asString(), "02");
  QTest::keyClick(parcelas(), Qt::Key_Return);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Browse) << answers.messages().size();
  EXPECT_EQ(shown(0, "VRATUAPAG"), "2.000,50");
  EXPECT_EQ(shown(0, "VRAJUSTE"), "100,00");
  EXPECT_EQ(saldo(), "Valor a parcelar: 5.000,00 | Parcelado: 2.000,50 | Restante: 2.999,50");

  // A new row with the rest: its motive typed, Enter posts it.
  clickCell(parcelas(), 0, col("VRATUAPAG"));
  QTest::keyClick(parcelas(), Qt::Key_Insert);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Insert);
  const int fresh = f.cdsParcelas.displayRow();
  EXPECT_EQ(shown(fresh, "VRATUAPAG"), "2.999,50");
  clickCell(parcelas(), fresh, col("CDMOTIPARC"));
  // F4 opens the motive list from the keyboard too; cancelled, the cell is as it was.
  QString byKey;
  answers.then([&](QWidget& dialog) {
    byKey = dialog.windowTitle();
    for (auto* b : dialog.findChildren<QPushButton*>())
      if (b->text() == "Cancelar") b->click();
  });
  QTest::keyClick(parcelas(), Qt::Key_F4);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(byKey, "Motivo de Parcelamento");
  QTest::keyClicks(parcelas(), "1");
  QTest::keyClick(parcelas(), Qt::Key_Return);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Browse) << answers.messages().size();
  EXPECT_EQ(parcelas()->model()->rowCount(), 2);
  EXPECT_EQ(saldo(), "Valor a parcelar: 5.000,00 | Parcelado: 5.000,00 | Restante: 0,00");
  EXPECT_TRUE(answers.messages().empty());

  toolbar("sbtConfirmar");
  ASSERT_TRUE(desktoptest::waitFor([&] { return !f.sbtConfirmar.enabled(); }));
  EXPECT_TRUE(answers.messages().empty());
  ASSERT_EQ(parcelas()->model()->rowCount(), 2);
  EXPECT_FALSE(f.sbtConfirmar.enabled());
  EXPECT_TRUE(w<QWidget>(v, "medCdEmpresa")->isEnabled());
  EXPECT_EQ(saldo(), "");
  EXPECT_EQ(shown(0, "NRPARCELAPAG"), "001");
  EXPECT_EQ(shown(1, "NRPARCELAPAG"), "002");
  EXPECT_EQ(shown(1, "VRATUAPAG"), "2.999,50");
  EXPECT_EQ(shown(1, "VRAJUSTE"), "150,00");
}

}  // namespace
