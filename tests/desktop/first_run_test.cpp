// The program as a new user first meets it: the contract screen open with the company field
// focused, a demo anchored to the day it was made so that the first list shows contracts and
// the filter and the status bar agree on the date; a demo database made before keeps its dates.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <ctime>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/embedded_server.hpp"
#include "operator_window.hpp"
#include "server/app/embedded.hpp"

namespace {

using desktoptest::ModalAnswers;

wire::Date today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return wire::Date::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

class FirstRun : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  ModalAnswers answers;
};

TEST_F(FirstRun, TheScreenIsOpenWithTheCompanyFieldFocusedAndTodaysContractsListed) {
  desktop::MainWindow& main = application().window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // Open without a menu choice; the menu still offers it.
  QMdiSubWindow* sub = main.emprestimoWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(main.mdiArea()->activeSubWindow(), sub);
  EXPECT_TRUE(main.emprestimoAction()->isEnabled());
  desktop::EmprestimoView* v = main.emprestimoView();
  ASSERT_NE(v, nullptr);
  auto* company = w<QLineEdit>(*v, "medCdEmpresa");
  ASSERT_TRUE(desktoptest::waitFor([&] { return company->hasFocus(); }));

  // The operator types the company where the caret is and goes to the list.
  QTest::keyClicks(QApplication::focusWidget(), "1");
  EXPECT_EQ(company->text().trimmed(), "1");
  auto* lista = w<QTableView>(*v, "dbgPadrao");
  clickCell(lista, 0, 0);
  EXPECT_GT(lista->model()->rowCount(), 0);
  const pag16000::TfrmEmprestimo& f = v->form();
  for (int r = 0; r < lista->model()->rowCount(); ++r)
    EXPECT_EQ(lista->model()->index(r, column(lista, f, "dbgPadrao", "DTCONTRATOEMP")).data(),
              QString::fromStdString(today().br()));
  // The status bar's processing date is today's, as the filter's default dates are.
  EXPECT_TRUE(main.statusText().contains(QString::fromStdString(today().br())))
      << main.statusText().toStdString();
  QString from, to;
  answers.then([&](QWidget& dialog) {
    from = dialog.findChild<QLineEdit*>("depContratoIni")->text();
    to = dialog.findChild<QLineEdit*>("depContratoFin")->text();
    QTest::keyClick(dialog.findChild<QLineEdit*>("depContratoIni"), Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(from, QString::fromStdString(today().br()));
  EXPECT_EQ(to, from);
}

TEST(FirstRunData, AnExistingDemoDatabaseKeepsItsDates) {
  desktoptest::app();
  desktoptest::TempDir dir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
  {
    // Made on the day the demo is written for.
    auto made = server::app::openEmbedded("sqlite:" + (dir.path() / "pag16000.db").string(), true);
    ASSERT_TRUE(made.demoLoaded);
  }
  desktop::EmbeddedServer again(dir.path());
  EXPECT_FALSE(again.demoLoaded());
  EXPECT_EQ(again.processingDate("0001").br(), "14/12/2026");
}

}  // namespace
