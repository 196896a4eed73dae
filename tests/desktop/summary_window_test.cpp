// The totals, the effective cost and the grids' exports of the real contract window, as the
// operator meets them: the list's figures following the filter, the accounts' sums turning red
// after a hand edit, a CSV saved from a grid's context menu and read back, the statement PDF.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

// Holds the queued answers, a temporary directory for exported files and what the last file dialog
// showed. TearDown only reports unexpected windows, so a test that starts an edit has to cancel it
// itself before it ends.
class SummaryWindow : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // A right-click on the grid, then the item of its context menu with that text.
  static void chooseFromGridMenu(QTableView* grid, const QString& item) {
    bool found = false;
    // The menu blocks inside sendEvent below, so the choice is scheduled first and fires while the
    // menu is open. The check after sendEvent relies on the timer having run by then.
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (a->text() == item && a->isEnabled()) {
          menu->setActiveAction(a);
          found = true;
        }
      // Escape closes the menu when the item is absent or disabled. Without it sendEvent would not
      // return and the test would hang instead of failing.
      QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
    });
    const QPoint at(20, 20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &click);
    EXPECT_TRUE(found) << item.toStdString();
  }
  // The next file dialog saves to `path`; what it proposed and its accept button's text are kept.
  void saveAs(const QString& path) {
    // The path is copied because the handler runs after saveAs has returned. The dialog's texts go
    // to members for the same reason.
    answers.then([path, this](QWidget& w) {
      // The operator types the whole path over the name proposed, then Enter.
      ASSERT_NE(qobject_cast<QFileDialog*>(&w), nullptr);
      auto* name = w.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      proposed = name->text();
      for (auto* b : w.findChildren<QPushButton*>())
        if (b->isDefault()) acceptText = b->text();
      // The proposed name is cleared first, otherwise the typed path could be added to it.
      name->selectAll();
      QTest::keyClick(name, Qt::Key_Delete);
      QTest::keyClicks(name, path);
      QTest::keyClick(name, Qt::Key_Return);
    });
  }
  static QString text(desktop::EmprestimoView& v, const char* label) {
    return w<QLabel>(v, label)->text();
  }

  ModalAnswers answers;
  desktoptest::TempDir out;
  QString proposed, acceptText;
};

TEST_F(SummaryWindow, ListTotalsFollowTheFilter) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  // Reads the first word of the label as the count, so a text starting with "12 " gives 12. A text
  // that does not start with a number gives 0.
  const auto count = [&] { return text(v, "aux_totaisLista").section(' ', 0, 0).toInt(); };
  EXPECT_EQ(count(), lista->model()->rowCount());

  // Every contract of the years around today through the filter dialog.
  answers.then([](QWidget& dialog) {
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoIni"), "01012020");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoFin"), "31122030");
    QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
  });
  // The wait below needs a list that grew, so the wide date range must bring in contracts that the
  // opening list did not show.
  const int before = lista->model()->rowCount();
  QTest::mouseClick(w<QToolButton>(v, "sbtFiltro"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() > before; }));
  // Waited for separately, since the label may catch up only after the rows have arrived.
  ASSERT_TRUE(waitFor([&] { return count() == lista->model()->rowCount(); }))
      << text(v, "aux_totaisLista").toStdString();
  EXPECT_TRUE(text(v, "aux_totaisLista").contains("Vr. Empréstimo "));
  EXPECT_TRUE(text(v, "aux_totaisLista").contains("IOF "));
}

