// The delete command in the real window: the pop-up under the Delete button, the question, and
// a contract deleted for good, driven with mouse and keyboard events on the widgets.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <set>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "qt_env.hpp"

namespace {

using desktoptest::waitFor;

// Answers the pop-up menu once it is open: `answer` gets it and must close it.
void onPopup(const std::function<void(QMenu&)>& answer) {
  auto* timer = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, answer] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu && menu->isVisible()) {
      timer->stop();
      timer->deleteLater();
      QTimer::singleShot(30, menu, [menu, answer] { answer(*menu); });
    } else if (started->elapsed() > 5000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
}

QAction* itemOf(QMenu& menu, const char* name) {
  for (QAction* a : menu.actions())
    if (a->objectName() == QString("aux_") + name) return a;
  return nullptr;
}

// Every message box that comes up while it lives: questions answered Yes (after noting whether
// No was the default), anything else closed with its button and noted as a refusal.
class MessageBoxes {
 public:
  MessageBoxes() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(20);
  }
  std::vector<std::string> questions, refusals;
  bool noWasDefault = true;

 private:
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == last_ || !box->isVisible()) return;
    last_ = box;
    QTimer::singleShot(30, box, [this, box] {
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      if (yes) {
        questions.push_back(box->text().toStdString());
        if (!box->defaultButton() || box->defaultButton() != box->button(QMessageBox::No))
          noWasDefault = false;
        yes->click();
      } else {
        refusals.push_back(box->text().toStdString());
        box->buttons().front()->click();
      }
      last_ = nullptr;
    });
  }
  QTimer timer_;
  QMessageBox* last_ = nullptr;
};

class DeletionWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktoptest::app();
    dir_ = new desktoptest::TempDir;
    ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-desktop", 1);
    desktop::StartOptions o;
    o.dataDir = dir_->path();
    o.useSettings = false;
    app_ = desktop::Application::start(o).release();
    ASSERT_NE(app_, nullptr);
    app_->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_->window()));
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    delete dir_;
  }

  template <class T>
  static T* w(QWidget& view, const char* name) {
    T* found = view.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The shortcut a command's menu item shows ("&Excluir\tCtrl+E"), as the operator reads it.
  static QKeySequence shortcutOf(QWidget& view, const char* item) {
    auto* a = view.findChild<QAction*>(item);
    return a ? QKeySequence(a->text().section('\t', 1)) : QKeySequence();
  }

  // The screen with company 01 chosen and its contracts listed.
  desktop::EmprestimoView& listed() {
    desktop::EmprestimoView* v = app_->window().openEmprestimo();
    EXPECT_NE(v, nullptr);
    app_->window().activateWindow();
    QApplication::processEvents();
    auto* lista = w<QTableView>(*v, "dbgPadrao");
    if (lista->model()->rowCount() == 0) {
      QTest::keyClicks(w<QLineEdit>(*v, "medCdEmpresa"), "1");
      QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
      // Every contract of the demo, through the filter dialog.
      desktoptest::ModalAnswers answers;
      answers.then([](QWidget& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoIni"), "01012020");
        QTest::keyClicks(dialog.findChild<QLineEdit*>("depContratoFin"), "31122030");
        QTest::mouseClick(dialog.findChild<QToolButton*>("sbtConfirma"), Qt::LeftButton);
      });
      QTest::mouseClick(w<QToolButton>(*v, "sbtFiltro"), Qt::LeftButton);
      EXPECT_TRUE(waitFor([&] { return lista->model()->rowCount() > 0; }));
      EXPECT_TRUE(QTest::qWaitForWindowActive(&app_->window()));
      for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
    }
    return *v;
  }
  static std::vector<std::string> documents(desktop::EmprestimoView& v) {
    auto* lista = v.findChild<QTableView*>("dbgPadrao");
    int col = -1;
    for (int i = 0; i < v.form().dbgPadrao.columnCount(); ++i)
      if (v.form().dbgPadrao.column(i).fieldName() == "DOCUMENTO") col = i;
    std::vector<std::string> out;
    for (int r = 0; r < lista->model()->rowCount(); ++r)
      out.push_back(lista->model()->index(r, col).data().toString().toStdString());
    return out;
  }

  static desktoptest::TempDir* dir_;
  static desktop::Application* app_;
};

