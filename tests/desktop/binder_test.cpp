// The binder on a small form: names both ways, headless state shown on the widgets, and the
// operator's keys, clicks, focus and tab changes going through the headless form.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/binder/binder.hpp"
#include "qt_env.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using desktop::Binder;

// A headless form and a widget tree standing for it.
struct Small {
  // Declared first because members are built in declaration order and the root widget below needs
  // the Qt application to exist. The comma expression makes the call and yields true.
  bool qtReady = (desktoptest::app(), true);
  // The form must stay ahead of the references, since each of them is bound to a control added to
  // it or to one of its children.
  toolkit::Form form{"frmSmall"};
  toolkit::Panel& panel = form.add<toolkit::Panel>("panTop");
  toolkit::MaskEdit& medData = panel.add<toolkit::MaskEdit>("medData");
  toolkit::Edit& edtNome = panel.add<toolkit::Edit>("edtNome");
  toolkit::CheckBox& chbAtivo = panel.add<toolkit::CheckBox>("chbAtivo");
  toolkit::ComboBox& cbbTipo = panel.add<toolkit::ComboBox>("cbbTipo");
  toolkit::SpeedButton& sbtOk = panel.add<toolkit::SpeedButton>("sbtOk");
  toolkit::PageControl& pgc = form.add<toolkit::PageControl>("pgcPaginas");
  toolkit::TabSheet& tshA = pgc.add<toolkit::TabSheet>("tshA");
  toolkit::TabSheet& tshB = pgc.add<toolkit::TabSheet>("tshB");
  toolkit::Edit& edtB = tshB.add<toolkit::Edit>("edtB");

  QWidget root;
  QLineEdit* qData;
  QLineEdit* qNome;
  QCheckBox* qAtivo;
  QComboBox* qTipo;
  QToolButton* qOk;
  QTabWidget* qPaginas;

  // Gives both trees the same object names, which is how the binder pairs them. The Qt widgets get
  // no mask, letter case or combo items here, so whatever the tests see of these came from the
  // headless side.
  Small() {
    // Four digit places around a slash, with "_" for an empty one: typing 123 shows 12/3_.
    medData.setEditMask("99/99;1;_");
    // Only medData and edtNome are given a tab stop here, in the order 0 and 1, so Shift+Tab from
    // edtNome goes to medData.
    medData.setTabStop(true);
    medData.setTabOrder(0);
    edtNome.setTabStop(true);
    edtNome.setTabOrder(1);
    edtNome.setCharCase(toolkit::CharCase::Upper);
    cbbTipo.setItems({"Real", "Previsto"});
    tshA.setCaption("A");
    tshB.setCaption("B");
    pgc.setActivePage(tshA);

    desktoptest::app();
    root.setObjectName("frmSmall");
    auto* lay = new QVBoxLayout(&root);
    auto* top = new QWidget(&root);
    top->setObjectName("panTop");
    auto* topLay = new QVBoxLayout(top);
    // The layout is named although the form has no such control; the name check still has to pass.
    topLay->setObjectName("lay_top");
    qData = new QLineEdit(top);
    qData->setObjectName("medData");
    qNome = new QLineEdit(top);
    qNome->setObjectName("edtNome");
    qAtivo = new QCheckBox("Ativo", top);
    qAtivo->setObjectName("chbAtivo");
    qTipo = new QComboBox(top);
    qTipo->setObjectName("cbbTipo");
    qOk = new QToolButton(top);
    qOk->setObjectName("sbtOk");
    for (QWidget* w : std::initializer_list<QWidget*>{qData, qNome, qAtivo, qTipo, qOk})
      topLay->addWidget(w);
    qPaginas = new QTabWidget(&root);
    qPaginas->setObjectName("pgcPaginas");
    // The pages start without a parent; addTab hands them to the tab widget, and root deletes the
    // whole tree.
    auto* a = new QWidget;
    a->setObjectName("tshA");
    auto* b = new QWidget;
    b->setObjectName("tshB");
    auto* qb = new QLineEdit(b);
    qb->setObjectName("edtB");
    qPaginas->addTab(a, "A");
    qPaginas->addTab(b, "B");
    lay->addWidget(top);
    lay->addWidget(qPaginas);
    // Errors from handlers are swallowed unless a test sets its own sink.
    form.setErrorSink([](const std::exception_ptr&) {});
  }

