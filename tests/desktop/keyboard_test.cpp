// The keyboard of the real window: the commands' shortcuts, which never take a text field's
// own keys, shown in the menus and in the buttons' hints; Enter going on as Tab does; Alt and
// a menu's letter; F4 opening a field's lookup, whose list narrows as the operator types.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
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
    // The first line: a command that is off says why under it.
    EXPECT_TRUE(
        button->toolTip().section('\n', 0, 0).endsWith(QStringLiteral(" (%1)").arg(c.shortcut)))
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

TEST_F(Keyboard, EnterGoesOnToTheNextFieldExceptInANoteOrACell) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  // The company panel: Enter leaves it for the list, which the company's contracts fill.
  auto* company = w<QLineEdit>(v, "medCdEmpresa");
  QTest::mouseClick(company, Qt::LeftButton);
  QTest::keyClick(company, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(company, "1");
  QTest::keyClick(company, Qt::Key_Return);
  EXPECT_NE(f.activeControl(), &f.medCdEmpresa);
  EXPECT_FALSE(f.edtNmempresa.text().empty());
  // The header of a new contract.
  includeWithAccounts(v);
  auto* filial = w<QLineEdit>(v, "medFilial");
  QTest::mouseClick(filial, Qt::LeftButton);
  ASSERT_EQ(f.activeControl(), &f.medFilial);
  QTest::keyClick(filial, Qt::Key_Return);
  EXPECT_EQ(f.activeControl(), &f.medInscForn);
  EXPECT_TRUE(w<QLineEdit>(v, "medInscForn")->hasFocus());
  // A note takes Enter as a new line.
  auto* obs = w<QPlainTextEdit>(v, "dbrObs");
  QTest::mouseClick(obs->viewport(), Qt::LeftButton);
  ASSERT_EQ(f.activeControl(), &f.dbrObs);
  QTest::keyClicks(obs, "um");
  QTest::keyClick(obs, Qt::Key_Return);
  QTest::keyClicks(obs, "dois");
  EXPECT_EQ(f.activeControl(), &f.dbrObs);
  EXPECT_EQ(obs->toPlainText(), "um\ndois");
  // The "Crédito" page.
  clickTab(v, "pgcPadrao", "tshCredito");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  auto* docCredito = w<QLineEdit>(v, "edtDocumento");
  QTest::mouseClick(docCredito, Qt::LeftButton);
  ASSERT_EQ(f.activeControl(), &f.edtDocumento);
  QTest::keyClick(docCredito, Qt::Key_Return);
  EXPECT_EQ(f.activeControl(), &f.edtDsLancamento);

  // In the filter dialog Enter confirms it instead (help_and_window_test).
}

TEST_F(Keyboard, AltAndAMenusLetterOpensThatMenuFromAField) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  auto* company = w<QLineEdit>(v, "medCdEmpresa");
  QTest::mouseClick(company, Qt::LeftButton);
  QString opened;
  QTimer::singleShot(200, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      opened = menu->objectName();
      menu->close();
    }
  });
  QTest::keyClick(company, Qt::Key_R, Qt::AltModifier);
  desktoptest::waitFor([&] { return !opened.isEmpty(); }, 1500);
  EXPECT_EQ(opened, "mnuRegistro");
  // The key typed nothing into the field.
  EXPECT_EQ(company->text().trimmed(), "01");
}

TEST_F(Keyboard, F4OpensTheFieldsLookupWhoseListNarrowsAsTyped) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  auto* company = w<QLineEdit>(v, "medCdEmpresa");
  QTest::mouseClick(company, Qt::LeftButton);
  int listed = 0, left = 0;
  answers.then([&](QWidget& dialog) {
    auto* table = dialog.findChild<QTableWidget*>("aux_rows");
    auto* filter = dialog.findChild<QLineEdit*>("aux_filter");
    ASSERT_TRUE(table && filter);
    listed = table->rowCount();
    // The last company's name, narrowed to by a part of it in another case.
    const QString name = table->item(table->rowCount() - 1, 1)->text();
    QTest::keyClicks(filter, name.mid(1, 4).toLower());
    for (int r = 0; r < table->rowCount(); ++r) left += table->isRowHidden(r) ? 0 : 1;
    QTest::keyClick(filter, Qt::Key_Return);
  });
  QTest::keyClick(company, Qt::Key_F4);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(left, 1);
  // The pick went into the field; leaving the panel checks it and shows its name.
  EXPECT_EQ(company->text().trimmed(), "03");
  clickCell(w<QTableView>(v, "dbgPadrao"), 0, 0);
  EXPECT_FALSE(f.edtNmempresa.text().empty());
  EXPECT_TRUE(answers.messages().empty());
}

}  // namespace