desktoptest::TempDir* DeletionWindow::dir_ = nullptr;
desktop::Application* DeletionWindow::app_ = nullptr;

TEST_F(DeletionWindow, DeleteOnTheListOpensItsMenuUnderTheButton) {
  desktop::EmprestimoView& v = listed();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  auto* button = w<QToolButton>(v, "sbtExcluir");
  ASSERT_TRUE(button->isEnabled());
  const auto before = documents(v);
  const QKeySequence shortcut = shortcutOf(v, "mnuExcluir");
  ASSERT_FALSE(shortcut.isEmpty());

  // Through the shortcut and through the button: the same menu, at the same place.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "shortcut" : "button");
    bool seen = false;
    QPoint at;
    QStringList items;
    onPopup([&](QMenu& menu) {
      seen = true;
      at = menu.pos();
      for (QAction* a : menu.actions()) items << a->text();
      QTest::keyClick(&menu, Qt::Key_Escape);
    });
    if (round == 0)
      QTest::keySequence(lista, shortcut);
    else
      QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return seen && !QApplication::activePopupWidget(); }));
    EXPECT_EQ(at, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(items, (QStringList{"Excluir &Documento", "Excluir &Vencimento"}));
    // Dismissed: nothing asked, nothing gone.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(documents(v), before);
  }
}

TEST_F(DeletionWindow, AConfirmedDocumentDeletionIsGoneFromTheListAndStaysGone) {
  desktop::EmprestimoView& v = listed();
  auto* lista = w<QTableView>(v, "dbgPadrao");
  auto* button = w<QToolButton>(v, "sbtExcluir");
  MessageBoxes boxes;

  // The demo holds contracts the server must refuse (paid, real or sent bills, reconciled
  // movements...): the operator tries them in turn until one goes.
  std::string gone;
  std::vector<std::string> remaining;
  for (int row = 0; row < std::min(lista->model()->rowCount(), 12) && gone.empty(); ++row) {
    const auto before = documents(v);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualRect(lista->model()->index(row, 0)).center());
    const std::string& chosen = before.at(static_cast<std::size_t>(row));
    if (!button->isEnabled()) continue;
    bool chose = false;
    onPopup([&](QMenu& menu) {
      QAction* doc = itemOf(menu, "mnuExcluirDocumento");
      ASSERT_NE(doc, nullptr);
      chose = true;
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(doc).center());
    });
    const std::size_t refused = boxes.refusals.size();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return chose && !QApplication::activePopupWidget(); }));
    waitFor([] { return QApplication::activeModalWidget() == nullptr; });
    if (boxes.refusals.size() > refused) {
      // Refused: the contract is still listed.
      EXPECT_EQ(documents(v), before) << boxes.refusals.back();
      continue;
    }
    remaining = documents(v);
    EXPECT_EQ(remaining.size(), before.size() - 1);
    gone = chosen;
  }
  ASSERT_FALSE(gone.empty()) << "no contract of the list could be deleted";
  EXPECT_FALSE(boxes.questions.empty());
  EXPECT_EQ(boxes.questions.back(),
            "Confirma exclusão do documento e de todos os seus vencimentos?");
  EXPECT_TRUE(boxes.noWasDefault);
  EXPECT_EQ(std::count(remaining.begin(), remaining.end(), gone), 0);

  // Refresh reads the list from the server again: the contract does not come back.
  const QKeySequence refresh = shortcutOf(v, "mnuVerificar");
  ASSERT_FALSE(refresh.isEmpty());
  QTest::keySequence(lista, refresh);
  QApplication::processEvents();
  EXPECT_EQ(documents(v), remaining);
}

}  // namespace
