/*
 * Carries out operator actions on a tree of controls: it moves the focus, delivers keys, clicks
 * and grid edits, and turns what the handlers throw into an Outcome. Actions run through entry,
 * where only the outermost call catches, so a handler may start further actions. Those aimed at a
 * control first bring the focus to it and stop with Ignored when a handler keeps it elsewhere.
 * Focus changes go through moveFocus, which runs the exit and enter steps and may be re-entered by
 * the handlers it calls; the nested moves share the position, origin, target and serial fields.
 */
#include "toolkit/ui/form.hpp"

#include <algorithm>
#include <utility>

#include "toolkit/core/abort.hpp"
#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/controls.hpp"
#include "toolkit/ui/db_grid.hpp"
#include "toolkit/ui/edits.hpp"
#include "toolkit/ui/menu.hpp"
#include "toolkit/ui/utf8.hpp"

namespace toolkit {

namespace {

std::string messageOf(const std::exception_ptr& e) {
  // An exception_ptr shows what it holds only when thrown again, so the catch clauses below do the
  // sorting.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "erro desconhecido";
  }
}

// Children in the Tab key's order.
std::vector<Control*> ordered(const Control& c) {
  std::vector<Control*> out;
  for (const auto& child : c.children()) out.push_back(child.get());
  // Stable, so children with equal tab orders keep the order in which the parent holds them.
  std::stable_sort(out.begin(), out.end(), [](const Control* a, const Control* b) {
    return a->tabOrder() < b->tabOrder();
  });
  return out;
}

// Walks depth first, a control before its children. A hidden or disabled child, a menu or an
// inactive page drops out with everything below it, while a container that takes no focus itself
// is still searched.
void collectTabStops(const Control& c, bool tabStopsOnly, std::vector<Control*>& out) {
  for (Control* child : ordered(c)) {
    if (!child->visible() || !child->enabled()) continue;
    if (dynamic_cast<const Menu*>(child)) continue;
    if (auto* sheet = dynamic_cast<TabSheet*>(child); sheet && !sheet->isActive()) continue;
    if (child->focusable() && (child->tabStop() || !tabStopsOnly)) out.push_back(child);
    collectTabStops(*child, tabStopsOnly, out);
  }
}

// The character a key press produces: key 'A' (65) gives 'a' (97), or 'A' with Shift, while digits
// ignore Shift. No value, as for Tab or F2, makes doKeyWithChar end before OnKeyPress.
std::optional<KeyChar> charForKey(Key key, ShiftState shift) {
  if (shift.ctrl || shift.alt) return std::nullopt;
  switch (key) {
    case keys::Back:
    case keys::Return:
    case keys::Escape:
    case keys::Space:
      return static_cast<KeyChar>(key);
    default:
      break;
  }
  if (key >= 'A' && key <= 'Z') return static_cast<KeyChar>(shift.shift ? key : key + 32);
  if (key >= '0' && key <= '9') return static_cast<KeyChar>(key);
  return std::nullopt;
}

}  // namespace

Form::Form(std::string name) : Control(std::move(name)) {
  setColor(Color::ButtonFace);
}

Form::~Form() = default;

// --- entry points ----------------------------------------------------------------------------

template <class F>
Outcome Form::entry(F&& body) {
  // A nested call runs bare: its exceptions must reach the outermost call, which cancels the edits
  // and reports once.
  if (entryDepth_ > 0) return body();
  ++entryDepth_;
  toolkitEdits_.clear();
  // Restores the depth on every way out, even when the error sink throws. It runs after the catch
  // clauses, so the sink still counts as inside the entry point.
  struct Leave {
    Form& f;
    ~Leave() {
      --f.entryDepth_;
      f.toolkitEdits_.clear();
    }
  } leave{*this};
  try {
    return body();
  } catch (const AbortException&) {
    // An abort cancels no edits: the record sets stay in the state the handlers left them in.
    return Outcome::Aborted;
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    // The toolkit's own edits go back; the screen's stay for the screen to decide.
    for (auto it = toolkitEdits_.rbegin(); it != toolkitEdits_.rend(); ++it) {
      // Latest edit first. A set posted or cancelled in the meantime is in neither state and is
      // passed over.
      RecordSet* set = *it;
      if (set->state() == DataSetState::Edit || set->state() == DataSetState::Insert) {
        try {
          set->cancel();
        } catch (...) {
          // The failure being reported matters more; the set stays as it is.
        }
      }
    }
    if (errorSink_) {
      errorSink_(error);
    } else {
      reported_.push_back(messageOf(error));
    }
    return Outcome::Failed;
  }
}

