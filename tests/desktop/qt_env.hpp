#pragma once
// Shared support of the desktop tests: one QApplication for the test program (offscreen
// unless a platform was chosen), a temporary data folder, and an answerer for the modal
// windows a test opens with a click.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QApplication;

namespace desktoptest {

// Creates the application on first use.
QApplication& app();

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// While it lives, every modal window that comes up is handed to the next queued answer; a
// window with no answer queued is closed and recorded as unexpected, so that a test never
// hangs on a dialog it did not foresee.
class ModalAnswers {
 public:
  ModalAnswers();
  ~ModalAnswers();
  // The answer gets the modal window and must close it (or leave it to close itself).
  void then(std::function<void(QWidget&)> answer);
  // Clicks the message box button whose text is `button` ("&Sim", "&Não", "OK").
  void clickButton(const QString& button);
  const std::vector<std::string>& unexpected() const { return unexpected_; }
  // Texts of the message boxes shown.
  const std::vector<std::string>& messages() const { return messages_; }
  std::size_t pending() const { return answers_.size(); }

 private:
  void poll();
  std::vector<std::function<void(QWidget&)>> answers_;
  std::vector<std::string> unexpected_;
  std::vector<std::string> messages_;
  class Timer;
  Timer* timer_;
  QWidget* last_ = nullptr;
  // Windows whose answer is running: a window the answer opens over one of them (a file dialog
  // from a button of the window answered) is answered in turn, and the window under it is not
  // taken for a new one once it is back on top.
  std::vector<QWidget*> answering_;
};

// Waits, processing events, until `done` or the time runs out; whether it came.
bool waitFor(const std::function<bool()>& done, int ms = 3000);

}  // namespace desktoptest
