// The keyboard of the real window: the commands' shortcuts, which never take a text field's
// own keys, shown in the menus and in the buttons' hints.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using toolkit::DataSetState;

class Keyboard : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  ModalAnswers answers;
};

TEST_F(Keyboard, CommandsShowTheirShortcutsAndLeaveTheEditingKeysAlone) {
  desktop::EmprestimoView& v = open();
  struct Command {
    const char* button;
    const char* item;
    const char* shortcut;
  };
  const Command commands[] = {
      {"sbtIncluir", "mnuIncluir", "Ctrl+I"},   {"sbtAlterar", "mnuAlterar", "Ctrl+T"},
      {"sbtExcluir", "mnuExcluir", "Ctrl+E"},   {"sbtProcurar", "mnuProcurar", "Ctrl+P"},
      {"sbtVerificar", "mnuVerificar", "F5"},   {"sbtConfirmar", "mnuConfirmar", "Ctrl+G"},
      {"sbtCancelar", "mnuCancelar", "Ctrl+K"}, {"sbtFiltro", "mnuFiltrar", "Ctrl+L"},
      {"sbtContab", "mnuContab", "Ctrl+B"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.item);
    auto* action = w<QAction>(v, c.item);
    auto* button = w<QToolButton>(v, c.button);
    ASSERT_TRUE(action && button);
    EXPECT_TRUE(action->text().endsWith(QStringLiteral("\t") + c.shortcut))
        << action->text().toStdString();
    EXPECT_TRUE(button->toolTip().endsWith(QStringLiteral(" (%1)").arg(c.shortcut)))
        << button->toolTip().toStdString();
  }
  // No item of the window's menus takes a key a text field uses.
  for (QAction* a : v.findChildren<QAction*>()) {
    const QString shortcut = a->text().section('\t', 1);
    for (const char* key : {"Ctrl+A", "Ctrl+Z", "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Y"})
      EXPECT_NE(shortcut, key) << a->objectName().toStdString();
  }
}

TEST_F(Keyboard, EditingKeysWorkInAFieldAndTheShortcutsRunTheirCommands) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  // Ctrl+I includes.
  QTest::keyClick(lista, Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  auto* total = w<QLineEdit>(v, "nedVrTotal");
  QTest::mouseClick(total, Qt::LeftButton);
  ASSERT_EQ(f.activeControl(), &f.nedVrTotal);
  const QString atEntry = total->text();
  QTest::keyClicks(total, "3000");
  // Ctrl+A selects the whole text, and what is typed next replaces it.
  QTest::keyClick(total, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(total->selectedText(), total->text());
  QTest::keyClicks(total, "12");
  EXPECT_EQ(total->text(), "12");
  // Ctrl+Z gives back the text the field had when it was entered, Ctrl+Y the one undone; the
  // contract stays in insert, nothing asked.
  QTest::keyClick(total, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(total->text(), atEntry);
  QTest::keyClick(total, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(total->text(), "12");
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_TRUE(answers.messages().empty());
  // Ctrl+C then Ctrl+V in another field.
  QTest::keyClick(total, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(total, Qt::Key_C, Qt::ControlModifier);
  auto* juros = w<QLineEdit>(v, "nedVrTotAjust");
  QTest::mouseClick(juros, Qt::LeftButton);
  QTest::keyClick(juros, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(juros, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(juros->text(), "12");

  // Ctrl+K cancels (asked, answered Yes).
  answers.clickButton("&Sim");
  QTest::keyClick(juros, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_NE(f.cdsEmpLeasing.state(), DataSetState::Insert);
}

}  // namespace
