// Saving a contract in the real program: a contract of an account type without its ledger
// account, typed through the widgets and confirmed with the Confirm button; the server
// proposes the entries, the accounting maintenance window opens, the operator completes them
// and the contract is saved and listed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "lib00101/lib00101.hpp"
#include "lib00101/manut_integra.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;
using Lib00101::TfrmManutIntegra;

class SaveWindow : public desktoptest::OperatorWindow {};

TEST_F(SaveWindow, ProposedEntriesOpenTheMaintenanceAndTheCompletedContractIsSaved) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  const int listed = f.cdsEmpLeasing.recordCount();
  const std::string supplier = f.cdsEmpLeasing.fieldByName("NRINSJURFORN").asString();
  ASSERT_FALSE(supplier.empty());

  typeContract(v, {.supplier = supplier,
                   .document = "9900014",
                   .installments = "2",
                   .accountType = "000014",
                   .total = "2000",
                   .interest = "200"});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The operator fills every missing ledger account of the proposal, cell by cell, and OK.
  QString window;
  int lines = 0;
  answers.then([&](QWidget& dialog) {
    window = dialog.objectName();
    ASSERT_NE(Lib00101::frmManutIntegra, nullptr);
    TfrmManutIntegra& m = *Lib00101::frmManutIntegra;
    auto* grid = dialog.findChild<QTableView*>("dbgLancamentos");
    ASSERT_NE(grid, nullptr);
    lines = m.cdsLancamentos.recordCount();
    for (int row = 0; row < lines; ++row) {
      m.cdsLancamentos.setRecNo(row + 1);
      const bool debit = m.cdsLancamentos.fieldByName("CDCONTADEB").asString().empty();
      const bool credit = m.cdsLancamentos.fieldByName("CDCONTACRED").asString().empty();
      for (auto [missing, col] : {std::pair{debit, TfrmManutIntegra::kColContaDebito},
                                  std::pair{credit, TfrmManutIntegra::kColContaCredito}}) {
        if (!missing) continue;
        clickCell(grid, row, col);
        QTest::keyClicks(grid, "21201001");
        QTest::keyClick(grid, Qt::Key_Return);
      }
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  QTest::mouseClick(w<QToolButton>(v, "sbtConfirmar"), Qt::LeftButton);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(window, "frmManutIntegra");
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
  EXPECT_FALSE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), listed + 1);
  EXPECT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("9900014/1")}));
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
}

}  // namespace