Form::ErrorSink Form::rethrowingSink() {
  return [](std::exception_ptr e) { std::rethrow_exception(std::move(e)); };
}

bool Form::confirm(std::string_view question) const {
  return confirmSink_ ? confirmSink_(question) : true;
}

// Outside an entry point nothing would cancel the set, so it is not recorded. A set is kept once,
// at the place of its first edit.
void Form::noteToolkitEdit(RecordSet& set) {
  if (entryDepth_ == 0) return;
  if (std::find(toolkitEdits_.begin(), toolkitEdits_.end(), &set) == toolkitEdits_.end()) {
    toolkitEdits_.push_back(&set);
  }
}

Outcome Form::run(const std::function<void()>& action) {
  return entry([&] {
    action();
    return Outcome::Done;
  });
}

Outcome Form::focus(Control& control) {
  return entry([&] {
    Control* t = control.focusable() ? &control : firstFocusable(control);
    if (!t || !t->canFocus()) return Outcome::Ignored;
    // The result is dropped: Done means that the move was tried, even if a handler sent the focus
    // elsewhere.
    focusControl(*t);
    return Outcome::Done;
  });
}

namespace {

// The focus is (or now gets to be) on the control, as an operator clicking into it does.
bool reach(Form& form, Control& c) {
  if (form.activeControl() == &c) return true;
  if (!c.canFocus()) return false;
  form.focusControl(c);
  // Asked of the form itself, since a handler of the move may have sent the focus to another
  // control.
  return form.activeControl() == &c;
}

}  // namespace

Outcome Form::type(Control& control, std::string_view text) {
  return entry([&] {
    if (!reach(*this, control)) return Outcome::Ignored;
    for (KeyChar c : utf8::decode(text)) {
      // Keys go where the focus is; a handler may have moved it.
      Control* target = active_ ? active_ : this;
      typeChar(*target, c);
    }
    return Outcome::Done;
  });
}

// Rebuilds the key press behind a character: 'A' becomes key 65 with Shift, 'a' the same key
// without it. A tab inside the text gets key 0 from keyForChar, so it arrives as a character only
// and does not take the Tab branch of doKeyWithChar.
void Form::typeChar(Control& control, KeyChar c) {
  Key key = keyForChar(c);
  ShiftState shift;
  shift.shift = utf8::toLower(c) != c;
  if (key == 0) {
    // A control character with no key of its own: only the character comes.
    KeyChar ch = c;
    if (keyPreview_ && &control != this) OnKeyPress(*this, ch);
    if (ch == 0) return;
    control.OnKeyPress(control, ch);
    if (ch == 0) return;
    control.keyPressDefault(ch);
    return;
  }
  doKeyWithChar(control, key, shift, c);
}

