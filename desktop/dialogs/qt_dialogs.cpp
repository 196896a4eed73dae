/*
 * Turns the program's requests for dialogs into modal Qt windows with Portuguese captions, and the
 * operator's answers into plain results: an index, a list of keys, a text or a modal result. Each
 * request puts the busy indicator aside for as long as its window is open, through a guard object
 * that brings it back on return. The pick lists and the record search share one table dialog,
 * whose row numbers are those of the caller's rows. Headless forms run either through a factory
 * registered under their name or in a dialog tied to them by a binder, where the form decides when
 * the window may close.
 */
#include "desktop/dialogs/qt_dialogs.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/binder/binder.hpp"
#include "toolkit/ui/form.hpp"

namespace desktop {

namespace dlg = framework::dialogs;

// --- busy ----------------------------------------------------------------------------------

BusyIndicator::BusyIndicator(int delayMs) : delayMs_(delayMs) {}

// Override cursors stack up in Qt, so one still set here is taken off; qApp is null once the
// application object is gone.
BusyIndicator::~BusyIndicator() {
  if (shown_ && qApp) QApplication::restoreOverrideCursor();
}

// Calls nest: the outermost one starts the clock and the timer, and each needs its own off(). A
// timer left from an earlier spell may fire during a later one, so poll() measures the time again.
// With a delay of 300 ms, on at 0, off at 100 and on at 200, the first timer fires at 300, sees
// 100 ms elapsed and shows nothing.
void BusyIndicator::on() {
  if (depth_++ == 0) {
    since_.start();
    QTimer::singleShot(delayMs_, this, [this] { poll(); });
  }
}

void BusyIndicator::off() {
  // An off() without its on() leaves the depth at zero instead of going negative, which would
  // upset the next on().
  if (depth_ > 0) --depth_;
  if (depth_ == 0) hide();
}

// Ends every open on() at once, whatever the depth. The suspension count is left alone, as the
// Suspend guards still alive will lower it themselves.
void BusyIndicator::settle() {
  depth_ = 0;
  hide();
}

// Shows the indicator when work is under way, no dialog holds it back and the full delay has
// passed. It is called by the timer and by resume(), and does nothing when the indicator is
// already up.
void BusyIndicator::poll() {
  if (depth_ > 0 && suspended_ == 0 && !shown_ && since_.isValid() && since_.elapsed() >= delayMs_)
    show();
}

void BusyIndicator::suspend() {
  // The clock keeps running during a suspension; only the outermost call has anything to hide.
  if (suspended_++ == 0 && shown_) {
    hide();
  }
}

void BusyIndicator::resume() {
  if (suspended_ > 0) --suspended_;
  // The timer may have fired while suspended and shown nothing, so the test is made again here.
  // Work that has outlasted the delay gets its indicator back at once.
  if (suspended_ == 0) poll();
}

void BusyIndicator::show() {
  // shown_ pairs each setOverrideCursor() with one restoreOverrideCursor(); a second push without
  // a pop would leave the wait cursor on for good.
  shown_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (window_) {
    // The label is made on first use and then kept, hidden between spells. It is a child of the
    // window, which owns it.
    if (!note_) {
      note_ = new QLabel(QStringLiteral("Aguarde..."), window_);
      note_->setObjectName("aux_busy");
      note_->setStyleSheet(
          "QLabel { background: #fffbe0; border: 1px solid #a08000; padding: 6px 14px; }");
      note_->adjustSize();
    }
    // Centred anew each time, since the window may have been resized since the last showing.
    note_->move((window_->width() - note_->width()) / 2, (window_->height() - note_->height()) / 2);
    note_->show();
    note_->raise();
    // Painted right now: an ordinary update would wait for the event loop, which the work may be
    // keeping busy.
    note_->repaint();
  }
}

void BusyIndicator::hide() {
  // off() and settle() come here even when the delay never ran out; without this test they would
  // pop a cursor that was not pushed.
  if (!shown_) return;
  shown_ = false;
  QApplication::restoreOverrideCursor();
  if (note_) note_->hide();
}

// --- message boxes ---------------------------------------------------------------------------

namespace {

// Keeps the busy indicator away while the operator reads or answers.
struct Suspend {
  BusyIndicator& b;
  explicit Suspend(BusyIndicator& busy) : b(busy) { b.suspend(); }
  // Runs on every way out of the dialog method, early returns included. Guards may nest, as when a
  // dialog opens another.
  ~Suspend() { b.resume(); }
};

QString qs(std::string_view s) {
  // The size goes along because a string_view need not end in a zero byte.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Width in pixels of a column that must hold the longer of its contents and its title, both in
// characters, measured by the digit 0. With 8 pixels a digit, 10 characters under a title of 14
// give 14 * 8 + 16 = 128. The result stays within 40 and 420, so an empty column can still be seen
// and a long one does not fill the dialog.
int columnPixels(int chars, int titleChars) {
  QFontMetrics fm(QApplication::font());
  int perChar = fm.horizontalAdvance(QLatin1Char('0'));
  int n = std::max(chars, titleChars);
  return std::clamp(n * perChar + 16, 40, 420);
}

QtDialogs::QtDialogs() = default;
QtDialogs::~QtDialogs() = default;

// The same window is the parent of the dialogs and the place where the busy note appears.
void QtDialogs::setParentWindow(QWidget* w) {
  parent_ = w;
  busy_.setWindow(w);
}

void QtDialogs::registerModal(const std::string& formName, ViewFactory factory) {
  // Registering a name again replaces its factory.
  modals_[formName] = std::move(factory);
}

void QtDialogs::message(int icon, const char* title, std::string_view text) {
  Suspend s(busy_);
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), QString::fromUtf8(title), qs(text),
                  QMessageBox::Ok, parent_);
  box.setObjectName("aux_message");
  box.button(QMessageBox::Ok)->setText("OK");
  // The window the message came over takes the keys again, with the caret where the refusal
  // left it, as a window manager does not always hand the activation back by itself.
  QPointer<QWidget> below = QApplication::activeWindow();
  // The box runs its own event loop, in which the window below may be destroyed; the QPointer then
  // turns null and the activation is skipped.
  box.exec();
  if (below && below->isVisible()) below->activateWindow();
}

void QtDialogs::showError(std::string_view text) {
  message(QMessageBox::Critical, "Erro", text);
}

void QtDialogs::showInfo(std::string_view text) {
  message(QMessageBox::Information, "Informação", text);
}

void QtDialogs::showWarning(std::string_view text) {
  message(QMessageBox::Warning, "Atenção", text);
}

bool QtDialogs::askYesNo(std::string_view text) {
  Suspend s(busy_);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), qs(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setObjectName("aux_question");
  box.button(QMessageBox::Yes)->setText("&Sim");
  box.button(QMessageBox::No)->setText("&Não");
  // A stray Return must not confirm what cannot be undone.
  box.setDefaultButton(QMessageBox::No);
  // Escape counts as No too, as Qt takes the single No button for the escape button.
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtDialogs::askText(std::string_view prompt, std::string_view initial) {
  Suspend s(busy_);
  QInputDialog d(parent_);
  d.setObjectName("aux_text");
  d.setWindowTitle(QStringLiteral("Informe"));
  d.setLabelText(qs(prompt));
  d.setTextValue(qs(initial));
  d.setOkButtonText("OK");
  d.setCancelButtonText("Cancelar");
  // Cancelling gives nullopt, while OK on an empty field gives an empty string; callers can tell
  // the two apart.
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.textValue().toStdString();
}

// --- pick lists ------------------------------------------------------------------------------

namespace {

// A table of texts with OK and Cancel, in three uses: pick one row, tick several (checks), or
// serve the record search, which turns the filter off and adds its own bar. Rows are hidden but
// not removed or sorted, so a table row number is also an index into the caller's rows. Turning
// sorting on would break that.
class TableDialog : public QDialog {
 public:
  TableDialog(QWidget* parent, const dlg::Table& t, bool checks, const char* objectName,
              bool filter = true)
      : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(QString::fromStdString(t.title));
    auto* lay = new QVBoxLayout(this);
    table =
        new QTableWidget(static_cast<int>(t.rows.size()), static_cast<int>(t.columns.size()), this);
    table->setObjectName("aux_rows");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    int total = 0;
    for (std::size_t j = 0; j < t.columns.size(); ++j) {
      const auto& c = t.columns[j];
      auto* h = new QTableWidgetItem(QString::fromStdString(c.label));
      table->setHorizontalHeaderItem(static_cast<int>(j), h);
      int px = columnPixels(c.width, static_cast<int>(QString::fromStdString(c.label).size()));
      table->setColumnWidth(static_cast<int>(j), px);
      total += px;
    }
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      // A row shorter than the columns leaves cells without an item, which is why the code below
      // tests item() for null; cells beyond the columns are dropped.
      for (std::size_t j = 0; j < t.columns.size() && j < t.rows[i].size(); ++j) {
        auto* item = new QTableWidgetItem(QString::fromStdString(t.rows[i][j]));
        if (checks && j == 0) {
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(Qt::Unchecked);
        }
        table->setItem(static_cast<int>(i), static_cast<int>(j), item);
      }
    }
    // A current row past the end falls back to the last one: with 5 rows, 9 selects row 4. The
    // test for empty comes first because size() - 1 would wrap round on zero.
    if (!t.rows.empty()) table->selectRow(static_cast<int>(std::min(t.current, t.rows.size() - 1)));
    if (filter) {
      // The list narrows as the operator types (any column, any case); the arrows move in what
      // is left and Enter picks the row marked.
      this->filter = new QLineEdit(this);
      this->filter->setObjectName("aux_filter");
      this->filter->setPlaceholderText(QStringLiteral("Digite para filtrar"));
      lay->addWidget(this->filter);
      connect(this->filter, &QLineEdit::textChanged, this,
              [this](const QString& text) { narrow(text); });
      connect(this->filter, &QLineEdit::returnPressed, this, [this] {
        if (currentRow() >= 0) accept();
      });
      // The caret stays in the filter, so eventFilter() below catches the arrows there and moves
      // the table's row with them.
      this->filter->installEventFilter(this);
      this->filter->setFocus();
    }
    lay->addWidget(table);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("aux_buttons");
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (!checks)
      connect(table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { accept(); });
    lay->addWidget(buttons);
    resize(std::clamp(total + 40, 320, 900), 380);
  }
  // The marked row, or -1 when there is none or the filter hides it. When nothing matches,
  // narrow() clears the selection but Qt keeps the current row, so the hidden test is what stops
  // an unseen row from being picked.
  int currentRow() const {
    int r = table->currentRow();
    return r >= 0 && table->isRowHidden(r) ? -1 : r;
  }
  QTableWidget* table = nullptr;
  QDialogButtonBox* buttons = nullptr;
  QLineEdit* filter = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == filter && event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Down || ke->key() == Qt::Key_Up) {
        step(ke->key() == Qt::Key_Down ? 1 : -1);
        return true;
      }
      if (ke->key() == Qt::Key_Space && ke->modifiers() == Qt::ControlModifier) {
        // Ctrl+Space ticks the marked row of a list of ticks without leaving the filter.
        if (auto* item = table->item(table->currentRow(), 0);
            item && (item->flags() & Qt::ItemIsUserCheckable))
          item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // The key is swallowed even when there is no tick to change, so that no space lands in the
        // filter text.
        return true;
      }
    }
    return QDialog::eventFilter(watched, event);
  }

 private:
  // Hides the rows where no cell contains the text; blank text shows them all. The marked row
  // stays marked while it is still visible, otherwise the first match takes over. Ticks are not
  // touched, so a row ticked and then filtered out keeps its tick.
  void narrow(const QString& text) {
    const QString wanted = text.trimmed();
    int first = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
      bool match = wanted.isEmpty();
      for (int c = 0; !match && c < table->columnCount(); ++c)
        if (auto* item = table->item(r, c);
            item && item->text().contains(wanted, Qt::CaseInsensitive))
          match = true;
      table->setRowHidden(r, !match);
      if (match && first < 0) first = r;
    }
    const int now = table->currentRow();
    if (now < 0 || table->isRowHidden(now)) {
      if (first >= 0)
        table->selectRow(first);
      else
        table->clearSelection();
    }
    if (table->currentRow() >= 0) table->scrollTo(table->model()->index(table->currentRow(), 0));
  }
  // Moves to the nearest visible row in the given direction and stays put at either end, without
  // wrapping. With rows 2 and 3 hidden, Down from row 1 marks row 4.
  void step(int by) {
    int r = table->currentRow();
    for (int next = r + by; next >= 0 && next < table->rowCount(); next += by) {
      if (table->isRowHidden(next)) continue;
      table->selectRow(next);
      table->scrollTo(table->model()->index(next, 0));
      return;
    }
  }
};

}  // namespace

