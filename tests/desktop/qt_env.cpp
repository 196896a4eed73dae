/*
 * Lets a test get past modal windows that block the call that opened them. A repeating timer still
 * fires inside the window's own event loop, so it can find the active modal window and pair it
 * with the oldest queued answer. Answers therefore have to be queued before the click that opens
 * the window, in the order the windows will appear.
 */
#include "qt_env.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <random>

namespace desktoptest {

QApplication& app() {
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "desktop-tests";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("pag16000-desktop-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

class ModalAnswers::Timer : public QTimer {};

ModalAnswers::ModalAnswers() : timer_(new Timer) {
  QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
  timer_->start(20);
}

ModalAnswers::~ModalAnswers() {
  delete timer_;
}

void ModalAnswers::then(std::function<void(QWidget&)> answer) {
  answers_.push_back(std::move(answer));
}

void ModalAnswers::clickButton(const QString& button) {
  then([button](QWidget& w) {
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
      if (b->text() == button) {
        b->click();
        return;
      }
    }
  });
}

void ModalAnswers::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal == last_ || !modal->isVisible()) return;
  if (std::find(answering_.begin(), answering_.end(), modal) != answering_.end()) return;
  // Remembered at once, so the ticks during the 30 ms before the answer runs don't spend a second
  // answer on the same window.
  last_ = modal;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) messages_.push_back(box->text().toStdString());
  if (answers_.empty()) {
    unexpected_.push_back(modal->objectName().toStdString() + ": " +
                          (qobject_cast<QMessageBox*>(modal)
                               ? qobject_cast<QMessageBox*>(modal)->text().toStdString()
                               : modal->windowTitle().toStdString()));
    QTimer::singleShot(0, modal, [modal] {
      if (auto* d = qobject_cast<QDialog*>(modal))
        d->reject();
      else
        modal->close();
    });
    return;
  }
  auto answer = std::move(answers_.front());
  // Dequeued before it runs, so a window opened by this answer gets the next one; pending() can
  // thus reach 0 before the answer has run.
  answers_.erase(answers_.begin());
  // Answered from the event loop, once the window has finished opening.
  QTimer::singleShot(30, modal, [modal, answer = std::move(answer), this]() {
    answering_.push_back(modal);
    answer(*modal);
    answering_.pop_back();
    // A window still open after its answer counts as new and takes another.
    last_ = nullptr;
  });
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // Checked only after done() fails, so a condition met by the last batch of events still
    // counts.
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace desktoptest
