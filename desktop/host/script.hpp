#pragma once
// A small driver for screenshots and start-up measurements: runs a script of operator steps
// on the contract screen once the main window is up, one step per turn of the event loop.
//
//   open                      opens "Empréstimos/Leasing"
//   type NAME TEXT...         types into a control (the rest of the line)
//   key NAME KEY              Tab, Return, Escape, Down, Up, F2 ... or Ctrl+L
//   focus NAME | click NAME | page NAME | menu NAME
//   cell GRID ROW COLUMN      selects a grid cell
//   modal FILE                writes a PNG of the modal window that is up (the filter dialog);
//                             the steps after a step that opened it act on its form
//   row GRID ROW              chooses a row of a grid of the Qt window that is up (the
//                             history's records)
//   dismiss                   closes the modal window that is up (a pick list) as cancelled
//   answer yes|no             the next question is answered so
//   shot FILE                 writes a PNG of the main window
//   pdf FILE                  writes the statement PDF of the contract shown (scripts/screenshot
//                             turns it into PNG pages); listpdf FILE the list as printed
//   wait MS
//   quit
//
// A step that names a control the screen does not have, or whose action is refused, is
// reported on standard error and the script goes on.

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace desktop {

class MainWindow;

class ScriptRunner : public QObject {
  Q_OBJECT
 public:
  ScriptRunner(MainWindow& window, QStringList lines, std::filesystem::path outDir);
  void start();
  int failures() const { return failures_; }

 private:
  void step();
  void runLine(const QString& line);
  void armAnswer(bool yes);
  bool save(QWidget& w, const QString& file);

  MainWindow& window_;
  QStringList lines_;
  std::filesystem::path outDir_;
  int next_ = 0;
  int failures_ = 0;
};

}  // namespace desktop