// Each stage sees the key as the one before left it, and 0 ends the run. The character travels
// separately, so a handler that replaces the key does not change the character that follows.
void Form::doKeyWithChar(Control& control, Key key, ShiftState shift, std::optional<KeyChar> ch) {
  // Plain characters skip the shortcut search, so typing cannot set off a menu item. Backspace,
  // Return, Escape and Space without Ctrl or Alt count as plain too; F2, Tab and Ctrl+L are
  // searched.
  const bool plainChar = ch && !shift.ctrl && !shift.alt;
  if (!plainChar) {
    for (Control* c : descendants()) {
      auto* item = dynamic_cast<MenuItem*>(c);
      if (!item || !item->shortcutKey()) continue;
      if (item->shortcutKey()->key == key && item->shortcutKey()->shift == shift) {
        bool inMain = false;
        for (Control* p = item->parent(); p; p = p->parent()) {
          if (dynamic_cast<MainMenu*>(p)) inMain = true;
        }
        // An item that cannot be chosen, or that sits in a pop-up menu, does not use up the key:
        // the search goes on, and the control gets the key if nothing else matches.
        if (inMain && item->canChoose()) {
          item->OnClick(*item);
          return;
        }
      }
    }
  }
  // With the form itself as the target the preview is skipped, or its OnKeyDown would run twice
  // for one key.
  if (keyPreview_ && &control != this) {
    OnKeyDown(*this, key, shift);
    if (key == 0) return;
  }
  control.OnKeyDown(control, key, shift);
  if (key == 0) return;
  control.keyDownDefault(key, shift);
  if (key == keys::Tab && !shift.ctrl && !shift.alt) {
    // Not taken by the control: the focus goes to the next tab stop.
    selectNext(&control, !shift.shift);
    return;
  }
  if (key == 0 || !ch) return;
  KeyChar c = *ch;
  if (keyPreview_ && &control != this) {
    OnKeyPress(*this, c);
    if (c == 0) return;
  }
  control.OnKeyPress(control, c);
  if (c == 0) return;
  control.keyPressDefault(c);
}

Outcome Form::pressKey(Control& control, Key key, ShiftState shift) {
  return entry([&] {
    if (&control != this && !reach(*this, control)) return Outcome::Ignored;
    doKeyWithChar(control, key, shift, charForKey(key, shift));
    return Outcome::Done;
  });
}

Outcome Form::pressKey(Key key, ShiftState shift) {
  return pressKey(active_ ? *active_ : static_cast<Control&>(*this), key, shift);
}

Outcome Form::paste(CustomEdit& edit, std::string_view text) {
  return entry([&] {
    if (!reach(*this, edit)) return Outcome::Ignored;
    edit.pasteText(text);
    return Outcome::Done;
  });
}

Outcome Form::click(Control& control) {
  // Menu items are judged by canChoose, which stops at their menu, instead of by the checks up to
  // the form below.
  if (auto* item = dynamic_cast<MenuItem*>(&control)) return chooseMenu(*item);
  return entry([&] {
    if (control.focusable()) {
      if (!reach(*this, control)) return Outcome::Ignored;
    } else {
      // No focus move vets this control, so the whole parent chain is checked here.
      for (const Control* c = &control; c; c = c->parent()) {
        if (!c->visible() || !c->enabled()) return Outcome::Ignored;
      }
    }
    // The control's own reaction comes before OnClick, and when it returns false OnClick does not
    // run.
    if (!control.clickDefault()) return Outcome::Ignored;
    control.OnClick(control);
    return Outcome::Done;
  });
}

Outcome Form::chooseMenu(MenuItem& item) {
  return entry([&] {
    if (!item.canChoose()) return Outcome::Ignored;
    item.OnClick(item);
    return Outcome::Done;
  });
}

// Sends no key events, unlike pressKey. Items without a shortcut cannot match, because s holds a
// value once the parse has succeeded.
Outcome Form::pressShortcut(std::string_view shortcut) {
  auto s = parseShortcut(shortcut);
  if (!s) return Outcome::Ignored;
  for (Control* c : descendants()) {
    auto* item = dynamic_cast<MenuItem*>(c);
    if (item && item->shortcutKey() == s && item->canChoose()) {
      for (Control* p = item->parent(); p; p = p->parent()) {
        if (dynamic_cast<MainMenu*>(p)) return chooseMenu(*item);
      }
    }
  }
  return Outcome::Ignored;
}

Outcome Form::selectPage(TabSheet& sheet) {
  return entry([&] {
    PageControl& pc = sheet.pageControl();
    if (!sheet.enabled() || !sheet.tabVisible() || !pc.canFocus() || !pc.showing()) {
      return Outcome::Ignored;
    }
    if (pc.activePage() == &sheet) return Outcome::Done;
    // Clicking the tab strip takes the focus to the page control first.
    if (!reach(*this, pc)) return Outcome::Ignored;
    bool allow = true;
    pc.OnChanging(pc, allow);
    // A refusal still counts as Done, and the focus move made above is not taken back.
    if (!allow) return Outcome::Done;
    pc.setActivePage(&sheet);
    pc.OnChange(pc);
    return Outcome::Done;
  });
}

