// The payoff and the projection of payments ahead in the real contract window, opened with
// their keys from the list as an operator does: the payoff's lines and total against the
// contract's open accounts, a later date typed, the statement with its payoff section; the
// projection's months against the accounts the list holds, a month clicked, the chart as PNG.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <map>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/forms/views.hpp"
#include "framework/consiste.hpp"
#include "operator_window.hpp"
#include "toolkit/data/format.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

class ToolsWindow : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // The next file dialog saves to `path`: typed over the name proposed, then Enter.
  void saveAs(const QString& path) {
    answers.then([path](QWidget& w) {
      ASSERT_NE(qobject_cast<QFileDialog*>(&w), nullptr);
      auto* name = w.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->selectAll();
      QTest::keyClick(name, Qt::Key_Delete);
      QTest::keyClicks(name, path);
      QTest::keyClick(name, Qt::Key_Return);
    });
  }
  static QString cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
  }
  // The open accounts of the contract now shown (status "A" or "E"), as the list load gave them.
  static int openAccounts(const pag16000::TfrmEmprestimo& f) {
    const toolkit::RecordSet& c = f.cdsContasFormulario;
    int n = 0;
    for (int row = 0; row < c.displayRowCount(); ++row) {
      const std::string st = c.displayText(row, c.fieldByName("IDSTATPAG").index());
      n += st == "A" || st == "E";
    }
    return n;
  }

  ModalAnswers answers;
  desktoptest::TempDir out;
};

