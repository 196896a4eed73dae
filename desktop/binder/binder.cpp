#include "desktop/binder/binder.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "desktop/binder/bindings.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/host/layout.hpp"
#include "desktop/host/waiting_transport.hpp"
#include "framework/btn_pesquisa.hpp"

namespace desktop {

namespace {

using toolkit::Control;
using toolkit::Property;

bool helperName(const QString& n) {
  return n.isEmpty() || n.startsWith("qt_") || n.startsWith("lay_") || n.startsWith("aux_");
}

// Pop-up menus and their items run through the dialog service, not as widgets.
bool headlessOnlyByDesign(const Control& c) {
  for (const Control* p = &c; p; p = p->parent())
    if (dynamic_cast<const toolkit::PopupMenu*>(p)) return true;
  return false;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// Every named object under root, the root itself included.
std::vector<QObject*> namedObjects(const QObject& root) {
  std::vector<QObject*> out;
  out.push_back(const_cast<QObject*>(&root));
  for (QObject* o : root.findChildren<QObject*>()) {
    if (qobject_cast<QLayout*>(o)) continue;
    if (helperName(o->objectName())) continue;
    // The inner parts of Qt's own compound widgets (a tab bar's scroll buttons).
    if (qobject_cast<QTabBar*>(o->parent())) continue;
    out.push_back(o);
  }
  return out;
}

// Whether Alt plus `key` is the underlined letter of a menu of the window's menu bars: Qt opens
// that menu, so the key must not be taken for the form.
bool menuMnemonic(const QWidget* window, int key) {
  if (!window || key < Qt::Key_A || key > Qt::Key_Z) return false;
  const QChar letter = QChar('a' + (key - Qt::Key_A));
  for (const QMenuBar* bar : window->findChildren<QMenuBar*>()) {
    if (!bar->isVisible()) continue;
    for (const QAction* a : bar->actions()) {
      if (!a->isVisible() || !a->isEnabled()) continue;
      const QString t = a->text();
      const qsizetype amp = t.indexOf('&');
      if (amp >= 0 && amp + 1 < t.size() && t.at(amp + 1).toLower() == letter) return true;
    }
  }
  return false;
}

// The "..." lookup that belongs to `c`: the lookup button whose field it is, or else the one
// "..." button beside it (the filter dialog's lists).
toolkit::Control* lookupOf(const toolkit::Control& c) {
  const toolkit::Form* form = c.form();
  if (!form) return nullptr;
  for (toolkit::Control* d : form->descendants())
    if (auto* b = dynamic_cast<framework::TBtnPesquisa*>(d); b && b->Associate == &c) return b;
  toolkit::Control* found = nullptr;
  if (const toolkit::Control* parent = c.parent()) {
    for (const auto& child : parent->children()) {
      toolkit::Control* d = child.get();
      if (d == &c || d->caption() != "...") continue;
      if (!dynamic_cast<toolkit::Button*>(d) && !dynamic_cast<toolkit::SpeedButton*>(d)) continue;
      if (found) return nullptr;  // more than one: none is its own
      found = d;
    }
  }
  return found;
}

class SyncGuard {
 public:
  explicit SyncGuard(int& n) : n_(n) { ++n_; }
  ~SyncGuard() { --n_; }
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;

 private:
  int& n_;
};

}  // namespace

std::string NameCheck::describe() const {
  std::ostringstream out;
  if (!headlessOnly.empty()) {
    out << "controls without a widget:";
    for (const auto& n : headlessOnly) out << ' ' << n;
  }
  if (!widgetOnly.empty()) {
    if (!headlessOnly.empty()) out << "; ";
    out << "widgets without a control:";
    for (const auto& n : widgetOnly) out << ' ' << n;
  }
  return out.str();
}

NameCheck checkNames(const toolkit::Form& form, const QObject& root) {
  std::set<std::string> qt;
  for (QObject* o : namedObjects(root)) qt.insert(lower(o->objectName().toStdString()));
  std::set<std::string> headless;
  headless.insert(lower(form.name()));
  for (Control* c : form.descendants()) {
    if (headlessOnlyByDesign(*c)) continue;
    headless.insert(lower(c->name()));
  }
  NameCheck r;
  std::set<std::string> headlessOriginal;
  for (Control* c : form.descendants()) {
    if (headlessOnlyByDesign(*c)) continue;
    if (!qt.count(lower(c->name()))) r.headlessOnly.push_back(c->name());
  }
  if (!qt.count(lower(form.name()))) r.headlessOnly.push_back(form.name());
  for (QObject* o : namedObjects(root)) {
    std::string n = o->objectName().toStdString();
    if (!headless.count(lower(n))) r.widgetOnly.push_back(n);
  }
  return r;
}

QColor qtColor(toolkit::Color c) {
  using toolkit::Color;
  switch (c) {
    case Color::Default:
      return {};
    case Color::Window:
      return QColor(255, 255, 255);
    case Color::WindowText:
      return QColor(0, 0, 0);
    case Color::ButtonFace:
      return QColor(236, 236, 236);
    case Color::InfoBackground:
      return QColor(255, 255, 225);
    // As an input's background the highlight is a light tone: the text stays readable.
    case Color::Highlight:
      return QColor(214, 230, 250);
    case Color::HighlightText:
      return QColor(255, 255, 255);
    case Color::GrayText:
      return QColor(128, 128, 128);
    case Color::White:
      return QColor(255, 255, 255);
    case Color::Black:
      return QColor(0, 0, 0);
    case Color::Red:
      return QColor(255, 0, 0);
    case Color::Green:
      return QColor(0, 128, 0);
    case Color::Blue:
      return QColor(0, 0, 255);
    case Color::Yellow:
      return QColor(255, 255, 0);
    case Color::Gray:
      return QColor(128, 128, 128);
    case Color::Silver:
      return QColor(192, 192, 192);
    case Color::Olive:
      return QColor(128, 128, 0);
    case Color::Navy:
      return QColor(0, 0, 128);
    case Color::Maroon:
      return QColor(128, 0, 0);
  }
  return {};
}

QString colourMeaning(toolkit::Color c) {
  using toolkit::Color;
  switch (c) {
    case toolkit::kRequiredFieldColor:
      return QStringLiteral("Amarelo: preenchimento obrigatório.");
    case toolkit::kHighlightColor:
      return QStringLiteral("Azul: opcional.");
    // White is every input's own colour: it tells nothing of its own (an input not in yellow
    // may stay empty).
    case Color::ButtonFace:
      return QStringLiteral("Cinza: fechado, só para consulta.");
    default:
      return {};
  }
}

QString colourLegend() {
  return QStringLiteral(
      "Cores dos campos: amarelo, obrigatório; azul ou branco, pode ficar vazio; cinza, só para "
      "consulta.");
}

std::optional<HeadlessKey> translateKey(const QKeyEvent& e) {
  namespace k = toolkit::keys;
  HeadlessKey out;
  Qt::KeyboardModifiers m = e.modifiers();
  out.shift.shift = m.testFlag(Qt::ShiftModifier);
  out.shift.ctrl = m.testFlag(Qt::ControlModifier);
  out.shift.alt = m.testFlag(Qt::AltModifier);
  int key = e.key();
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return std::nullopt;
    case Qt::Key_Backspace:
      out.key = k::Back;
      return out;
    case Qt::Key_Tab:
      out.key = k::Tab;
      return out;
    case Qt::Key_Backtab:
      out.key = k::Tab;
      out.shift.shift = true;
      return out;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      out.key = k::Return;
      return out;
    case Qt::Key_Escape:
      out.key = k::Escape;
      return out;
    case Qt::Key_PageUp:
      out.key = k::Prior;
      return out;
    case Qt::Key_PageDown:
      out.key = k::Next;
      return out;
    case Qt::Key_End:
      out.key = k::End;
      return out;
    case Qt::Key_Home:
      out.key = k::Home;
      return out;
    case Qt::Key_Left:
      out.key = k::Left;
      return out;
    case Qt::Key_Up:
      out.key = k::Up;
      return out;
    case Qt::Key_Right:
      out.key = k::Right;
      return out;
    case Qt::Key_Down:
      out.key = k::Down;
      return out;
    case Qt::Key_Insert:
      out.key = k::Insert;
      return out;
    case Qt::Key_Delete:
      out.key = k::Delete;
      return out;
    default:
      break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    out.key = static_cast<toolkit::Key>(k::F1 + (key - Qt::Key_F1));
    return out;
  }
  QString text = e.text();
  bool plain = !out.shift.ctrl && !out.shift.alt;
  if (plain && !text.isEmpty() && text.at(0).isPrint()) {
    out.text = text.toStdString();
    out.key = toolkit::keyForChar(text.toUcs4().value(0));
    return out;
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    out.key = static_cast<toolkit::Key>(key);  // Qt's codes of letters and digits are ASCII
    return out;
  }
  if (key == Qt::Key_Space) {
    out.key = k::Space;
    return out;
  }
  if (key > 0 && key < 0x01000000) {
    out.key = k::Oem;
    return out;
  }
  return std::nullopt;
}

Binder::Binder(toolkit::Form& form, QWidget& root, bool strict)
    : QObject(&root), form_(form), root_(&root) {
  NameCheck check = checkNames(form, root);
  if (!check.ok()) {
    std::string what = "form " + form.name() + " and its widgets differ: " + check.describe();
    if (strict) throw std::logic_error(what);
    std::cerr << "pag16000: " << what << "\n";
  }

  std::unordered_map<std::string, QObject*> byName;
  for (QObject* o : namedObjects(root)) byName[lower(o->objectName().toStdString())] = o;
  bindObject(form, root);
  for (Control* c : form.descendants()) {
    if (headlessOnlyByDesign(*c)) continue;
    auto it = byName.find(lower(c->name()));
    if (it != byName.end()) bindObject(*c, *it->second);
  }
  root.installEventFilter(this);
  form_.setChangeListener([this](Control& c, Property p) {
    if (alive_) apply(c, p);
  });
  refreshAll();
}

Binder::~Binder() {
  alive_ = false;
  form_.setChangeListener(nullptr);
}

QObject* Binder::objectFor(const toolkit::Control& c) const {
  auto it = toQt_.find(&c);
  return it == toQt_.end() ? nullptr : it->second;
}

toolkit::Control* Binder::controlFor(const QObject* o) const {
  auto it = toHeadless_.find(o);
  return it == toHeadless_.end() ? nullptr : it->second;
}

toolkit::TabSheet* Binder::sheetOf(QWidget* page) const {
  return dynamic_cast<toolkit::TabSheet*>(controlFor(page));
}

void Binder::bindObject(toolkit::Control& c, QObject& o) {
  toQt_[&c] = &o;
  toHeadless_[&o] = &c;
  if (auto binding = makeBinding(*this, c, o)) bindings_[&c] = std::move(binding);
}

void Binder::pairCommand(toolkit::Control& button, toolkit::MenuItem& item) {
  commandOf_[&button] = &item;
  apply(button, Property::Text);
  apply(button, Property::Hint);
}

void Binder::refreshAll() {
  applyAll(form_);
  for (Control* c : form_.descendants())
    if (toQt_.count(c)) applyAll(*c);
  syncFocus();
}

const std::vector<toolkit::Property>& Binder::allProperties() {
  static const std::vector<Property> all = {
      Property::Enabled, Property::Visible,    Property::Color,      Property::ReadOnly,
      Property::Text,    Property::Hint,       Property::Items,      Property::ItemIndex,
      Property::Checked, Property::ActivePage, Property::TabVisible, Property::Columns,
      Property::Shortcut};
  return all;
}

void Binder::applyAll(toolkit::Control& c) {
  for (Property p : allProperties()) apply(c, p);
}

void Binder::apply(toolkit::Control& c, toolkit::Property p) {
  if (p == Property::Focus) {
    syncFocus();
    return;
  }
  auto it = bindings_.find(&c);
  if (it == bindings_.end()) return;
  SyncGuard guard(syncing_);
  it->second->show(p);
}

void Binder::syncEdit(toolkit::CustomEdit& e) {
  QObject* o = objectFor(e);
  SyncGuard guard(syncing_);
  QString text = QString::fromStdString(e.editText());
  if (auto* edit = qobject_cast<QLineEdit*>(o)) {
    if (edit->text() != text) {
      edit->setText(text);
      // A text longer than the edit shows from its beginning while the edit is not in use,
      // and a name cut short by a read-only companion reads whole in its tip.
      if (!e.focused()) edit->setCursorPosition(0);
      if (e.readOnly() && e.hint().empty()) apply(e, Property::Hint);
    }
    if (e.focused()) {
      if (e.selLength() > 0)
        edit->setSelection(e.selStart(), e.selLength());
      else
        edit->setCursorPosition(e.selStart());
    }
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) {
    if (memo->toPlainText() != text) memo->setPlainText(text);
    if (e.focused()) {
      QTextCursor cur = memo->textCursor();
      cur.setPosition(std::min<int>(e.selStart(), static_cast<int>(text.size())));
      if (e.selLength() > 0)
        cur.setPosition(std::min<int>(e.selStart() + e.selLength(), static_cast<int>(text.size())),
                        QTextCursor::KeepAnchor);
      memo->setTextCursor(cur);
    }
  }
}

void Binder::syncFocus() {
  Control* active = form_.activeControl();
  if (!active || !root_) return;
  auto* w = qobject_cast<QWidget*>(objectFor(*active));
  if (!w) return;
  SyncGuard guard(syncing_);
  if (auto* pc = dynamic_cast<toolkit::PageControl*>(active)) {
    // The page control itself holds the focus: Qt shows it on the tab widget.
    (void)pc;
  }
  // The focus is always drawn (Qt draws it only after a Tab of its own, and every move here is
  // the form's): a drop-down, a tick box, a button or a grid with the focus shows it, so that
  // an arrow key never changes a value the operator did not see was focused.
  if (QWidget* window = root_->window(); !window->testAttribute(Qt::WA_KeyboardFocusChange))
    window->setAttribute(Qt::WA_KeyboardFocusChange);
  if (!w->hasFocus() && w->isVisible() && root_->isActiveWindow())
    w->setFocus(Qt::OtherFocusReason);
  if (auto* e = dynamic_cast<toolkit::CustomEdit*>(active)) {
    if (undoFor_ != e) {
      undoFor_ = e;
      undoText_ = e->editText();
      redoText_.reset();
    }
    syncEdit(*e);
  }
}

void Binder::focusShownPage() {
  // A page change leaves the focus on the page control (a tab click takes it there, and a page
  // hidden under the focus hands it there): the operator's keys would reach no field and Tab
  // would start from the tab strip. The first field of the page shown takes it, unless the
  // screen put the focus somewhere itself.
  for (int depth = 0; depth < 4; ++depth) {
    auto* pc = dynamic_cast<toolkit::PageControl*>(form_.activeControl());
    if (!pc || !pc->activePage() || !pc->showing()) return;
    toolkit::Control* first = form_.firstFocusable(*pc->activePage());
    if (!first || first == pc) return;
    form_.focus(*first);
    if (form_.activeControl() != first) return;
  }
}

toolkit::PageControl* Binder::tabsToSwitch() const {
  // The innermost page control around the focus whose tabs the operator can choose between
  // (the contract's accounts, "Parcelas" and "Ajustes" before the screen's own pages).
  auto selectable = [](const toolkit::PageControl& pc) {
    int n = 0;
    for (int i = 0; i < pc.pageCount(); ++i) {
      const toolkit::TabSheet& s = pc.page(i);
      if (s.enabled() && s.visible() && s.tabVisible()) ++n;
    }
    return n >= 2;
  };
  for (toolkit::Control* c = form_.activeControl(); c; c = c->parent())
    if (auto* pc = dynamic_cast<toolkit::PageControl*>(c); pc && pc->showing() && selectable(*pc))
      return pc;
  for (toolkit::Control* c : form_.descendants())
    if (auto* pc = dynamic_cast<toolkit::PageControl*>(c); pc && pc->showing() && selectable(*pc))
      return pc;
  return nullptr;
}

bool Binder::switchTab(const HeadlessKey& k) {
  namespace keys = toolkit::keys;
  const bool ctrlOnly = k.shift.ctrl && !k.shift.alt;
  int step = 0;
  if (ctrlOnly && k.key == keys::Tab) step = k.shift.shift ? -1 : 1;
  if (ctrlOnly && !k.shift.shift && k.key == keys::Next) step = 1;
  if (ctrlOnly && !k.shift.shift && k.key == keys::Prior) step = -1;
  if (step == 0) return false;
  toolkit::PageControl* pc = tabsToSwitch();
  if (!pc) return true;  // nothing to switch: the key does nothing else either
  const int count = pc->pageCount();
  int at = pc->activePageIndex();
  for (int tries = 0; tries < count; ++tries) {
    at = (at + step + count) % count;
    toolkit::TabSheet& s = pc->page(at);
    if (!s.enabled() || !s.visible() || !s.tabVisible()) continue;
    auto oc = form_.selectPage(s);
    done(oc);
    break;
  }
  return true;
}

std::function<void(const toolkit::Form&)>& Binder::helpHandler() {
  static std::function<void(const toolkit::Form&)> handler;
  return handler;
}

bool Binder::sharedKey(toolkit::Control& c, const HeadlessKey& k) {
  if (switchTab(k)) return true;
  if (k.key == toolkit::keys::F1 && k.shift.none() && helpHandler()) {
    helpHandler()(form_);
    return true;
  }
  if (viewKey) {
    if (auto o = viewKey(c, k)) {
      done(*o);
      return true;
    }
  }
  return false;
}

toolkit::Outcome Binder::escapeCloses(const HeadlessKey& k, toolkit::Outcome o) {
  if (k.key == toolkit::keys::Escape && k.shift.none() && qobject_cast<QDialog*>(root_.data()) &&
      form_.visible() && alive_)
    return form_.close();
  return o;
}

void Binder::done(toolkit::Outcome o) {
  if (!alive_) return;
  focusShownPage();
  syncFocus();
  if (auto* e = dynamic_cast<toolkit::CustomEdit*>(form_.activeControl())) syncEdit(*e);
  if (afterAction) afterAction(o);
  showColourLegendOnce();
}

void Binder::showColourLegendOnce() {
  // Once for the program, and once for good where the operator's settings are kept.
  static bool shown = false;
  const QString key = QStringLiteral("ajuda/legendaCores");
  auto settings = layout::settings();
  if (shown || (settings && settings->value(key).toBool()) || !root_) return;
  auto* main = qobject_cast<QMainWindow*>(root_->window());
  if (!main) return;  // a dialog has no status bar to show it in
  const bool inSight = std::any_of(toQt_.begin(), toQt_.end(), [](const auto& bound) {
    auto* w = qobject_cast<QWidget*>(bound.second);
    const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
    return input && w->isVisible() && !colourMeaning(bound.first->color()).isEmpty();
  });
  if (!inSight) return;
  shown = true;
  if (settings) settings->setValue(key, true);
  main->statusBar()->showMessage(colourLegend(), 30000);
}

bool Binder::handleKey(toolkit::Control& c, QKeyEvent& e) {
  auto hk = translateKey(e);
  if (!hk) return false;
  if (sharedKey(c, *hk)) return true;
  // F4 opens the field's "..." lookup, as its button does.
  if (hk->key == toolkit::keys::F4 && hk->shift.none()) {
    if (toolkit::Control* lookup = lookupOf(c); lookup && lookup->enabled()) {
      auto* edit = dynamic_cast<toolkit::CustomEdit*>(&c);
      const std::string before = edit ? edit->text() : std::string();
      toolkit::Outcome o = form_.click(*lookup);
      // A pick goes on to the next field, as typing the code and Tab would (unless the screen
      // put the focus somewhere itself).
      if (o == toolkit::Outcome::Done && edit && edit->text() != before &&
          form_.activeControl() == &c)
        o = form_.pressKey(c, toolkit::keys::Tab, {});
      done(o);
      return true;
    }
  }
  // Enter goes on to the next field as Tab does, in a one-line field, a list or a tick box (a
  // multi-line field takes it as a new line).
  const bool oneLine =
      qobject_cast<QLineEdit*>(objectFor(c)) || qobject_cast<QComboBox*>(objectFor(c)) ||
      qobject_cast<QCheckBox*>(objectFor(c)) || qobject_cast<QRadioButton*>(objectFor(c)) ||
      dynamic_cast<toolkit::RadioGroup*>(&c);
  if (hk->key == toolkit::keys::Return && hk->shift.none() && oneLine) {
    hk->key = toolkit::keys::Tab;
    hk->text.clear();
  }
  if (auto* edit = dynamic_cast<toolkit::CustomEdit*>(&c)) {
    // The clipboard: copying reads what the edit shows; pasting types the text into the
    // headless edit, so its mask, case and length rules apply to every character.
    QObject* o = objectFor(c);
    QString selected;
    if (auto* le = qobject_cast<QLineEdit*>(o)) selected = le->selectedText();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(o)) selected = pe->textCursor().selectedText();
    if ((e.matches(QKeySequence::Copy) || e.matches(QKeySequence::Cut)) && !selected.isEmpty())
      QGuiApplication::clipboard()->setText(selected);
    if (e.matches(QKeySequence::Cut)) {
      if (!edit->readOnly() && !selected.isEmpty())
        done(form_.pressKey(c, toolkit::keys::Delete, {}));
      return true;
    }
    if (e.matches(QKeySequence::Copy)) return true;
    // A text field's own keys come before any command's shortcut.
    if (e.matches(QKeySequence::SelectAll)) {
      edit->selectAll();
      syncEdit(*edit);
      return true;
    }
    const bool redo = e.matches(QKeySequence::Redo) ||
                      (e.key() == Qt::Key_Y && e.modifiers() == Qt::ControlModifier);
    if (e.matches(QKeySequence::Undo) || redo) {
      // One step: back to the text the field had when the focus came, and forward again.
      if (undoFor_ == edit && !edit->readOnly()) {
        std::string now = edit->editText();
        if (e.matches(QKeySequence::Undo) && now != undoText_) {
          redoText_ = now;
          done(form_.paste(*edit, undoText_));
        } else if (redo && redoText_) {
          std::string again = *redoText_;
          redoText_.reset();
          done(form_.paste(*edit, again));
        }
      }
      return true;
    }
    if (e.matches(QKeySequence::Paste)) {
      QString text = QGuiApplication::clipboard()->text();
      if (!qobject_cast<QPlainTextEdit*>(o)) text = text.section('\n', 0, 0).remove('\r');
      if (!text.isEmpty()) done(form_.type(c, text.toStdString()));
      return true;
    }
  }
  toolkit::Outcome o;
  if (!hk->text.empty() && dynamic_cast<toolkit::CustomEdit*>(&c))
    o = form_.type(c, hk->text);
  else
    o = form_.pressKey(c, hk->key, hk->shift);
  // Escape closes a dialog, as it closes any dialog, once the control had the key (the form
  // may refuse the close).
  done(escapeCloses(*hk, o));
  return true;
}