std::optional<std::size_t> QtDialogs::pickOne(const dlg::Table& table) {
  Suspend s(busy_);
  TableDialog d(parent_, table, false, "aux_pick");
  // OK can be pressed with no visible row marked, as after a filter that matches nothing; that
  // counts as a cancel.
  if (d.exec() != QDialog::Accepted || d.currentRow() < 0) return std::nullopt;
  return static_cast<std::size_t>(d.currentRow());
}

// Keys and rows run in parallel, and if their counts differ the surplus is ignored. The answer
// follows the order of the keys, not that of the selection: keys A, B, C with C and A selected
// come back as A, C. OK with nothing ticked gives an empty list, Cancel gives nullopt.
std::optional<std::vector<std::string>> QtDialogs::pickMany(const dlg::MultiPick& pick) {
  Suspend s(busy_);
  TableDialog d(parent_, pick.table, true, "aux_pickmany");
  for (std::size_t i = 0; i < pick.keys.size() && i < pick.table.rows.size(); ++i) {
    bool on =
        std::find(pick.selected.begin(), pick.selected.end(), pick.keys[i]) != pick.selected.end();
    if (auto* item = d.table->item(static_cast<int>(i), 0))
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> out;
  // Rows the filter hides are read as well, so narrowing the list before OK loses no tick.
  for (std::size_t i = 0; i < pick.keys.size() && i < pick.table.rows.size(); ++i) {
    auto* item = d.table->item(static_cast<int>(i), 0);
    if (item && item->checkState() == Qt::Checked) out.push_back(pick.keys[i]);
  }
  return out;
}

namespace {

// A text as the record search compares it: without accents, in one case.
QString searchFolded(const QString& s) {
  // Decomposition splits an accented letter into its base and a combining mark, and the loop drops
  // the marks: "São" becomes "sao".
  const QString d = s.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(d.size());
  for (QChar ch : d)
    if (ch.category() != QChar::Mark_NonSpacing) out += ch;
  return out.toCaseFolded();
}

// What the last record search looked for, so that the next one goes on from the row found.
struct SearchMemory {
  QString text;
  QString field;  // the label of the field searched
};

}  // namespace

// Lets the operator jump to a row by searching one column, all rows staying in view. Typing or
// changing the field searches from the top; F3 goes on after the marked row. The text and field
// are remembered for the next call, even after a cancel.
std::optional<std::size_t> QtDialogs::searchRecord(const dlg::Table& table) {
  Suspend s(busy_);
  TableDialog d(parent_, table, false, "aux_search", false);
  auto* bar = new QHBoxLayout;
  auto* field = new QComboBox(&d);
  field->setObjectName("aux_field");
  for (const auto& c : table.columns) field->addItem(QString::fromStdString(c.label));
  // The widest field first (a name or a description: what an operator looks for by its
  // beginning), the first one among equals.
  int widest = 0;
  for (std::size_t j = 0; j < table.columns.size(); ++j)
    if (table.columns[j].width > table.columns[static_cast<std::size_t>(widest)].width)
      widest = static_cast<int>(j);
  field->setCurrentIndex(widest);
  auto* text = new QLineEdit(&d);
  text->setObjectName("aux_text");
  bar->addWidget(new QLabel(QStringLiteral("Campo"), &d));
  bar->addWidget(field);
  bar->addWidget(new QLabel(QStringLiteral("Procurar"), &d));
  bar->addWidget(text, 1);
  // The search bar and the status line go in above the table, which the constructor has already
  // laid out.
  static_cast<QVBoxLayout*>(d.layout())->insertLayout(0, bar);
  auto* status = new QLabel(&d);
  status->setObjectName("aux_status");
  static_cast<QVBoxLayout*>(d.layout())->insertWidget(1, status);
  // The next row, from `from` on and round to the top, whose column holds what was typed
  // anywhere in it, without regard to case or accents ("cordi" finds "Cordilheira").
  auto find = [&d, field, text, status, &table](std::size_t from) {
    const QString wanted = searchFolded(text->text().trimmed());
    const int col = field->currentIndex();
    status->clear();
    if (wanted.isEmpty() || col < 0 || table.rows.empty()) return;
    const std::size_t n = table.rows.size();
    for (std::size_t k = 0; k < n; ++k) {
      // Visits each row once, wrapping at the end: with 5 rows and from = 3 the order is 3, 4, 0,
      // 1, 2. A `from` equal to the row count is fine and means row 0, so callers can pass the
      // last row plus one.
      const std::size_t i = (from + k) % n;
      if (static_cast<std::size_t>(col) >= table.rows[i].size()) continue;
      if (!searchFolded(QString::fromStdString(table.rows[i][static_cast<std::size_t>(col)]))
               .contains(wanted))
        continue;
      // The row and the column matched come into view.
      d.table->setCurrentCell(static_cast<int>(i), col);
      d.table->selectRow(static_cast<int>(i));
      d.table->scrollTo(d.table->model()->index(static_cast<int>(i), col),
                        QAbstractItemView::PositionAtCenter);
      return;
    }
    status->setText(QStringLiteral("Nenhum contrato encontrado com \"%1\" em %2")
                        .arg(text->text().trimmed(), field->currentText()));
  };
  auto next = [&d, find] {
    find(d.currentRow() < 0 ? 0 : static_cast<std::size_t>(d.currentRow()) + 1);
  };
  // textEdited fires for the operator's typing but not for setText(), so restoring the remembered
  // text below does not start a search from row 0.
  QObject::connect(text, &QLineEdit::textEdited, &d, [find] { find(0); });
  QObject::connect(field, QOverload<int>::of(&QComboBox::currentIndexChanged), &d,
                   [find] { find(0); });
  // F3 goes on to the next match.
  auto* again = new QShortcut(QKeySequence(Qt::Key_F3), &d);
  QObject::connect(again, &QShortcut::activated, &d, next);
  // A second search with the same text and field starts after the row the first one found.
  static SearchMemory memory;
  // The field is remembered by label, since its position may differ in another table; when this
  // table has no such label, the search starts blank.
  if (const int at = field->findText(memory.field); !memory.text.isEmpty() && at >= 0) {
    // Signals are held back so that changing the field does not run a search from the top before
    // the text is in place.
    field->blockSignals(true);
    field->setCurrentIndex(at);
    field->blockSignals(false);
    text->setText(memory.text);
    text->selectAll();
    // Starts after the caller's current row, not after a stored one. With 10 rows and current 4 it
    // begins at 5 and reaches row 4 last, so a lone match is found again.
    find(std::min(table.current, table.rows.empty() ? 0 : table.rows.size() - 1) + 1);
  }
  text->setFocus();
  const int answer = d.exec();
  memory.text = text->text().trimmed();
  memory.field = field->currentText();
  if (answer != QDialog::Accepted || d.currentRow() < 0) return std::nullopt;
  return static_cast<std::size_t>(d.currentRow());
}

namespace {

// The widget that shows a control: the widget of its name under the view of its form.
QWidget* widgetOf(const toolkit::Control& control) {
  const toolkit::Form* form = control.form();
  if (!form) return nullptr;
  const QString formName = QString::fromStdString(form->name());
  const QString name = QString::fromStdString(control.name());
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QList<QWidget*> views = top->findChildren<QWidget*>(formName);
    // findChildren() leaves out the widget it is called on, so a view that is itself a top-level
    // window is added by hand, ahead of the others.
    if (top->objectName() == formName) views.prepend(top);
    for (QWidget* view : views)
      if (QWidget* w = view->findChild<QWidget*>(name); w && w->isVisible()) return w;
  }
  return nullptr;
}

}  // namespace

