// A headless grid as a Qt table: its columns, titles, alignment and formats, the status
// pictures, and cell selection and edits going through the headless grid.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "desktop/binder/binder.hpp"
#include "desktop/binder/grid_model.hpp"
#include "qt_env.hpp"

namespace {

// Fixture that each test builds afresh: a two-row record set feeding a headless grid, next to a
// widget tree that has no model of its own. A test then constructs a Binder over the form and the
// root, and from there checks the Qt model against the record set.
struct GridForm {
  // Kept first because members are initialised in declaration order: the application must exist
  // before the QWidget root below is constructed. The comma expression drops the result of app()
  // and stores true.
  bool qtReady = (desktoptest::app(), true);
  toolkit::RecordSet cds{"cdsContas"};
  toolkit::DataSource dts{"dtsContas"};
  toolkit::Form form{"frmGrade"};
  toolkit::DBGrid& grid = form.add<toolkit::DBGrid>("dbgContas");
  toolkit::Image& light = form.add<toolkit::Image>("imgVermelho");
  QWidget root;
  // Owned by root through Qt's parent link, so it is not deleted here.
  QTableView* view;

  GridForm() {
    cds.addField("NRPARCELAPAG", wire::Type::Text, 3).setDisplayLabel("Parc.");
    cds.addField("DTATUAVENPAG", wire::Type::Date).setDisplayLabel("Vencimento");
    auto& v = cds.addField("VRATUAPAG", wire::Type::Number);
    v.setDisplayLabel("Valor Conta");
    v.setDisplayFormat("#,##0.00");
    cds.addField("IDSTATPAG", wire::Type::Text, 1);
    cds.createDataSet();
    cds.appendRecord({"001", wire::Date::fromCivil(2026, 11, 14), 1234.5, "A"});
    cds.appendRecord({"002", wire::Date::fromCivil(2026, 12, 14), 1000000, "B"});
    // Starts on record 1, so that the click on the second row in the selection test has a move to
    // show.
    cds.first();
    dts.setDataSet(&cds);
    grid.setDataSource(dts);
    // An empty title falls back to the field's display label, here "Parc."; IDSTATPAG has no label
    // and is given its title directly.
    grid.addColumn("NRPARCELAPAG", "", 40);
    grid.addColumn("DTATUAVENPAG", "", 75).setReadOnly(true);
    grid.addColumn("VRATUAPAG", "", 104).setReadOnly(true);
    grid.addColumn("IDSTATPAG", "Status", 50).setTitleAlignment(toolkit::Alignment::Right);
    grid.setOption(toolkit::GridOption::Editing, true);
    light.setPicture("status-vermelho");
    // The lambda captures this, so a GridForm must stay where it was built. Only code "A" gets the
    // picture and loses its text; "B" keeps the default look.
    grid.OnCellAppearance = [this](toolkit::DBGrid&, const toolkit::CellInfo& cell,
                                   toolkit::CellAppearance& look) {
      if (cell.col->fieldName() == "IDSTATPAG" && cell.value("IDSTATPAG").text() == "A") {
        look.picture = &light;
        look.showText = false;
      }
    };
    form.setErrorSink([](const std::exception_ptr&) {});

    // The widgets carry the same names as the headless form and its controls; the binder is handed
    // only the form and the root.
    root.setObjectName("frmGrade");
    auto* lay = new QVBoxLayout(&root);
    view = new QTableView(&root);
    view->setObjectName("dbgContas");
    lay->addWidget(view);
    auto* img = new QWidget(&root);
    img->setObjectName("imgVermelho");
    root.resize(500, 300);
  }
};

TEST(GridView, ColumnsFormatsAndPictures) {
  GridForm g;
  // Must come before the view's model is read. Declared after g, it is also destroyed first, while
  // the form and widgets still exist.
  desktop::Binder b(g.form, g.root);
  QAbstractItemModel* m = g.view->model();
  ASSERT_EQ(m->rowCount(), 2);
  ASSERT_EQ(m->columnCount(), 4);
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Parc.");
  EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Status");
  // Masked with & because the value may carry a vertical flag too.
  EXPECT_TRUE(m->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
  EXPECT_EQ(m->index(0, 1).data().toString(), "14/11/2026");
  EXPECT_EQ(m->index(1, 2).data().toString(), "1.000.000,00");
  EXPECT_TRUE(m->index(1, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
  EXPECT_GE(g.view->columnWidth(2), 104);
  // The status light replaces the code; a row without one shows the code.
  EXPECT_EQ(m->index(0, 3).data(desktop::kPictureRole).toString(), "status-vermelho");
  EXPECT_EQ(m->index(0, 3).data().toString(), "");
  EXPECT_EQ(m->index(1, 3).data().toString(), "B");
  // Read-only columns cannot be edited; the others can.
  EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
}

TEST(GridView, SelectionAndEditsGoThroughTheHeadlessGrid) {
  GridForm g;
  desktop::Binder b(g.form, g.root);
  g.root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.root));
  QAbstractItemModel* m = g.view->model();

  // Model rows count from 0 and recNo from 1, so row 1 is record 2.
  QRect cell = g.view->visualRect(m->index(1, 0));
  QTest::mouseClick(g.view->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(g.cds.recNo(), 2);
  EXPECT_EQ(g.grid.selectedIndex(), 0);

  // The click left the cursor on record 2, which is why fieldByName below reads the row edited
  // here.
  EXPECT_TRUE(m->setData(m->index(1, 0), "009"));
  EXPECT_EQ(g.cds.fieldByName("NRPARCELAPAG").asString(), "009");
  EXPECT_EQ(m->index(1, 0).data().toString(), "009");
  // A read-only column refuses the text.
  EXPECT_FALSE(m->setData(m->index(1, 2), "5"));
  EXPECT_EQ(g.cds.fieldByName("VRATUAPAG").asFloat(), 1000000);

  // The headless grid moves the row on Up, and the view follows it.
  QTest::keyClick(g.view, Qt::Key_Up);
  EXPECT_EQ(g.cds.recNo(), 1);
  EXPECT_EQ(g.view->currentIndex().row(), 0);
}

}  // namespace
