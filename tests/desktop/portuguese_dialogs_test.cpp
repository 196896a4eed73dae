// Qt's own dialogs speak Portuguese, as the screens do: the file dialog of an export, the print
// preview and the printer set-up of "Relatórios", and the standard buttons. Each opened as the
// operator opens it, and its texts read off the real widgets.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "desktop/forms/views.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

class PortugueseDialogs : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // Every text the dialog shows: labels, group titles, buttons, their tips, actions, column
  // titles.
  static QStringList textsOf(QWidget& dialog) {
    QStringList out{dialog.windowTitle()};
    for (auto* l : dialog.findChildren<QLabel*>()) out << l->text().remove('&');
    for (auto* g : dialog.findChildren<QGroupBox*>()) out << g->title().remove('&');
    for (auto* b : dialog.findChildren<QAbstractButton*>())
      out << b->text().remove('&') << b->toolTip();
    for (auto* a : dialog.findChildren<QAction*>()) out << a->text().remove('&') << a->toolTip();
    for (auto* t : dialog.findChildren<QTreeView*>())
      for (int c = 0; c < t->header()->count(); ++c)
        out << t->model()->headerData(c, Qt::Horizontal).toString();
    out.removeAll(QString());
    return out;
  }
  ModalAnswers answers;
};

TEST_F(PortugueseDialogs, TheFileDialogPrintPreviewAndPrinterSetUpReadInPortuguese) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  ASSERT_GT(lista->model()->rowCount(), 0);

  // "Exportar CSV…" from the list's context menu: Qt's own file dialog, cancelled.
  QStringList file, dates;
  // Qt's own, on any desktop: a desktop's dialog would speak the desktop's language.
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
  answers.then([&](QWidget& dialog) {
    ASSERT_NE(qobject_cast<QFileDialog*>(&dialog), nullptr);
    // The kind of each entry: the folders of the folder shown say "Pasta".
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    // The folder shown (the test's own, which holds folders) is read by Qt's own thread.
    waitFor([tree] { return tree->model()->rowCount(tree->rootIndex()) > 0; });
    for (int r = 0; r < tree->model()->rowCount(tree->rootIndex()); ++r) {
      file << tree->model()->index(r, 2, tree->rootIndex()).data().toString();
      // Dates as in Brazil, whatever the machine's locale: 31/01/2024 09:05.
      dates << tree->model()->index(r, 3, tree->rootIndex()).data().toString();
    }
    file << textsOf(dialog);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  // A right-click on the list, then "Exportar CSV…" of its menu.
  bool chosen = false;
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Exportar CSV…")) {
        menu->setActiveAction(a);
        chosen = true;
      }
    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
  });
  const QPoint at(20, 20);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, lista->viewport()->mapToGlobal(at));
  QApplication::sendEvent(lista->viewport(), &click);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(waitFor([&] { return answers.pending() == 0; })) << "the file dialog never came";
  for (const char* text :
       {"Exportar CSV", "Procurar em:", "Nome do arquivo:", "Arquivos do tipo:", "Salvar",
        "Cancelar", "Voltar", "Avançar", "Pasta superior", "Criar nova pasta", "Nome", "Tamanho",
        "Tipo", "Data de modificação", "Pasta"})
    EXPECT_TRUE(file.contains(QString::fromUtf8(text)))
        << text << " in " << file.join(" | ").toStdString();
  ASSERT_FALSE(dates.isEmpty());
  const QRegularExpression brazilian("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$");
  for (const QString& d : dates) EXPECT_TRUE(brazilian.match(d).hasMatch()) << d.toStdString();
  for (const char* english : {"Look in:", "File name:", "Files of type:", "Save", "Cancel",
                              "Parent Directory", "Name", "Date Modified", "Folder"})
    EXPECT_FALSE(file.contains(QString::fromUtf8(english))) << english;

  // "Listagem" and "Configurar Impressora" of "Relatórios": the preview and the set-up.
  QStringList preview, setUp;
  answers.then([&](QWidget& dialog) {
    preview = textsOf(dialog);
    qobject_cast<QDialog*>(&dialog)->reject();
  });
  w<QAction>(v, "mnuListagem")->trigger();
  answers.then([&](QWidget& dialog) {
    setUp = textsOf(dialog);
    qobject_cast<QDialog*>(&dialog)->reject();
  });
  w<QAction>(v, "mnuConfigImpressora")->trigger();
  EXPECT_EQ(answers.pending(), 0u);
  for (const char* text : {"Imprimir", "Próxima página", "Página anterior", "Ampliar", "Reduzir",
                           "Retrato", "Paisagem"})
    EXPECT_TRUE(preview.contains(QString::fromUtf8(text)))
        << text << " in " << preview.join(" | ").toStdString();
  for (const char* text : {"Papel", "Orientação", "Retrato", "Paisagem", "Margens", "Cancelar"})
    EXPECT_TRUE(setUp.contains(QString::fromUtf8(text)))
        << text << " in " << setUp.join(" | ").toStdString();
}

TEST_F(PortugueseDialogs, StandardButtonsReadInPortuguese) {
  open();
  // Qt's standard buttons, as any dialog of the program made with them shows them.
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel |
                       QDialogButtonBox::Save | QDialogButtonBox::Close);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Sim");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&'), QString::fromUtf8("Não"));
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancelar");
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), "Salvar");
  EXPECT_EQ(box.button(QDialogButtonBox::Close)->text().remove('&'), "Fechar");
}

}  // namespace