toolkit::Outcome Binder::postRow(toolkit::DBGrid& grid) {
  toolkit::RecordSet* set = grid.dataSet();
  if (!set) return toolkit::Outcome::Ignored;
  const bool pending = set->state() == toolkit::DataSetState::Edit ||
                       (set->state() == toolkit::DataSetState::Insert && set->modified());
  if (!pending) return toolkit::Outcome::Ignored;
  // Through the form, so that the row checks' refusals are shown and end the action as any
  // other refusal does; the row then stays in edit with what was typed.
  return form_.run([set] { set->post(); });
}

void Binder::openCell(toolkit::DBGrid& grid) {
  // A double-click on a cell that can be written opens its editor with the cell's text, to be
  // corrected rather than typed again; typed in, so that the grid's key rules see it.
  if (grid.editorMode() || !grid.canEditCell()) return;
  toolkit::Field* f = grid.selectedField();
  if (!f) return;
  std::string text = f->text();
  if (text.empty()) return;
  done(form_.type(grid, text));
  apply(grid, Property::Rows);
}

bool Binder::pressEditButton(toolkit::Control& c, QTableView& table, QEvent* event) {
  auto* grid = dynamic_cast<toolkit::DBGrid*>(&c);
  auto it = grid ? models_.find(grid) : models_.end();
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint at = me->position().toPoint();
  const QModelIndex cell = table.indexAt(at);
  if (it == models_.end() || me->button() != Qt::LeftButton || !cell.isValid() ||
      !cell.data(kButtonRole).toBool() || !ellipsisRect(table.visualRect(cell)).contains(at))
    return false;
  // The column's "..." button runs the grid's own handler (a pick list) on the cell it sits in.
  const int col = it->second->gridColumn(cell.column());
  toolkit::Outcome o = toolkit::Outcome::Done;
  if (col != grid->selectedIndex()) o = form_.selectCell(*grid, cell.row(), col);
  done(o == toolkit::Outcome::Done ? form_.clickEditButton(*grid) : o);
  apply(*grid, Property::Rows);
  return true;
}