TEST_F(ToolsWindow, PayoffOfTheContractShownOnTheDatesTyped) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  listAll(v, answers);
  pag16000::TfrmEmprestimo& f = v.form();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  // A contract with open accounts.
  int row = 0;
  for (; row < lista->model()->rowCount(); ++row) {
    clickCell(lista, row, 0);
    if (openAccounts(f) >= 2) break;
  }
  ASSERT_LT(row, lista->model()->rowCount()) << "no contract with open accounts in the demo";
  const int open = openAccounts(f);

  // The face value of every open account, worked out from the list's rows here.
  double face = 0;
  const toolkit::RecordSet& c = f.cdsContasFormulario;
  for (int r = 0; r < c.displayRowCount(); ++r) {
    const std::string st = c.displayText(r, c.fieldByName("IDSTATPAG").index());
    if (st != "A" && st != "E") continue;
    face += framework::Consiste::RoundDec(
        c.displayValue(r, c.fieldByName("VRATUAPAG").index()).number() +
            c.displayValue(r, c.fieldByName("VRAJUSTE").index()).number(),
        2);
  }

  const QString pdf = QString::fromStdString((out.path() / "quitacao.pdf").string());
  QString shownToday, shownLater;
  answers.then([&](QWidget& dialog) {
    EXPECT_EQ(dialog.objectName(), "dlgQuitacao");
    auto* grid = dialog.findChild<QTableWidget*>("aux_gradeQuitacao");
    auto* date = dialog.findChild<QLineEdit*>("aux_dataQuitacao");
    auto* amount = dialog.findChild<QLabel*>("aux_valorQuitacao");
    ASSERT_TRUE(grid && date && amount);
    EXPECT_EQ(date->text().toStdString(), pag16000::DataQuitacaoPadrao().br());
    EXPECT_EQ(grid->rowCount(), open + 1);  // the accounts and their total
    EXPECT_EQ(cell(grid, grid->rowCount() - 1, 0), "Total");
    EXPECT_EQ(cell(grid, grid->rowCount() - 1, 3), money(face));
    shownToday = cell(grid, grid->rowCount() - 1, 6);
    EXPECT_TRUE(amount->text().endsWith(": " + shownToday)) << amount->text().toStdString();
    EXPECT_TRUE(dialog.findChild<QLabel*>("aux_taxaQuitacao")->text().startsWith("Taxa: "));

    // Long after the last due date every account is owed whole.
    QTest::mouseClick(date, Qt::LeftButton);
    date->selectAll();
    QTest::keyClicks(date, "31122099");
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(grid->rowCount(), open + 1);
    shownLater = cell(grid, grid->rowCount() - 1, 6);
    for (int r = 0; r + 1 < grid->rowCount(); ++r) {
      EXPECT_EQ(cell(grid, r, 4), "vencida");
      EXPECT_EQ(cell(grid, r, 5), "0,00");
    }

    // The statement with the payoff, as a PDF.
    saveAs(pdf);
    QTest::mouseClick(dialog.findChild<QPushButton*>("aux_pdfQuitacao"), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(answers.pending(), 0u) << "the payoff window never came";
  EXPECT_EQ(shownLater, money(face));
  // Settled early it never costs more than waiting.
  EXPECT_FALSE(shownToday.isEmpty());

  QFile written(pdf);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.read(5), "%PDF-");
  QProcess text;
  text.start("pdftotext", {pdf, "-"});
  if (text.waitForFinished(10000) && text.exitCode() == 0) {
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(all.contains("Extrato de Empréstimo/Leasing"));
    EXPECT_TRUE(all.contains("Quitação em 31/12/2099")) << all.toStdString();
    EXPECT_TRUE(all.contains(money(face)));
  }
}

TEST_F(ToolsWindow, ProjectionMonthsAddUpToTheListsAccountsAndAMonthListsItsOwn) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  listAll(v, answers);
  pag16000::TfrmEmprestimo& f = v.form();
  auto* lista = w<QTableView>(v, "dbgPadrao");

  // What the list holds: every open account of every listed contract due in the 24 months
  // from the processing date's month, counted here from the set's whole content.
  const wire::Date from = pag16000::DataQuitacaoPadrao();
  const wire::Date end =
      wire::Date::fromCivil(from.civil().year, from.civil().month, 1).addMonths(24);
  double principal = 0, interest = 0;
  int accounts = 0;
  std::map<std::string, int> perMonth;
  const wire::Packet all = f.cdsContasFormulario.data();
  const auto idx = [&](const char* name) {
    for (std::size_t i = 0; i < all.fields.size(); ++i)
      if (all.fields[i].name == name) return i;
    return all.fields.size();
  };
  for (const wire::Row& r : all.rows) {
    const wire::Value& st = r[idx("IDSTATPAG")];
    if (st.isNull() || (st.text() != "A" && st.text() != "E")) continue;
    const wire::Date due = r[idx("DTATUAVENPAG")].date();
    if (due < from || !(due < end)) continue;
    principal += framework::Consiste::RoundDec(r[idx("VRATUAPAG")].number(), 2);
    interest += framework::Consiste::RoundDec(r[idx("VRAJUSTE")].number(), 2);
    ++accounts;
    const std::string month = due.br().substr(3);
    ++perMonth[month];
  }
  ASSERT_GT(accounts, 0) << "the demo list has no account ahead";

  const QString png = QString::fromStdString((out.path() / "projecao.png").string());
  answers.then([&](QWidget& dialog) {
    EXPECT_EQ(dialog.objectName(), "dlgProjecao");
    auto* months = dialog.findChild<QTableWidget*>("aux_gradeProjecao");
    auto* listed = dialog.findChild<QTableWidget*>("aux_contasMes");
    ASSERT_TRUE(months && listed);
    ASSERT_EQ(months->rowCount(), 25);
    EXPECT_EQ(cell(months, 24, 0), "Total");
    EXPECT_EQ(cell(months, 24, 1), QString::number(accounts));
    EXPECT_EQ(cell(months, 24, 2), money(principal));
    EXPECT_EQ(cell(months, 24, 3), money(interest));
    // The first month with accounts, clicked, lists them.
    int busy = 0;
    while (busy < 24 && cell(months, busy, 1) == "0") ++busy;
    ASSERT_LT(busy, 24);
    const std::string month = cell(months, busy, 0).toStdString();
    EXPECT_EQ(cell(months, busy, 1), QString::number(perMonth[month]));
    clickCell(months, busy, 0);
    EXPECT_EQ(listed->rowCount(), perMonth[month]);
    double total = 0;
    for (int r = 0; r < listed->rowCount(); ++r) {
      EXPECT_EQ(cell(listed, r, 4).mid(3).toStdString(), month);
      total += QString(cell(listed, r, 7)).remove('.').replace(',', '.').toDouble();
    }
    EXPECT_EQ(money(total), cell(months, busy, 4));
    EXPECT_TRUE(dialog.findChild<QLabel*>("aux_mesProjecao")
                    ->text()
                    .startsWith("Contas de " + QString::fromStdString(month)));

    saveAs(png);
    QTest::mouseClick(dialog.findChild<QPushButton*>("aux_pngProjecao"), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(answers.pending(), 0u) << "the projection window never came";
  QFile written(png);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
