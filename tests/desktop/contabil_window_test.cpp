// The accounting library's windows in the real program: "Contabilização" on a demo contract's
// account opens the entries window with its lines, and on the "Crédito" page the command offers
// the movements in a pop-up under its button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/binder.hpp"
#include "desktop/forms/lib00101_views.hpp"
#include "desktop/forms/views.hpp"
#include "lib00101/lanc_cont.hpp"
#include "lib00101/lib00101.hpp"
#include "lib00101/manut_integra.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

std::string cur(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || s.isEmpty()) return {};
  return s.fieldByName(field).asString();
}

class ContabilWindow : public desktoptest::OperatorWindow {
 protected:
  // The list of every contract of the company, through the filter dialog as the operator
  // widens it.
  static void widenList(desktop::EmprestimoView& v, ModalAnswers& answers) {
    auto* lista = w<QTableView>(v, "dbgPadrao");
    answers.then([](QWidget& dialog) {
      QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoIni"), "01012020");
      QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoFin"), "31122030");
      QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
    });
    QTest::mouseClick(w<QToolButton>(v, "sbtFiltro"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.pending() == 0 && lista->model()->rowCount() > 1; }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  }

  // Clicks through the list until the current contract satisfies `wanted`.
  static bool selectContract(desktop::EmprestimoView& v, const std::function<bool()>& wanted) {
    auto* lista = w<QTableView>(v, "dbgPadrao");
    for (int row = 0; row < lista->model()->rowCount(); ++row) {
      clickCell(lista, row, 0);
      if (wanted()) return true;
    }
    return false;
  }

  // What the entries window showed before the operator closed it.
  struct Entries {
    int rows = -1, headless = -2;
    QString total, title;
  };
  static void closeEntries(ModalAnswers& answers, Entries& seen) {
    answers.then([&seen](QWidget& dialog) {
      EXPECT_EQ(dialog.objectName(), "frmLancCont");
      auto* grid = dialog.findChild<QTableView*>("dbgLancamentos");
      if (grid) seen.rows = grid->model()->rowCount();
      if (auto* t = dialog.findChild<QLineEdit*>("edtTotal")) seen.total = t->text();
      seen.title = dialog.windowTitle();
      QTest::mouseClick(dialog.findChild<QPushButton*>("btnFechar"), Qt::LeftButton);
    });
  }
};

TEST_F(ContabilWindow, BothLibraryWindowsHaveAWidgetForEveryControlAndNoOther) {
  Lib00101::TfrmLancCont entries;
  auto entriesWidgets = desktop::lancContWidgets();
  auto check = desktop::checkNames(entries, *entriesWidgets);
  EXPECT_TRUE(check.ok()) << check.describe();
  Lib00101::TfrmManutIntegra maintenance;
  auto maintenanceWidgets = desktop::manutIntegraWidgets();
  check = desktop::checkNames(maintenance, *maintenanceWidgets);
  EXPECT_TRUE(check.ok()) << check.describe();
}

TEST_F(ContabilWindow, AccountsEntriesOpenFromTheCommand) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  widenList(v, answers);
  ASSERT_TRUE(selectContract(v, [&] { return !cur(f.cdsContasFormulario, "NRLANCTBDOC").empty(); }))
      << "no listed contract has a booked account";

  Entries seen;
  closeEntries(answers, seen);
  auto* contab = w<QToolButton>(v, "sbtContab");
  ASSERT_TRUE(contab->isEnabled());
  QTest::mouseClick(contab, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return answers.pending() == 0 && seen.rows >= 0; }));
  EXPECT_TRUE(answers.unexpected().empty()) << answers.unexpected().front();
  EXPECT_GT(seen.rows, 0);
  EXPECT_EQ(seen.title, "Lançamentos Contábeis");
  EXPECT_FALSE(seen.total.isEmpty());
  EXPECT_TRUE(seen.total.contains(',')) << seen.total.toStdString();  // 1.234,56
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Escape in its grid closes it as well.
  bool escaped = false;
  answers.then([&escaped](QWidget& dialog) {
    auto* grid = dialog.findChild<QTableView*>("dbgLancamentos");
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(grid, Qt::Key_Escape);
    escaped = true;
  });
  QTest::mouseClick(contab, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return escaped; }));
  EXPECT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_TRUE(answers.unexpected().empty()) << answers.unexpected().front();
}

