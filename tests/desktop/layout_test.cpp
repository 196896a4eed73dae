// The layout is remembered between runs: the main window opens maximised the first time and
// then as the operator left it, and a grid's columns keep the widths the operator dragged them to.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <cstdlib>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "qt_env.hpp"

namespace {

// Starts the program on the `data` folder under `dir`, so two calls with the same `dir` share one
// database. The window is shown through `showAsLeft`, not `show`, because the remembered state is
// what the test checks. Returns null when the start fails, so callers must test the result first.
std::unique_ptr<desktop::Application> startAsTheProgramDoes(const desktoptest::TempDir& dir) {
  desktop::StartOptions o;
  o.dataDir = dir.path() / "data";
  auto app = desktop::Application::start(o);
  if (app) app->window().showAsLeft();
  return app;
}

// Translates a field into the model column that the header's section calls take, through the grid
// column's own index. The view must carry a `GridModel` and the grid must have the field.
int columnOf(QTableView* t, const toolkit::DBGrid& grid, const char* field) {
  auto* model = dynamic_cast<desktop::GridModel*>(t->model());
  return model->modelColumn(grid.columnByField(field)->index());
}

TEST(Layout, TheWindowAndTheColumnsComeBackAsTheOperatorLeftThem) {
  desktoptest::app();
  desktoptest::TempDir dir;
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
  // The operator's settings live in a folder of this test.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((dir.path() / "config").string()));
  // Declared outside both runs, so the check at the end covers unexpected windows from either of
  // them.
  desktoptest::ModalAnswers answers;
  int dragged = 0;
  {
    // Local to this block: the first application is destroyed at the closing brace, before the
    // second one starts on the same folder.
    auto app = startAsTheProgramDoes(dir);
    ASSERT_NE(app, nullptr);
    desktop::MainWindow& w = app->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.isMaximized());
    // The supplier's column dragged wider by its right edge.
    desktop::EmprestimoView* v = w.emprestimoView();
    ASSERT_NE(v, nullptr);
    QTest::keyClicks(v->findChild<QLineEdit*>("medCdEmpresa"), "1");
    auto* lista = v->findChild<QTableView*>("dbgPadrao");
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QHeaderView* header = lista->horizontalHeader();
    const int c = columnOf(lista, v->form().dbgPadrao, "NMRAZSOCFORN");
    const int before = header->sectionSize(c);
    // The last pixel inside the section, where the header takes a press as a resize: a section at
    // 100 that is 80 wide gives 179.
    const int edge = header->sectionViewportPosition(c) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // Built by hand so that the left button counts as held during the move; the header drops a
    // drag when no button is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 60, y),
                     header->viewport()->mapToGlobal(QPointF(edge + 60, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, y));
    dragged = header->sectionSize(c);
    EXPECT_GT(dragged, before + 30);
    // Then the window made smaller, and the program closed.
    w.showNormal();
    // Set after `showNormal`, so the size belongs to the normal window, and the events are
    // processed before closing.
    w.setGeometry(60, 60, 900, 640);
    QApplication::processEvents();
    w.close();
  }
  auto app = startAsTheProgramDoes(dir);
  ASSERT_NE(app, nullptr);
  desktop::MainWindow& w = app->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), QSize(900, 640));
  desktop::EmprestimoView* v = w.emprestimoView();
  auto* lista = v->findChild<QTableView*>("dbgPadrao");
  // The second run has new widgets and a new form, so the column is looked up again.
  EXPECT_EQ(
      lista->horizontalHeader()->sectionSize(columnOf(lista, v->form().dbgPadrao, "NMRAZSOCFORN")),
      dragged);
  w.close();
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
}

}  // namespace