std::optional<std::size_t> QtDialogs::popupMenu(const std::vector<dlg::MenuItem>& items) {
  return runPopup(items, QCursor::pos());
}

std::optional<std::size_t> QtDialogs::popupMenuAt(const std::vector<dlg::MenuItem>& items,
                                                  const toolkit::Control& anchor) {
  // Under the control: its left edge, just below its bottom edge, in screen coordinates.
  QWidget* w = widgetOf(anchor);
  // A control with no visible widget gets its menu at the mouse pointer.
  return runPopup(items, w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos());
}

// Runs the menu and returns the index of the chosen item. Hidden and disabled items get an action
// too, which keeps the actions in step with `items`: if item 0 is hidden, choosing the first one
// seen returns 1.
std::optional<std::size_t> QtDialogs::runPopup(const std::vector<dlg::MenuItem>& items,
                                               const QPoint& at) {
  Suspend s(busy_);
  QMenu menu(parent_);
  menu.setObjectName("aux_popup");
  std::vector<QAction*> actions;
  for (const auto& it : items) {
    QAction* a = menu.addAction(QString::fromStdString(it.caption));
    a->setObjectName(QString::fromStdString("aux_" + it.name));
    a->setEnabled(it.enabled);
    a->setVisible(it.visible);
    actions.push_back(a);
  }
  // exec() gives null when the menu is dismissed; no action equals that, so the loop falls through
  // to nullopt.
  QAction* chosen = menu.exec(at);
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return i;
  return std::nullopt;
}