bool Binder::handleGridKey(toolkit::DBGrid& grid, QKeyEvent& e) {
  auto hk = translateKey(e);
  if (!hk) return false;
  if (sharedKey(grid, *hk)) return true;
  // F2 opens the cell for editing with its text, the caret at its end (typing replaces it).
  if (hk->key == toolkit::keys::F2 && hk->shift.none() && !grid.editorMode()) {
    openCell(grid);
    return true;
  }
  auto it = models_.find(&grid);
  GridModel* model = it == models_.end() ? nullptr : it->second;
  if (e.matches(QKeySequence::Copy)) {
    if (model) {
      auto* table = qobject_cast<QTableView*>(objectFor(grid));
      if (table && table->currentIndex().isValid())
        QGuiApplication::clipboard()->setText(table->currentIndex().data().toString());
    }
    return true;
  }
  // F4 opens the current cell's "..." pick list, as the button drawn in the cell does.
  if (hk->key == toolkit::keys::F4 && hk->shift.none()) {
    auto* table = qobject_cast<QTableView*>(objectFor(grid));
    if (table && table->currentIndex().data(kButtonRole).toBool()) {
      done(form_.clickEditButton(grid));
      apply(grid, Property::Rows);
    }
    return true;
  }
  toolkit::Outcome o;
  if (e.matches(QKeySequence::Paste)) {
    // Typed into the cell editor, so that the grid's key rules see every character.
    QString text = QGuiApplication::clipboard()->text().section('\n', 0, 0).remove('\r');
    if (text.isEmpty()) return true;
    o = form_.type(grid, text.toStdString());
  } else if (!hk->text.empty() && !hk->shift.ctrl && !hk->shift.alt) {
    // A character goes into the headless cell editor (opened by the first one), so that
    // nothing typed is lost however fast it comes.
    o = form_.type(grid, hk->text);
  } else {
    // Escape with no cell editor open and no row in edit has nothing to take back in the grid:
    // it closes a dialog, as it does from any other control.
    toolkit::RecordSet* rows = grid.dataSet();
    const bool idle =
        !grid.editorMode() && !(rows && (rows->state() == toolkit::DataSetState::Edit ||
                                         rows->state() == toolkit::DataSetState::Insert));
    o = form_.pressKey(grid, hk->key, hk->shift);
    if (idle) o = escapeCloses(*hk, o);
    // Enter stores the cell and posts its row, as leaving the row does; a refused store keeps
    // the cell in edit and posts nothing.
    if (hk->key == toolkit::keys::Return && hk->shift.none() && o == toolkit::Outcome::Done &&
        !grid.editorMode()) {
      if (toolkit::Outcome posted = postRow(grid); posted != toolkit::Outcome::Ignored) o = posted;
    }
  }
  done(o);
  apply(grid, Property::Rows);
  return true;
}

