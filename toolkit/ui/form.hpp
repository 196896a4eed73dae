#pragma once
// Form: the root of a tree of controls, its focus, and the entry points through which a view
// or a test drives it.
//
// Focus. The form has one active control. Moving the focus runs, in this order, the exit of
// the control left and of every container left (innermost first), then the enter of every
// container entered (outermost first) and of the control. Containers shared by both ends are
// neither left nor entered. A handler refuses the move by throwing (Abort, an error) or by
// moving the focus elsewhere: the rest of the move does not run and the focus stays where the
// handler put it (on the control being left, when it threw without moving it). Focusing a
// control on a page that is not shown shows the page first.
//
// Entry points. Each of type, paste, pressKey, focus, click, chooseMenu, pressShortcut,
// selectPage, chooseItem, selectCell, editCell, clickEditButton, activate and run is what an
// event loop does with one operator action: it runs the handlers and catches what they throw,
// exactly once. Abort ends the action silently (Outcome::Aborted); any other exception is
// handed to the error sink (Outcome::Failed) after the record sets that the toolkit itself put
// into edit during that action are cancelled, so that a failure never leaves such a record
// half-changed. An edit the screen's own code started stays as it is (the screen decides).
// Entry points called from inside a handler do not catch: the outer one does.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/ui/control.hpp"

namespace toolkit {

class RecordSet;
class TabSheet;
class MenuItem;
class DBGrid;
class CustomEdit;

enum class CloseAction : std::uint8_t { None, Hide, Free, Minimize };

class Form : public Control {
 public:
  explicit Form(std::string name);
  ~Form() override;
  std::string_view className() const override { return "Form"; }

  // --- focus -----------------------------------------------------------------------------
  Control* activeControl() const { return active_; }
  // While a focus move runs: the control it goes to; nullptr otherwise.
  Control* focusTarget() const { return target_; }
  // Moves the focus (see above). False when the target cannot take it; exceptions of the
  // handlers pass on (inside an entry point, that one catches them).
  bool focusControl(Control& target);
  // The next (or previous) tab stop after `from` (the active control when nullptr), as the
  // Tab key does; false when there is none.
  bool selectNext(Control* from = nullptr, bool forward = true);
  // The first control that takes the focus inside `container`, in tab order (tab stops first).
  Control* firstFocusable(const Control& container) const;

  // --- entry points ----------------------------------------------------------------------
  // Types `text` into the control key by key: the focus goes there first; every character
  // runs OnKeyDown, OnKeyPress and the edit's own handling (mask, case, length).
  Outcome type(Control& control, std::string_view text);
  // Replaces the whole text as one operator change (a paste over everything).
  Outcome paste(CustomEdit& edit, std::string_view text);
  // A key on the control (the focus goes there first): menu shortcuts first, then the form's
  // key preview, then OnKeyDown and the control's own handling; backspace, return and escape
  // also come as characters to OnKeyPress.
  Outcome pressKey(Control& control, Key key, ShiftState shift = {});
  // A key on the active control (or the form when none has the focus).
  Outcome pressKey(Key key, ShiftState shift = {});
  Outcome focus(Control& control);
  // A mouse click: buttons, tick boxes and radio buttons take the focus first (a refusal there
  // cancels the click); tool buttons and labels do not.
  Outcome click(Control& control);
  Outcome chooseMenu(MenuItem& item);
  // Finds the enabled item of the form's main menus with that shortcut ("Ctrl+L") and chooses
  // it; Ignored when there is none.
  Outcome pressShortcut(std::string_view shortcut);
  // The operator clicks a tab: the focus goes to the page control (the control left runs its
  // exit events), then OnChanging (which may refuse), then the change and OnChange.
  Outcome selectPage(TabSheet& sheet);
  // A drop-down list or radio group item.
  Outcome chooseItem(Control& control, int index);
  // A grid cell: the focus goes to the grid, the set moves to the row (posting a pending
  // edit), the column changes with OnColExit and OnColEnter.
  Outcome selectCell(DBGrid& grid, int row, int column);
  // selectCell, then the text typed into the cell and stored into its field. Ignored (nothing
  // written) when the cell cannot be written.
  Outcome editCell(DBGrid& grid, int row, int column, std::string_view text);
  // The ellipsis button of the grid's selected column.
  Outcome clickEditButton(DBGrid& grid);
  // The form becomes the active window: OnActivate.
  Outcome activate();
  // The form is shown: visible, then OnShow.
  Outcome show();
  // Asks OnCloseQuery, then OnClose with Hide as the default action; hidden unless the
  // action is None. Returns Ignored when refused.
  Outcome close();
  // Any other operator action, run and caught as the ones above.
  Outcome run(const std::function<void()>& action);

  bool keyPreview() const { return keyPreview_; }
  void setKeyPreview(bool on) { keyPreview_ = on; }
  int modalResult() const { return modalResult_; }
  void setModalResult(int r) { modalResult_ = r; }

  Event<Form&> OnShow;
  Event<Form&> OnActivate;
  Event<Form&, bool&> OnCloseQuery;
  Event<Form&, CloseAction&> OnClose;

  // --- services --------------------------------------------------------------------------
  // Where failures of the entry points go; the framework plugs its error dialog in. The
  // default keeps their messages in reportedErrors().
  using ErrorSink = std::function<void(std::exception_ptr)>;
  void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
  // A sink that throws the failure on out of the entry point, for tests that want to see it.
  static ErrorSink rethrowingSink();
  const std::vector<std::string>& reportedErrors() const { return reported_; }
  void clearReportedErrors() { reported_.clear(); }
  // The question a grid asks before it deletes a record; the default answers yes.
  using ConfirmSink = std::function<bool(std::string_view question)>;
  void setConfirmSink(ConfirmSink sink) { confirmSink_ = std::move(sink); }
  bool confirm(std::string_view question) const;
  // The view's mirror: told after a property of a control (or the focus) changed.
  using ChangeListener = std::function<void(Control&, Property)>;
  void setChangeListener(ChangeListener l) { listener_ = std::move(l); }
  void notifyChange(Control& c, Property p) const {
    if (listener_) listener_(c, p);
  }
  // A data-aware control put `set` into edit or insert during the running entry point.
  void noteToolkitEdit(RecordSet& set);
  // Inside an entry point (handlers are running).
  bool inEntryPoint() const { return entryDepth_ > 0; }

 private:
  friend class PageControl;
  template <class F>
  Outcome entry(F&& body);
  bool moveFocus(Control* target);
  void doKeyWithChar(Control& control, Key key, ShiftState shift, std::optional<KeyChar> ch);
  void typeChar(Control& control, KeyChar c);
  void showPagesOf(const Control& c);
  // A page of `pc` is being hidden while the focus is on it.
  void pageHiding(PageControl& pc);
  std::vector<Control*> tabOrderList() const;

  Control* active_ = nullptr;
  Control* target_ = nullptr;
  // Focus move bookkeeping: where the moving focus stands, the control whose exit is running,
  // and a counter that tells a move that a handler moved the focus elsewhere.
  Control* pos_ = nullptr;
  Control* origin_ = nullptr;
  Control* leaving_ = nullptr;
  unsigned moveSerial_ = 0;
  int moveDepth_ = 0;

  int entryDepth_ = 0;
  std::vector<RecordSet*> toolkitEdits_;
  ErrorSink errorSink_;
  ConfirmSink confirmSink_;
  ChangeListener listener_;
  std::vector<std::string> reported_;
  bool keyPreview_ = false;
  int modalResult_ = 0;
};

}  // namespace toolkit