TEST_F(SummaryWindow, AccountSumsTurnToDiffersAfterAHandEditAndTheCostShows) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  includeWithAccounts(v);
  ASSERT_TRUE(waitFor([&] { return text(v, "aux_totaisContas").contains("3.000,00"); }));
  EXPECT_FALSE(text(v, "aux_totaisContas").contains("≠"))
      << text(v, "aux_totaisContas").toStdString();
  EXPECT_TRUE(text(v, "aux_cet").startsWith("CET ")) << text(v, "aux_cet").toStdString();

  auto* contas = w<QTableView>(v, "dbgContas");
  clickCell(contas, 0, column(contas, v.form(), "dbgContas", "VRATUAPAG"));
  // The first of the accounts is changed from 1.000,00 to 900, so the sum falls from 3.000,00 to
  // 2.900,00 and no longer matches the contract's value.
  QTest::keyClicks(contas, "900");
  QTest::keyClick(contas, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return text(v, "aux_totaisContas").contains("≠"); }))
      << text(v, "aux_totaisContas").toStdString();
  EXPECT_TRUE(text(v, "aux_totaisContas").contains("Valor 2.900,00 ≠ 3.000,00"))
      << text(v, "aux_totaisContas").toStdString();
  cancelEdit(v, answers);
}

TEST_F(SummaryWindow, TheAccountsCsvReadsBackCellByCellAndTheStatementIsAPdf) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  includeWithAccounts(v);
  auto* contas = w<QTableView>(v, "dbgContas");
  // With no rows the comparison loop further down would pass without checking a single account.
  ASSERT_GT(contas->model()->rowCount(), 0);

  const QString csv = QString::fromStdString((out.path() / "contas.csv").string());
  saveAs(csv);
  chooseFromGridMenu(contas, "Exportar CSV…");
  // The answer is used up only if a dialog came, so this tells a missing dialog apart from a wrong
  // file.
  ASSERT_EQ(answers.pending(), 0u) << "the file dialog never came";
  EXPECT_EQ(proposed, "contas.csv");
  // The ampersand marks the button's shortcut letter and is not part of the visible word.
  EXPECT_EQ(acceptText.remove('&'), "Salvar");  // Qt's dialog in Portuguese
  // The status bar names the file written; Qt's dates are Brazilian.
  EXPECT_EQ(application().window().statusBar()->currentMessage(), "Exportado para " + csv);
  EXPECT_EQ(QLocale().toString(QDate(2024, 1, 31), QLocale::ShortFormat), "31/01/2024");
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  // The file must begin with the three-byte UTF-8 mark. It is skipped before decoding so that it
  // does not stick to the first header.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // Skipping empty parts drops the piece after the last line break, which would otherwise count as
  // an extra line in the check of header plus rows.
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
  const QAbstractItemModel* m = contas->model();
  ASSERT_EQ(lines.size(), m->rowCount() + 1);
  for (int c = 0; c < m->columnCount(); ++c)
    EXPECT_EQ(lines[0].split(';').value(c), m->headerData(c, Qt::Horizontal).toString());
  const int value = column(contas, v.form(), "dbgContas", "VRATUAPAG");
  for (int r = 0; r < m->rowCount(); ++r) {
    const QStringList cells = lines[r + 1].split(';');
    // Guards the indexing below. The plain split also assumes that no cell contains a semicolon,
    // since one that did would raise the count.
    ASSERT_EQ(cells.size(), m->columnCount()) << lines[r + 1].toStdString();
    for (int c = 0; c < m->columnCount(); ++c) {
      // Only text made of digits and dots with a comma and decimals loses its dots. Codes and
      // dates have no such comma and are compared as shown.
      QString shown = m->index(r, c).data().toString();
      // Amounts travel without their thousands dots: "1.000,00" as 1000,00.
      if (QRegularExpression("^-?[0-9.]+,[0-9]+$").match(shown).hasMatch()) shown.remove('.');
      EXPECT_EQ(cells[c].toStdString(), shown.toStdString()) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(lines[1].split(';').value(value), "1000,00");

  const QString pdf = QString::fromStdString((out.path() / "extrato.pdf").string());
  saveAs(pdf);
  chooseFromGridMenu(contas, "Salvar extrato em PDF…");
  QFile written(pdf);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // A PDF begins with these five bytes. The size check after it is a rough floor that rules out an
  // almost empty file.
  const QByteArray head = written.read(5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_GT(written.size(), 2000);
  EXPECT_EQ(answers.pending(), 0u);
  cancelEdit(v, answers);
}

}  // namespace