  // A widget has the keyboard focus only in an active window, so tests that check hasFocus must
  // call this first.
  void showAndFocus() {
    root.show();
    root.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
  }
};

TEST(BinderNames, FailsLoudlyWhenANameExistsOnOneSideOnly) {
  Small s;
  // The untouched pair must match, or the differences found below would prove nothing.
  EXPECT_TRUE(desktop::checkNames(s.form, s.root).ok());

  auto* extra = new QLabel(&s.root);
  extra->setObjectName("lblSobra");
  s.form.add<toolkit::Label>("lblFalta");
  desktop::NameCheck check = desktop::checkNames(s.form, s.root);
  EXPECT_EQ(check.widgetOnly, std::vector<std::string>{"lblSobra"});
  EXPECT_EQ(check.headlessOnly, std::vector<std::string>{"lblFalta"});
  try {
    // The third argument makes the binder strict: it throws a logic_error naming the differences
    // of both sides instead of binding.
    Binder b(s.form, s.root, true);
    FAIL() << "bound despite the differences";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("lblSobra"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("lblFalta"), std::string::npos);
  }
  // Outside the tests what matches is still bound.
  {
    // Without the strict argument the same two differences are tolerated, and edtNome is bound all
    // the same.
    Binder lenient(s.form, s.root);
    s.edtNome.setText("x");
    EXPECT_EQ(s.qNome->text(), "X");  // the edit takes upper case
  }
  // Helpers and layouts of the form are not counterparts of anything.
  delete extra;
  auto* helper = new QLabel(&s.root);
  // The aux_ prefix marks a helper widget. Only widgetOnly is checked next, because lblFalta is
  // still on the form and remains in headlessOnly.
  helper->setObjectName("aux_titulo");
  EXPECT_EQ(desktop::checkNames(s.form, s.root).widgetOnly.size(), 0u);
}

TEST(BinderState, HeadlessPropertiesShowOnTheWidgets) {
  Small s;
  // The binder is built before the properties change, so the checks cover later changes being
  // carried over and not just the first copy.
  Binder b(s.form, s.root);
  s.edtNome.setText("abc");
  s.edtNome.setColor(toolkit::kRequiredFieldColor);
  s.chbAtivo.setChecked(true);
  s.cbbTipo.setItemIndex(1);
  s.sbtOk.setEnabled(false);
  s.edtB.setReadOnly(true);
  s.tshB.setEnabled(false);
  s.edtNome.setVisible(false);
  EXPECT_EQ(s.qNome->text(), "ABC");
  EXPECT_EQ(s.qNome->palette().color(QPalette::Base),
            desktop::qtColor(toolkit::kRequiredFieldColor));
  // The root is never shown in this test, so isVisible would be false for every widget; isHidden
  // tells whether this one was hidden itself.
  EXPECT_TRUE(s.qNome->isHidden());
  EXPECT_EQ(s.qAtivo->checkState(), Qt::Checked);
  // Index 1 of Real and Previsto. The Qt combo was created empty, so its items came through the
  // binder too.
  EXPECT_EQ(s.qTipo->currentText(), "Previsto");
  EXPECT_FALSE(s.qOk->isEnabled());
  EXPECT_TRUE(s.root.findChild<QLineEdit*>("edtB")->isReadOnly());
  EXPECT_FALSE(s.qPaginas->isTabEnabled(1));
  // tshB is still disabled here: the lock stops the operator, while code can make the page active
  // and the Qt tab follows.
  s.pgc.setActivePage(s.tshB);
  EXPECT_EQ(s.qPaginas->currentIndex(), 1);
}

