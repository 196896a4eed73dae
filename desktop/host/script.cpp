/*
 * Plays a list of text steps against the main window, driven by single-shot timers so that the
 * event loop runs between them. Steps that name a toolkit control go to the active modal form or,
 * without one, to the contract screen; the others act on Qt windows, write image or PDF files, or
 * end the program. A failed step is counted and reported on stderr and the run goes on; quit turns
 * the count into the exit code.
 */
#include "desktop/host/script.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <iostream>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/dialogs/qt_dialogs.hpp"
#include "desktop/forms/contract_summary.hpp"
#include "desktop/forms/print_documents.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/main_window.hpp"

namespace desktop {

// The window becomes the parent and deletes the runner with itself; timers that have the runner as
// context then no longer fire.
ScriptRunner::ScriptRunner(MainWindow& window, QStringList lines, std::filesystem::path outDir)
    : QObject(&window), window_(window), lines_(std::move(lines)), outDir_(std::move(outDir)) {}

void ScriptRunner::start() {
  QTimer::singleShot(200, this, [this] { step(); });
}

void ScriptRunner::step() {
  // The loop only passes over blank and # lines; any other line schedules the next call and
  // returns. Once the lines run out, nothing more is scheduled.
  while (next_ < lines_.size()) {
    QString line = lines_[next_++].trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith("wait ")) {
      // "wait 500" resumes after 500 ms. Text that is not a number converts to 0, so the next step
      // follows at once.
      QTimer::singleShot(line.mid(5).toInt(), this, [this] { step(); });
      return;
    }
    // The next step is due before this one runs: a step that opens a modal window waits in
    // that window's event loop, where the following steps then act on it.
    QTimer::singleShot(80, this, [this] { step(); });
    runLine(line);
    return;
  }
}

bool ScriptRunner::save(QWidget& w, const QString& file) {
  QPixmap shot = w.grab();
  QString path = QString::fromStdString((outDir_ / file.toStdString()).string());
  bool ok = shot.save(path, "PNG");
  std::cerr << (ok ? "screenshot: " : "screenshot failed: ") << path.toStdString() << "\n";
  return ok;
}

// This has to run before the step that raises the message box. The timer looks every 30 ms, also
// from inside the box's own event loop, until a QMessageBox is the active modal widget, and
// answers that one. A box without the wanted Yes or No button is rejected instead.
void ScriptRunner::armAnswer(bool yes) {
  auto* timer = new QTimer(this);
  timer->setInterval(30);
  connect(timer, &QTimer::timeout, this, [timer, yes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before the click, so that another box raised by the click is not answered by this
    // timer too.
    timer->stop();
    timer->deleteLater();
    if (auto* b = box->button(yes ? QMessageBox::Yes : QMessageBox::No))
      b->click();
    else
      box->reject();
  });
  timer->start();
}