bool Binder::eventFilter(QObject* watched, QEvent* event) {
  if (!alive_) return false;
  const QEvent::Type type = event->type();
  if (callWaiting()) {
    // A server call is under way: nothing the operator does may start another action.
    switch (type) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::FocusIn:
      case QEvent::ShortcutOverride:
        return true;
      default:
        return false;
    }
  }

  // Tab clicks: the headless form decides whether the page may change.
  if (auto it = tabBars_.find(watched); it != tabBars_.end()) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      auto* bar = static_cast<QTabBar*>(watched);
      auto* me = static_cast<QMouseEvent*>(event);
      int index = bar->tabAt(me->position().toPoint());
      auto* pc = dynamic_cast<toolkit::PageControl*>(it->second);
      if (index >= 0 && pc && me->button() == Qt::LeftButton) {
        auto* tabs = qobject_cast<QTabWidget*>(objectFor(*pc));
        if (tabs && index != tabs->currentIndex()) {
          if (toolkit::TabSheet* sheet = sheetOf(tabs->widget(index))) {
            if (sheet->enabled()) done(form_.selectPage(*sheet));
          }
          apply(*pc, Property::ActivePage);
        }
      }
      return true;
    }
    if (type == QEvent::Wheel || type == QEvent::KeyPress) return true;
    return false;
  }

  QObject* target = watched;
  auto* table = qobject_cast<QTableView*>(watched);
  if (!table && watched->parent()) {
    if (auto* t = qobject_cast<QTableView*>(watched->parent()); t && t->viewport() == watched) {
      table = t;
      target = t;
    }
  }
  // Radio group items stand for their group.
  if (watched->property("pagItem").isValid() && watched->parent()) {
    QObject* group = watched->parent();
    if (auto* rg = dynamic_cast<toolkit::RadioGroup*>(controlFor(group))) {
      if (type == QEvent::MouseButtonRelease) {
        done(form_.chooseItem(*rg, watched->property("pagItem").toInt()));
        apply(*rg, Property::ItemIndex);
        return true;
      }
      if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) return true;
      if (type == QEvent::KeyPress) return handleKey(*rg, *static_cast<QKeyEvent*>(event));
      return false;
    }
  }

  // A window that becomes active puts the Qt focus where the headless form has it (the screen
  // opened before its window was shown chose its first field then).
  if (watched == root_ && type == QEvent::WindowActivate) {
    // A form shown with the focus nowhere (a dialog that chose no field) starts on its first
    // field in its own tab order, not on whichever widget Qt would pick.
    if (!form_.activeControl() && form_.visible())
      if (toolkit::Control* first = form_.firstFocusable(form_)) done(form_.focus(*first));
    syncFocus();
    return false;
  }

  Control* c = controlFor(target);
  if (!c) {
    // Keys on the form itself (no bound widget holds the focus): to the active control.
    if (watched == root_ && type == QEvent::KeyPress) {
      auto hk = translateKey(*static_cast<QKeyEvent*>(event));
      if (!hk) return false;
      if (sharedKey(form_, *hk)) return true;
      done(escapeCloses(*hk, form_.pressKey(hk->key, hk->shift)));
      return true;
    }
    return false;
  }
  if (c == &form_) {
    if (type == QEvent::KeyPress) {
      auto hk = translateKey(*static_cast<QKeyEvent*>(event));
      if (!hk) return false;
      if (sharedKey(form_, *hk)) return true;
      done(escapeCloses(*hk, form_.pressKey(hk->key, hk->shift)));
      return true;
    }
    return false;
  }

  switch (type) {
    case QEvent::ShortcutOverride: {
      // Every key goes to the headless control, shortcuts included (the form runs them),
      // except Alt with a menu's underlined letter, which opens that menu.
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->modifiers() == Qt::AltModifier && root_ && menuMnemonic(root_->window(), ke->key()))
        return false;
      // Ctrl+Tab and Ctrl+Shift+Tab switch the tabs here: the key press itself may never come,
      // taken on the way by the main window's area of child windows, which cycles its windows
      // with it.
      switchedOnOverride_ = false;
      if (auto hk = translateKey(*ke); hk && hk->key == toolkit::keys::Tab && hk->shift.ctrl)
        switchedOnOverride_ = switchTab(*hk);
      event->accept();
      return true;
    }
    case QEvent::FocusIn: {
      if (syncing_) return false;
      auto* fe = static_cast<QFocusEvent*>(event);
      if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason)
        return false;
      // Tab never reaches Qt (the form moves the focus), so a Tab move is Qt's own: a widget
      // with the focus hidden (a child window restored or maximised) hands it to the next one.
      // That is no move of the operator's: the form's focus stays, and Qt's goes back to it.
      if (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason) {
        QTimer::singleShot(0, this, [this] {
          if (alive_) syncFocus();
        });
        return false;
      }
      if (form_.activeControl() != c) {
        focusTried_ = c;
        done(form_.focus(*c));
      }
      return false;
    }
    case QEvent::KeyPress: {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (switchedOnOverride_ && (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab)) {
        switchedOnOverride_ = false;
        return true;
      }
      if (table) {
        if (auto* grid = dynamic_cast<toolkit::DBGrid*>(c)) return handleGridKey(*grid, *ke);
        return false;
      }
      if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched) ||
          qobject_cast<QCheckBox*>(watched) || qobject_cast<QRadioButton*>(watched) ||
          qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractButton*>(watched))
        return handleKey(*c, *ke);
      return handleKey(*c, *ke);
    }
    case QEvent::KeyRelease:
      return !table;
    case QEvent::InputMethod:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const bool tick = qobject_cast<QCheckBox*>(watched) || qobject_cast<QRadioButton*>(watched);
      const bool edit = qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched);
      if (tick || edit || table) {
        // The press moves the focus first (Qt usually did, through FocusIn; a window not yet
        // active did not). When the form refused it, the press goes no further.
        auto* bound = qobject_cast<QWidget*>(objectFor(*c));
        const bool takesFocus = !bound || bound->focusPolicy() != Qt::NoFocus;
        if (takesFocus && form_.activeControl() != c && focusTried_ != c && c->canFocus())
          done(form_.focus(*c));
        focusTried_ = nullptr;
        if (tick) return true;
        if (form_.activeControl() != c) return true;
      }
      if (table && type == QEvent::MouseButtonPress && pressEditButton(*c, *table, event))
        return true;
      if (table && type == QEvent::MouseButtonDblClick) {
        auto* grid = dynamic_cast<toolkit::DBGrid*>(c);
        auto* me = static_cast<QMouseEvent*>(event);
        QModelIndex at = table->indexAt(me->position().toPoint());
        auto it = grid ? models_.find(grid) : models_.end();
        if (grid && it != models_.end() && at.isValid() && me->button() == Qt::LeftButton &&
            at.row() == grid->row() &&
            it->second->gridColumn(at.column()) == grid->selectedIndex()) {
          // The screen's own double-click when it has one (the list opens its record), the
          // cell editor otherwise.
          if (grid->OnDblClick)
            done(form_.run([grid] { grid->OnDblClick(*grid); }));
          else
            openCell(*grid);
        }
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (qobject_cast<QCheckBox*>(watched) || qobject_cast<QRadioButton*>(watched)) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) &&
            (w->focusPolicy() == Qt::NoFocus || form_.activeControl() == c || !c->canFocus())) {
          done(form_.click(*c));
          apply(*c, Property::Checked);
        }
        return true;
      }
      return false;
    case QEvent::Drop:
    case QEvent::DragEnter:
      return true;
    default:
      return false;
  }
}

}  // namespace desktop