Outcome Form::chooseItem(Control& control, int index) {
  return entry([&] {
    if (auto* cb = dynamic_cast<ComboBox*>(&control)) {
      // Checked before the focus moves, so a bad index runs no handlers. With three items, 0 to 2
      // pass, while -1 and 3 are Ignored.
      if (index < 0 || index >= static_cast<int>(cb->items().size())) return Outcome::Ignored;
      if (!reach(*this, *cb)) return Outcome::Ignored;
      cb->choose(index);
      return Outcome::Done;
    }
    if (auto* rg = dynamic_cast<RadioGroup*>(&control)) {
      if (index < 0 || index >= static_cast<int>(rg->items().size())) return Outcome::Ignored;
      if (!reach(*this, *rg)) return Outcome::Ignored;
      rg->setItemIndex(index);
      rg->OnClick(*rg);
      return Outcome::Done;
    }
    return Outcome::Ignored;
  });
}

// A negative row or column leaves that part of the selection alone. Done does not promise that the
// cell was reached, which is why editCell compares afterwards.
Outcome Form::selectCell(DBGrid& grid, int row, int column) {
  return entry([&] {
    if (!reach(*this, grid)) return Outcome::Ignored;
    if (row >= 0 && row != grid.row()) grid.moveToRow(row);
    if (column >= 0 && column != grid.selectedIndex()) grid.selectColumn(column);
    return Outcome::Done;
  });
}

Outcome Form::editCell(DBGrid& grid, int row, int column, std::string_view text) {
  return entry([&] {
    Outcome o = selectCell(grid, row, column);
    if (o != Outcome::Done) return o;
    // The move may have ended on another cell; writing then would change the wrong field.
    if (grid.row() != row || grid.selectedIndex() != column) return Outcome::Ignored;
    return grid.writeCell(text) ? Outcome::Done : Outcome::Ignored;
  });
}

Outcome Form::clickEditButton(DBGrid& grid) {
  return entry([&] {
    if (!reach(*this, grid)) return Outcome::Ignored;
    Column* col = grid.selectedColumn();
    if (!col || col->buttonStyle() != ButtonStyle::Ellipsis) return Outcome::Ignored;
    grid.OnEditButtonClick(grid);
    return Outcome::Done;
  });
}

Outcome Form::activate() {
  return entry([&] {
    OnActivate(*this);
    return Outcome::Done;
  });
}

Outcome Form::show() {
  return entry([&] {
    setVisible(true);
    OnShow(*this);
    return Outcome::Done;
  });
}

Outcome Form::close() {
  return entry([&] {
    bool canClose = true;
    OnCloseQuery(*this, canClose);
    if (!canClose) return Outcome::Ignored;
    CloseAction action = CloseAction::Hide;
    OnClose(*this, action);
    // Free and Minimize do no more than Hide here, and None still ends as Done.
    if (action != CloseAction::None) setVisible(false);
    return Outcome::Done;
  });
}

// --- focus ---------------------------------------------------------------------------------

Control* Form::firstFocusable(const Control& container) const {
  std::vector<Control*> list;
  collectTabStops(container, true, list);
  for (Control* c : list) {
    if (c->canFocus()) return c;
  }
  // Second pass, for containers where no tab stop can take the focus: controls with their tab stop
  // switched off now count too.
  list.clear();
  collectTabStops(container, false, list);
  for (Control* c : list) {
    if (c->canFocus()) return c;
  }
  return nullptr;
}

std::vector<Control*> Form::tabOrderList() const {
  std::vector<Control*> list;
  collectTabStops(*this, true, list);
  return list;
}

// The stops form a ring: with A, B and C, forward from C gives A and backward from A gives C. A
// `from` outside the list starts at the first stop, or at the last when going backward. When
// `from` is the only stop the result is false.
bool Form::selectNext(Control* from, bool forward) {
  if (!from) from = active_;
  std::vector<Control*> list = tabOrderList();
  std::erase_if(list, [](Control* c) { return !c->canFocus(); });
  if (list.empty()) return false;
  auto it = std::find(list.begin(), list.end(), from);
  Control* next = nullptr;
  if (it == list.end()) {
    next = forward ? list.front() : list.back();
  } else if (forward) {
    next = (it + 1 == list.end()) ? list.front() : *(it + 1);
  } else {
    next = (it == list.begin()) ? list.back() : *(it - 1);
  }
  if (next == from) return false;
  return focusControl(*next);
}

