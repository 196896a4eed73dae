// The window and what is around the screens: the filter dialog by keyboard, the record search,
// the contract window's room, the status bar at 1024 pixels, the icon, the help (F1 and
// "Ajuda").

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <functional>
#include <vector>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/help/help_window.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/elided_label.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

class AroundTheScreens : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<desktop::HelpWindow*>(top)) top->close();
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // The heading at the top of the help window's view.
  static QString helpShowsSection(desktop::HelpWindow& help) {
    QTextBrowser* b = help.browser();
    const QTextBlock block = b->textCursor().block();
    return block.blockFormat().headingLevel() > 0 ? block.text() : QString();
  }
  static desktop::HelpWindow* helpWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<desktop::HelpWindow*>(top); h && h->isVisible()) return h;
    for (QWidget* top : QApplication::topLevelWidgets())
      for (auto* h : top->findChildren<desktop::HelpWindow*>())
        if (h->isVisible()) return h;
    return nullptr;
  }
  ModalAnswers answers;
};

TEST_F(AroundTheScreens, TheFilterDialogOpensOnItsFirstCriterionEnterConfirmsEscapeCancels) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  const int before = lista->model()->rowCount();
  // Enter in a date: the dialog confirms with what was typed.
  QString focusedAtOpen;
  std::string firstCriterion;
  bool focusDrawn = false;
  answers.then([&](QWidget& dialog) {
    if (QWidget* at = QApplication::focusWidget()) focusedAtOpen = at->objectName();
    if (toolkit::Control* c = pag16000::frmFiltroLancContPagar->activeControl())
      firstCriterion = c->name();
    focusDrawn = dialog.testAttribute(Qt::WA_KeyboardFocusChange);
    auto* ini = dialog.findChild<QLineEdit*>("depContratoIni");
    auto* fin = dialog.findChild<QLineEdit*>("depContratoFin");
    QTest::keyClick(ini, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ini, "01012020");
    QTest::keyClick(fin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fin, "31122030");
    QTest::keyClick(fin, Qt::Key_Return);
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  // The focus on the dialog's first criterion, Qt's on its widget, drawn.
  EXPECT_FALSE(firstCriterion.empty());
  EXPECT_EQ(focusedAtOpen.toStdString(), firstCriterion);
  EXPECT_TRUE(focusDrawn);
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() > before; }));
  const int all = lista->model()->rowCount();
  open();

  // Ctrl+G confirms from a tick box of the other tab; the criteria changed there are used.
  answers.then([&](QWidget& dialog) {
    auto* ini = dialog.findChild<QLineEdit*>("depContratoIni");
    QTest::keyClick(ini, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ini, "01012030");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() < all; }));
  open();

  // Escape cancels, from the tab strip's page as from a field: the list stays as it was.
  const int narrowed = lista->model()->rowCount();
  bool closed = false;
  answers.then([&](QWidget& dialog) {
    auto* ini = dialog.findChild<QLineEdit*>("depContratoIni");
    QTest::keyClick(ini, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ini, "01011990");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    closed = !dialog.isVisible();
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(closed);
  EXPECT_EQ(lista->model()->rowCount(), narrowed);
  (void)f;
}

TEST_F(AroundTheScreens, EveryControlWithTheFocusShowsIt) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  includeWithAccounts(v);
  auto* elsewhere = w<QLineEdit>(v, "nedVrTotal");
  // Each control: drawn with the focus, then with the focus in a field: the two differ.
  auto differsWithFocus = [&](QWidget* control, const std::function<void()>& focus) {
    focus();
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    const QImage focused = control->grab().toImage();
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(control->hasFocus());
    return focused != control->grab().toImage();
  };
  // Reached with Tab from a field, as an operator does.
  auto tabTo = [&](QWidget* control) {
    return [&, control] {
      QTest::mouseClick(elsewhere, Qt::LeftButton);
      for (int i = 0; i < 40 && !control->hasFocus(); ++i) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key_Tab);
      }
    };
  };
  auto* combo = w<QWidget>(v, "cbbAmortiza");
  EXPECT_TRUE(differsWithFocus(combo, tabTo(combo))) << "the drop-down shows no focus";
  auto* contas = w<QTableView>(v, "dbgContas");
  EXPECT_TRUE(differsWithFocus(contas, [&] { clickCell(contas, 0, 1); }))
      << "the grid shows no focus";
  w<QAction>(v, "mnuCredito")->trigger();
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  auto* tick = w<QWidget>(v, "chbCreditoConta");
  elsewhere = w<QLineEdit>(v, "medTpLanc");
  // Not a tab stop: a click gives it the focus (and ticks it; a second click puts it back).
  const bool before = f.chbCreditoConta.checked();
  EXPECT_TRUE(differsWithFocus(tick, [&] { QTest::mouseClick(tick, Qt::LeftButton); }))
      << "the tick box shows no focus";
  for (int i = 0; i < 2 && f.chbCreditoConta.checked() != before; ++i)
    QTest::mouseClick(tick, Qt::LeftButton);
  EXPECT_EQ(f.chbCreditoConta.checked(), before);
  w<QAction>(v, "mnuFolhaDados")->trigger();
}