TEST(BinderInput, KeysGoThroughTheHeadlessMaskAndCase) {
  Small s;
  Binder b(s.form, s.root);
  s.showAndFocus();
  // Qt's mask letters mean other things: the digits go to the headless mask, letters refused.
  QTest::keyClicks(s.qData, "1a2x3");
  // The letters a and x are dropped; 1 and 2 fill the first pair and 3 goes past the slash.
  EXPECT_EQ(s.medData.editText(), "12/3_");
  EXPECT_EQ(s.qData->text(), "12/3_");
  QTest::keyClick(s.qData, Qt::Key_Backspace);
  EXPECT_EQ(s.medData.editText(), "12/__");
  QTest::keyClicks(s.qNome, "jo");
  // A key without a code of its own, as an accented letter comes from the keyboard.
  QKeyEvent accent(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ã"));
  QApplication::sendEvent(s.qNome, &accent);
  QTest::keyClicks(s.qNome, "o");
  EXPECT_EQ(s.edtNome.text(), "JOÃO");
  EXPECT_EQ(s.qNome->text(), "JOÃO");
  // No click went to edtNome: the keys sent to its widget were enough to move the headless focus
  // there.
  EXPECT_EQ(s.form.activeControl(), &s.edtNome);
  // A paste is typed into the headless edit: the mask takes the digits only. (Coming back
  // into the edit selects its text, which the backspace clears.)
  QGuiApplication::clipboard()->setText("0x9");
  QTest::keyClick(s.qData, Qt::Key_Backspace);
  EXPECT_EQ(s.medData.editText(), "__/__");
  QTest::keyClick(s.qData, Qt::Key_V, Qt::ControlModifier);
  // Of 0x9 the mask refuses the x, and 0 and 9 fill the first pair.
  EXPECT_EQ(s.medData.editText(), "09/__");
  EXPECT_EQ(s.qData->text(), "09/__");
  // Tab moves the headless focus, and the Qt focus follows it.
  QTest::keyClick(s.qNome, Qt::Key_Backtab);
  // The key goes to edtNome, whose tab order is 1, so one step back lands on medData with order 0.
  EXPECT_EQ(s.form.activeControl(), &s.medData);
  EXPECT_TRUE(s.qData->hasFocus());
}

TEST(BinderInput, ARefusedExitKeepsTheFocusWhereTheFormKeptIt) {
  Small s;
  Binder b(s.form, s.root);
  bool refuse = true;
  // The handler reads refuse by reference, so the test can later let the exit through without
  // replacing it. Abort refuses without an error message.
  s.edtNome.OnExit = [&](toolkit::Control&) {
    if (refuse) toolkit::Abort();
  };
  s.showAndFocus();
  QTest::keyClicks(s.qNome, "x");
  // edtNome has to be the active control first, otherwise its OnExit would not run and nothing
  // would be refused.
  ASSERT_EQ(s.form.activeControl(), &s.edtNome);
  s.qData->setFocus(Qt::MouseFocusReason);
  // Lets whatever the focus change queued run before the result is checked.
  QApplication::processEvents();
  EXPECT_EQ(s.form.activeControl(), &s.edtNome);
  EXPECT_TRUE(s.qNome->hasFocus());
  // A click into another edit: refused and reported once, the caret stays out of it.
  int errors = 0;
  s.form.setErrorSink([&](const std::exception_ptr&) { ++errors; });
  // An ordinary exception replaces Abort, because this one has to reach the error sink and be
  // counted.
  s.edtNome.OnExit = [&](toolkit::Control&) {
    if (refuse) throw std::runtime_error("Nome inválido.");
  };
  QTest::mouseClick(s.qData, Qt::LeftButton);
  // One click brings a press, a release and a focus change, yet the exit may be tried and reported
  // only once.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(s.form.activeControl(), &s.edtNome);
  EXPECT_TRUE(s.qNome->hasFocus());
  QTest::mouseClick(s.qAtivo, Qt::LeftButton);  // nor does a tick box take the click
  EXPECT_EQ(errors, 2);
  EXPECT_FALSE(s.chbAtivo.checked());
  refuse = false;
  // The same click as before now succeeds, so the refusals left nothing blocked.
  QTest::mouseClick(s.qData, Qt::LeftButton);
  EXPECT_EQ(s.form.activeControl(), &s.medData);
  EXPECT_TRUE(s.qData->hasFocus());
}

TEST(BinderInput, ClicksChoicesAndTabsGoThroughTheEntryPoints) {
  Small s;
  Binder b(s.form, s.root);
  int clicks = 0, changes = 0;
  s.sbtOk.OnClick = [&](toolkit::Control&) { ++clicks; };
  s.pgc.OnChange = [&](toolkit::Control&) { ++changes; };
  s.showAndFocus();

  QTest::mouseClick(s.qOk, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  s.sbtOk.setEnabled(false);
  QTest::mouseClick(s.qOk, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  QTest::mouseClick(s.qAtivo, Qt::LeftButton);
  EXPECT_TRUE(s.chbAtivo.checked());
  // Both sides are ticked after one click; if Qt and the form each toggled the box, the two would
  // cancel out or disagree.
  EXPECT_EQ(s.qAtivo->checkState(), Qt::Checked);

  // A locked tab cannot be entered; an open one can.
  s.tshB.setEnabled(false);
  QTabBar* bar = s.qPaginas->tabBar();
  // The click is aimed at the middle of the tab at index 1, which is tshB.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(s.pgc.activePage(), &s.tshA);
  EXPECT_EQ(s.qPaginas->currentIndex(), 0);
  s.tshB.setEnabled(true);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(s.pgc.activePage(), &s.tshB);
  EXPECT_EQ(s.qPaginas->currentIndex(), 1);
  // Only the change that went through fired OnChange; the click on the locked tab did not.
  EXPECT_EQ(changes, 1);

  // A page change the form refuses leaves both where they were.
  s.pgc.OnChanging = [](toolkit::Control&, bool& allow) { allow = false; };
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(s.pgc.activePage(), &s.tshB);
  EXPECT_EQ(s.qPaginas->currentIndex(), 1);
}

TEST(BinderKeys, QtKeysAsTheHeadlessFormTakesThem) {
  // The first three fields describe the Qt event; want, shift and typed are what the headless form
  // should receive from it.
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    toolkit::Key want;
    toolkit::ShiftState shift;
    std::string typed;
  };
  namespace k = toolkit::keys;
  // Letters keep the upper-case code with or without Shift, and only the typed text differs.
  // Ctrl+L carries the control character \x0c in Qt but types nothing, as do Tab and Return.
  // Backtab becomes Tab with Shift, and the comma arrives as the Oem key with its text.
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", 'A', {}, "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", 'A', toolkit::kShift, "A"},
      {Qt::Key_L, Qt::ControlModifier, "\x0c", 'L', toolkit::kCtrl, ""},
      {Qt::Key_Tab, Qt::NoModifier, "\t", k::Tab, {}, ""},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", k::Tab, toolkit::kShift, ""},
      {Qt::Key_Return, Qt::NoModifier, "\r", k::Return, {}, ""},
      {Qt::Key_F5, Qt::NoModifier, "", k::F5, {}, ""},
      {Qt::Key_Delete, Qt::ControlModifier, "", k::Delete, toolkit::kCtrl, ""},
      {Qt::Key_Comma, Qt::NoModifier, ",", k::Oem, {}, ","},
      {Qt::Key_5, Qt::NoModifier, "5", '5', {}, "5"},
  };
  for (const Case& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
    auto got = desktop::translateKey(e);
    // Stops at a key that was not translated, since got is dereferenced next; the Qt code printed
    // tells which row failed.
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(got->key, c.want) << c.key;
    EXPECT_EQ(got->shift, c.shift) << c.key;
    EXPECT_EQ(got->text, c.typed) << c.key;
  }
  // A modifier pressed alone yields no key at all, so the form sees Shift only as the state of
  // another key.
  QKeyEvent shiftOnly(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(desktop::translateKey(shiftOnly));
}

}  // namespace