void ScriptRunner::runLine(const QString& line) {
  QStringList parts = line.split(' ', Qt::SkipEmptyParts);
  QString cmd = parts.value(0);
  // Returns void as runLine does, which lets a step report its failure and leave in one statement.
  auto fail = [this, &line](const char* why) {
    ++failures_;
    std::cerr << "script: " << why << ": " << line.toStdString() << "\n";
  };
  if (cmd == "open") {
    if (!window_.openEmprestimo()) fail("the screen did not open");
    return;
  }
  if (cmd == "shot") {
    // Pending events run first, so that the picture shows their effect.
    QApplication::processEvents();
    if (!save(window_, parts.value(1))) fail("cannot write");
    return;
  }
  if (cmd == "modal") {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return fail("no modal window");
    QApplication::processEvents();
    if (!save(*modal, parts.value(1))) fail("cannot write");
    return;
  }
  if (cmd == "pdf") {
    EmprestimoView* view = window_.emprestimoView();
    if (!view) return fail("the screen is not open");
    const QString path = QString::fromStdString((outDir_ / parts.value(1).toStdString()).string());
    QString error;
    if (!writeDocumentPdf(statementDocument(pag16000::ExtratoContrato(view->form())), path, &error))
      return fail("cannot write");
    std::cerr << "statement: " << path.toStdString() << "\n";
    return;
  }
  if (cmd == "listpdf") {
    EmprestimoView* view = window_.emprestimoView();
    if (!view) return fail("the screen is not open");
    const QString path = QString::fromStdString((outDir_ / parts.value(1).toStdString()).string());
    QString error;
    if (!writeDocumentPdf(view->summary().printedList(), path, &error)) return fail("cannot write");
    std::cerr << "list: " << path.toStdString() << "\n";
    return;
  }
  if (cmd == "dismiss") {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      d->reject();
    else
      fail("no modal window");
    return;
  }
  // "row aux_gradeHistorico 0": a row of a grid of the Qt window up (the history's records,
  // the projection's months), chosen as a click would.
  if (cmd == "row") {
    QWidget* modal = QApplication::activeModalWidget();
    auto* grid = modal ? modal->findChild<QTableWidget*>(parts.value(1)) : nullptr;
    if (!grid) return fail("no such grid in the window up");
    const int row = parts.value(2).toInt();
    if (row < 0 || row >= grid->rowCount()) return fail("no such row");
    grid->setCurrentCell(row, 0);
    return;
  }
  if (cmd == "answer") {
    armAnswer(parts.value(1) == "yes");
    return;
  }
  if (cmd == "quit") {
    QApplication::exit(failures_ == 0 ? 0 : 1);
    return;
  }
  EmprestimoView* view = window_.emprestimoView();
  if (!view) return fail("the screen is not open");
  // A modal form shown by the screen takes the steps while it is up.
  toolkit::Form* modal = window_.dialogs().activeModal();
  toolkit::Form& form = modal ? *modal : static_cast<toolkit::Form&>(view->form());
  toolkit::Control* c = parts.size() > 1 ? form.find(parts[1].toStdString()) : nullptr;
  // An unknown command without a control name ends here too, reported as a missing control rather
  // than as an unknown step.
  if (!c) return fail("no such control");
  toolkit::Outcome out = toolkit::Outcome::Done;
  if (cmd == "type") {
    // Taken from the line, not from the split parts, to keep the spaces inside the text: "type X a
    // b" types "a b". Command, control and text must be parted by single spaces, since an extra
    // one shifts the sections.
    QString text = line.section(' ', 2);
    out = form.type(*c, text.toStdString());
  } else if (cmd == "key") {
    auto sc = toolkit::parseShortcut(parts.value(2).toStdString());
    if (!sc) return fail("unknown key");
    out = form.pressKey(*c, sc->key, sc->shift);
  } else if (cmd == "focus") {
    out = form.focus(*c);
  } else if (cmd == "click") {
    out = form.click(*c);
  } else if (cmd == "page") {
    auto* sheet = dynamic_cast<toolkit::TabSheet*>(c);
    if (!sheet) return fail("not a tab");
    out = form.selectPage(*sheet);
  } else if (cmd == "menu") {
    auto* item = dynamic_cast<toolkit::MenuItem*>(c);
    if (!item) return fail("not a menu item");
    out = form.chooseMenu(*item);
  } else if (cmd == "cell") {
    auto* grid = dynamic_cast<toolkit::DBGrid*>(c);
    if (!grid) return fail("not a grid");
    out = form.selectCell(*grid, parts.value(2).toInt(), parts.value(3).toInt());
  } else {
    return fail("unknown step");
  }
  // The step drove the form directly, not through the widgets, so they are brought up to date
  // here. The modal pointer was read before the step: a click on the contract screen that opened a
  // modal form still refreshes the view.
  if (!modal) view->binder().refreshAll();
  // Such an outcome is only printed; it does not count as a failure and leaves the exit code of
  // quit alone.
  if (out != toolkit::Outcome::Done)
    std::cerr << "script: " << toolkit::outcomeName(out) << ": " << line.toStdString() << "\n";
}

}  // namespace desktop