TEST_F(AroundTheScreens, TheSearchFindsAnywhereWithoutCaseOrAccentsGoesOnAndSaysWhenNothing) {
  desktop::EmprestimoView& v = open();
  const pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  open();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  const int nome = column(lista, f, "dbgPadrao", "NMRAZSOCFORN");
  // A part from the middle of a supplier's name, in capitals and without its accents.
  const QString name = lista->model()->index(0, nome).data().toString();
  const QString part = name.mid(2, 5);
  QString folded = part.normalized(QString::NormalizationForm_D);
  folded.remove(QRegularExpression("\\p{Mn}"));
  folded = folded.toUpper();
  int expectMatches = 0;
  for (int r = 0; r < lista->model()->rowCount(); ++r)
    if (lista->model()->index(r, nome).data().toString().contains(part, Qt::CaseInsensitive))
      ++expectMatches;
  ASSERT_GE(expectMatches, 1);

  int firstRow = -1, secondRow = -1;
  QString none;
  answers.then([&](QWidget& dialog) {
    QTest::keyClicks(dialog.findChild<QLineEdit*>("aux_text"), folded);
    firstRow = dialog.findChild<QTableWidget*>("aux_rows")->currentRow();
    QTest::keyClick(dialog.findChild<QLineEdit*>("aux_text"), Qt::Key_Return);
  });
  QTest::keyClick(lista, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  EXPECT_EQ(firstRow, 0);
  EXPECT_EQ(lista->currentIndex().row(), 0);
  open();
  // A second search goes on to the next contract that matches (round to the first when it
  // was the only one).
  answers.then([&](QWidget& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>("aux_text")->text(), folded);
    secondRow = dialog.findChild<QTableWidget*>("aux_rows")->currentRow();
    // Then a text no contract holds: said in the dialog.
    auto* text = dialog.findChild<QLineEdit*>("aux_text");
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, "xyzzy");
    none = dialog.findChild<QLabel*>("aux_status")->text();
    QTest::keyClick(text, Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  if (expectMatches > 1)
    EXPECT_GT(secondRow, 0);
  else
    EXPECT_EQ(secondRow, 0);
  EXPECT_TRUE(none.startsWith("Nenhum contrato encontrado com \"xyzzy\"")) << none.toStdString();
}

TEST_F(AroundTheScreens, TheContractWindowFillsTheMainWindowAndTheStatusBarFitsIn1024) {
  desktop::EmprestimoView& v = open();
  desktop::MainWindow& main = application().window();
  QMdiSubWindow* sub = main.emprestimoWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMaximized());
  main.resize(1600, 1000);
  QApplication::processEvents();
  EXPECT_GE(sub->width(), main.mdiArea()->viewport()->width() - 2);
  // Every column of the list shows whole at 1600 pixels.
  chooseCompany(v);
  listAll(v, answers);
  open();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  int used = lista->verticalHeader()->width();
  for (int c = 0; c < lista->model()->columnCount(); ++c) used += lista->columnWidth(c);
  EXPECT_LE(used, lista->width()) << "the list's columns take " << used << " of " << lista->width();
  // A refresh (F5) reads the same rows again: no column changes width.
  std::vector<int> widths;
  for (int c = 0; c < lista->model()->columnCount(); ++c) widths.push_back(lista->columnWidth(c));
  clickCell(lista, 0, 0);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(lista, Qt::Key_F5);
    QApplication::processEvents();
  }
  for (int c = 0; c < lista->model()->columnCount(); ++c)
    EXPECT_EQ(lista->columnWidth(c), widths[static_cast<std::size_t>(c)]) << "column " << c;

  // At 1024 pixels the status bar's parts all show, the list's one shortened, whole in its tip.
  main.resize(1024, 700);
  QApplication::processEvents();
  EXPECT_LE(main.width(), 1024);
  auto* status = main.statusBar();
  for (const char* name :
       {"lblStatusLista", "lblStatusOperador", "lblStatusFilial", "lblStatusData"}) {
    auto* label = status->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_GT(label->width(), 0) << name;
    EXPECT_LE(label->geometry().right(), status->width()) << name;
  }
  auto* lista_status = status->findChild<QLabel*>("lblStatusLista");
  EXPECT_FALSE(lista_status->text().isEmpty());
  EXPECT_EQ(lista_status->toolTip(), lista_status->text());
  main.resize(1600, 1000);

  // The operator's choice stays: restored, it opens restored again.
  sub->showNormal();
  open();
  EXPECT_FALSE(sub->isMaximized());
  sub->showMaximized();
}