// Runs the factory registered under the form's name and returns its result. A form without one is
// reported to the operator and answered as cancelled.
int QtDialogs::runModal(toolkit::Form& form) {
  auto it = modals_.find(form.name());
  if (it == modals_.end()) {
    showError("Janela sem vista: " + form.name() + ".");
    return dlg::mrCancel;
  }
  Suspend s(busy_);
  modalStack_.push_back(&form);
  // Takes the form off the stack however the factory ends, by an exception too. Modal forms nest,
  // so the last one in is the first one out.
  struct Pop {
    std::vector<toolkit::Form*>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{modalStack_};
  return it->second(form, parent_);
}

// --- bound dialogs ---------------------------------------------------------------------------

namespace {

// Passes the ways of closing a bound dialog on to its form, which may refuse. It belongs to the
// dialog and goes with it, and the form must outlive it.
class BoundDialogCloser : public QObject {
 public:
  BoundDialogCloser(toolkit::Form& form, QDialog& dialog) : QObject(&dialog), form_(form) {
    dialog.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Closing the window asks the headless form; it hides itself when it lets go.
    if (e->type() == QEvent::Close) {
      form_.close();
      // A form still visible has refused: the event is ignored and kept from the dialog, so the
      // window stays. Otherwise it goes on and Qt closes the window.
      if (form_.visible()) e->ignore();
      return form_.visible();
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      form_.close();
      // Kept from QDialog, which would reject the dialog on Escape whatever the form answered.
      return true;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  toolkit::Form& form_;
};

}  // namespace

// Shows a headless form in the given dialog and returns once the form has closed. The binder ties
// the two together during the run and is deleted before the return; the caller keeps the form and
// the dialog.
int runBoundDialog(toolkit::Form& form, QDialog& dialog,
                   const std::function<void(Binder&)>& prepare) {
  auto* binder = new Binder(form, dialog);
  if (prepare) prepare(*binder);
  new BoundDialogCloser(form, dialog);
  form.show();
  // A form may close itself while being shown; the dialog is then not opened at all.
  bool done = !form.visible();
  binder->formVisibility = [&dialog, &done](bool visible) {
    if (!visible && !done) {
      // Set before done(0), which emits rejected: the handler below tests the flag and so does not
      // close the form a second time.
      done = true;
      dialog.done(0);
    }
  };
  binder->refreshAll();
  if (!done) {
    dialog.open();
    form.activate();
    // Refreshed once more, to show what activate() changed.
    binder->refreshAll();
    // Escape and the window's close button reach the form through the closer; rejecting
    // the dialog any other way is the same as closing it.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&form, &done] {
      if (!done && form.visible()) form.close();
    });
    // activate() may also have closed the form, and the finished signal is then already past; a
    // loop started now would have nothing to end it.
    if (!done) {
      QEventLoop loop;
      QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
      if (!done) loop.exec(QEventLoop::DialogExec);
    }
  }
  // The callback holds references to local variables, so it is dropped before the form is hidden
  // below and this function returns.
  binder->formVisibility = nullptr;
  dialog.hide();
  // The window below takes the keys again, as it had them before the dialog.
  if (QWidget* below = dialog.parentWidget()) below->activateWindow();
  delete binder;
  // The dialog can be gone while the form still counts as visible, for instance when it refused to
  // close after a reject; it is hidden here to match.
  if (form.visible()) form.setVisible(false);
  int result = form.modalResult();
  // A form closed without setting a result counts as cancelled, so callers do not get mrNone.
  return result == dlg::mrNone ? dlg::mrCancel : result;
}

}  // namespace desktop