// Shows every inactive page above the control, nested ones included. It sets the page directly, so
// OnChanging and OnChange do not run as they do in selectPage.
void Form::showPagesOf(const Control& c) {
  for (Control* p = c.parent(); p; p = p->parent()) {
    auto* sheet = dynamic_cast<TabSheet*>(p);
    if (!sheet || sheet->isActive()) continue;
    PageControl& pc = sheet->pageControl();
    pc.active_ = sheet;
    pc.changed(Property::ActivePage);
  }
}

void Form::pageHiding(PageControl& pc) {
  if (pc.canFocus()) moveFocus(&pc);
}

bool Form::focusControl(Control& target) {
  Control* t = &target;
  if (!t->focusable()) t = firstFocusable(target);
  if (!t || t->form() != this || !t->canFocus()) return false;
  showPagesOf(*t);
  return moveFocus(t);
}

// Takes a new serial number, and after every handler compares it with the shared one. A difference
// means that the handler started a later move, which now decides where the focus ends, so this one
// returns false at once. Until a move finishes, active_ keeps its old value and pos_ tells how far
// the focus has come.
bool Form::moveFocus(Control* t) {
  const unsigned my = ++moveSerial_;
  if (moveDepth_ == 0) {
    // Only the outermost move sets the origin, so a throw in a nested move can still go back to
    // where it all began.
    pos_ = active_;
    origin_ = active_;
    if (t == active_) return true;
  } else if (t == pos_) {
    // A handler of the running move keeps the focus where it stands: that move stops there.
    active_ = pos_;
    return true;
  }
  Control* const old = pos_;  // where this move leaves from
  Control* const savedTarget = target_;
  ++moveDepth_;
  target_ = t;
  struct Restore {
    Form& f;
    Control* target;
    ~Restore() {
      --f.moveDepth_;
      f.target_ = target;
    }
  } restore{*this, savedTarget};

  // Finds the nearest container shared by both ends. From A in panel P to B in panel Q on the same
  // form, the form is shared, so the steps are: exit A, exit P, enter Q, enter B.
  Control* common = old;
  while (common && !common->contains(*t)) common = common->parent_;
  if (!common) common = this;

  bool entering = false;
  try {
    for (Control* c = old; c && c != common; c = c->parent_) {
      if (c == leaving_) {
        // Its exit is running right now (this move comes from it): not again.
        pos_ = c->parent_;
        continue;
      }
      Control* const wasLeaving = leaving_;
      leaving_ = c;
      struct Unleave {
        Form& f;
        Control* c;
        ~Unleave() { f.leaving_ = c; }
      } unleave{*this, wasLeaving};
      c->exitDefault();
      if (moveSerial_ != my) return false;
      c->OnExit(*c);
      if (moveSerial_ != my) return false;
      // Moved up only after the exit has finished, so a later nested move starts from the parent
      // and does not exit this control again.
      pos_ = c->parent_;
    }
    entering = true;
    // Collected from the target upwards, then reversed to enter the outermost container first.
    std::vector<Control*> chain;
    for (Control* c = t; c && c != common; c = c->parent_) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    for (Control* c : chain) {
      // Set before the enter steps, so a handler that moves the focus away leaves from this
      // control.
      pos_ = c;
      c->enterDefault();
      if (moveSerial_ != my) return false;
      c->OnEnter(*c);
      if (moveSerial_ != my) return false;
    }
  } catch (...) {
    // With a newer serial, the nested move has already settled the position, and this one must not
    // overwrite it.
    if (moveSerial_ == my) {
      // Refused while leaving: the focus never left where it was before the first move.
      // Refused while entering: it has arrived.
      pos_ = entering ? t : origin_;
      active_ = pos_;
      if (entering) notifyChange(*this, Property::Focus);
    }
    throw;
  }
  pos_ = t;
  active_ = t;
  notifyChange(*this, Property::Focus);
  return true;
}

}  // namespace toolkit