TEST_F(AroundTheScreens, TheProgramHasItsOwnIcon) {
  open();
  const QIcon icon = application().window().windowIcon();
  EXPECT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  EXPECT_EQ(icon.cacheKey(), QApplication::windowIcon().cacheKey());
  EXPECT_EQ(application().window().emprestimoWindow()->windowIcon().cacheKey(), icon.cacheKey());
}

TEST_F(AroundTheScreens, F1AndAjudaOpenTheHelpAtTheSectionOfWhatIsInFront) {
  desktop::EmprestimoView& v = open();
  // The guide and the keyboard table are in the program.
  const QString text = desktop::HelpWindow::text();
  EXPECT_TRUE(text.contains("## Totals"));
  EXPECT_TRUE(text.contains("Ctrl+Tab"));
  EXPECT_TRUE(text.contains("## Keyboard"));

  // F1 on the screen: the contract window's section.
  QTest::keyClick(w<QLineEdit>(v, "medCdEmpresa"), Qt::Key_F1);
  desktop::HelpWindow* help = helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(helpShowsSection(*help).startsWith("The contract window"))
      << helpShowsSection(*help).toStdString();
  help->close();
  open();

  // "Ajuda" in the filter dialog, then F1 there: the dialog's section, beside the dialog.
  chooseCompany(v);
  QString byButton, byKey;
  answers.then([&](QWidget& dialog) {
    QTest::mouseClick(dialog.findChild<QToolButton*>("sbtAjuda"), Qt::LeftButton);
    if (desktop::HelpWindow* h = helpWindow()) {
      byButton = helpShowsSection(*h);
      h->close();
    }
    QTest::keyClick(dialog.findChild<QLineEdit*>("depContratoIni"), Qt::Key_F1);
    if (desktop::HelpWindow* h = helpWindow()) {
      byKey = helpShowsSection(*h);
      h->close();
    }
    QTest::keyClick(dialog.findChild<QLineEdit*>("depContratoIni"), Qt::Key_Escape);
  });
  QTest::keyClick(w<QTableView>(v, "dbgPadrao"), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  EXPECT_TRUE(byButton.startsWith("The filter dialog")) << byButton.toStdString();
  EXPECT_TRUE(byKey.startsWith("The filter dialog")) << byKey.toStdString();
}

}  // namespace