TEST_F(ContabilWindow, CreditPageShowsThePopupOfTheMovements) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  widenList(v, answers);
  ASSERT_TRUE(selectContract(v, [&] {
    return f.cdsCredito.recordCount() == 1 && !cur(f.cdsCredito, "LANCCONT").empty();
  })) << "no listed contract has a booked credit";
  clickTab(v, "pgcPadrao", "tshCredito");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);

  // The pop-up under the button: both items, the debit's enabled only with its box ticked;
  // the operator clicks "Crédito".
  QStringList items;
  std::vector<bool> enabled;
  QPoint at;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible() || !items.isEmpty()) return;
    for (QAction* a : menu->actions()) {
      items << a->text();
      enabled.push_back(a->isEnabled());
    }
    at = menu->pos();
    QAction* credito = menu->findChild<QAction*>("aux_itCredito");
    if (!credito) credito = menu->actions().value(1);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(credito).center());
  });
  poll.start();
  Entries seen;
  closeEntries(answers, seen);
  auto* contab = w<QToolButton>(v, "sbtContab");
  QTest::mouseClick(contab, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return answers.pending() == 0 && seen.rows >= 0; }));
  poll.stop();

  EXPECT_EQ(items, (QStringList{"Débito", "Crédito"}));
  ASSERT_EQ(enabled.size(), 2u);
  EXPECT_EQ(enabled[0], f.chbDebitoIOF.state() != toolkit::CheckState::Unchecked);
  EXPECT_TRUE(enabled[1]);
  // At the button's lower left corner.
  EXPECT_EQ(at, contab->mapToGlobal(QPoint(0, contab->height())));
  EXPECT_GT(seen.rows, 0);
  EXPECT_TRUE(answers.unexpected().empty());
}

// The maintenance window as the operator uses it: OK refused while a line lacks its account,
// the account typed into the grid, the running total, and OK handing the lines back.
TEST_F(ContabilWindow, MaintenanceRefusesUntilTheLinesCanBePosted) {
  open();
  wire::Packet proposal;
  proposal.fields = {{"NRLANCTB", wire::Type::Text, 12},    {"NRSEQITEM", wire::Type::Integer, 0},
                     {"CDEMPRESA", wire::Type::Text, 2},    {"DTLANCTB", wire::Type::Date, 0},
                     {"IDORIGEM", wire::Type::Text, 1},     {"CDCONTADEB", wire::Type::Text, 20},
                     {"CDCONTACRED", wire::Type::Text, 20}, {"VRLANCTB", wire::Type::Number, 0},
                     {"DSHISTORICO", wire::Type::Text, 100}};
  proposal.rows.push_back(
      {wire::Value(std::string()), wire::Value(1), wire::Value(std::string("01")),
       wire::Value(wire::Date::fromCivil(2026, 12, 1)), wire::Value(std::string("P")),
       wire::Value(std::string("11102001")), wire::Value(std::string()), wire::Value(1234.5),
       wire::Value(std::string("Empréstimo"))});

  // The window and the refusal's message box are answered from one timer: the box comes up
  // inside the click on OK, while the window waits under it.
  QString parte, total, title;
  std::vector<std::string> messages;
  bool started = false;
  QTimer boxes, operador;
  boxes.setInterval(20);
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    messages.push_back(box->text().toStdString());
    box->accept();
  });
  operador.setInterval(20);
  QObject::connect(&operador, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "frmManutIntegra" || started) return;
    started = true;
    title = modal->windowTitle();
    parte = modal->findChild<QLineEdit*>("edtValorParte")->text();
    auto* ok = modal->findChild<QPushButton*>("btnOk");
    QTest::mouseClick(ok, Qt::LeftButton);  // refused: no credit account yet
    // The offscreen platform has no window manager to hand the activation back to the window
    // once the box is gone.
    modal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
    auto* grid = modal->findChild<QTableView*>("dbgLancamentos");
    clickCell(grid, 0, Lib00101::TfrmManutIntegra::kColContaCredito);
    QTest::keyClicks(grid, "21201001");
    QTest::keyClick(grid, Qt::Key_Return);
    total = modal->findChild<QLineEdit*>("edtTotal")->text();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  boxes.start();
  operador.start();
  wire::Node corrected = Lib00101::CriaManutencao(wire::Node(proposal));
  operador.stop();
  boxes.stop();
  Lib00101::LiberaManutIntegra();

  EXPECT_EQ(title, "Manutenção de Lançamentos Contábeis");
  EXPECT_EQ(parte, "1.234,50");
  EXPECT_EQ(total, "1.234,50");
  EXPECT_EQ(messages, std::vector<std::string>{"Linha 1: conta de crédito deve ser informada."});
  ASSERT_TRUE(corrected.isPacket());
  EXPECT_EQ(corrected.packet().at(0, "CDCONTACRED").text(), "21201001");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
