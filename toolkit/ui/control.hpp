#pragma once
// Controls: named objects in a tree. Every control has a name, a parent and children (a
// container owns its children), the properties the screens' rules read and write, and the
// events of the host's controls as public toolkit::Event members.
//
// Programmatic changes (setText, setEnabled, setChecked, ...) run no click or focus events;
// OnChange of an edit runs on every change of its text, typed or set by the program, as the
// screens' change handlers expect ("while editing" tests in them exist for that reason).
// What the operator does comes in through the entry points of Form, which run the events and
// catch Abort.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolkit/core/event.hpp"
#include "toolkit/ui/types.hpp"

namespace toolkit {

class Form;
class PopupMenu;
class Control;

// A control refused a value (a text that is not a date, an incomplete mask). The message is
// the operator's text; the entry point reports it through the form's error sink.
class ControlError : public std::runtime_error {
 public:
  ControlError(Control* control, const std::string& message)
      : std::runtime_error(message), control_(control) {}
  Control* control() const { return control_; }

 private:
  Control* control_;
};

class Control {
 public:
  explicit Control(std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  // "Edit", "DBGrid", ...: for views and messages.
  virtual std::string_view className() const { return "Control"; }

  // --- tree --------------------------------------------------------------------------------
  Control* parent() const { return parent_; }
  // The form holding the control (the control itself for a form); nullptr outside a form.
  Form* form() const;
  const std::vector<std::unique_ptr<Control>>& children() const { return children_; }
  // Creates a child owned by this control. Names are unique within a form (compared without
  // regard to case, as component names are); a duplicate is a std::logic_error. Tab sheets go
  // only into page controls, menu items only into menus.
  template <class T, class... Args>
  requires std::is_base_of_v<Control, T> T& add(std::string name, Args&&... args) {
    auto child = std::make_unique<T>(std::move(name), std::forward<Args>(args)...);
    T& ref = *child;
    adopt(std::move(child));
    return ref;
  }
  // Every control inside, depth first, parents before their children (this one excluded).
  void forEachDescendant(const std::function<void(Control&)>& f) const;
  std::vector<Control*> descendants() const;
  // This control or one inside it, by name (case-insensitive); nullptr when absent.
  Control* find(std::string_view name) const;
  // find() of the given kind; std::out_of_range when absent or of another kind.
  template <class T>
  T& get(std::string_view name) const {
    auto* c = dynamic_cast<T*>(find(name));
    if (!c) throw std::out_of_range("no control '" + std::string(name) + "' of that kind");
    return *c;
  }
  // c is this control or inside it.
  bool contains(const Control& c) const;

  // --- properties ---------------------------------------------------------------------------
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool visible() const { return visible_; }
  void setVisible(bool on);
  Color color() const { return color_; }
  void setColor(Color c);
  const std::string& hint() const { return hint_; }
  void setHint(std::string h);
  // Why the control is off, in the operator's words ("Nenhum contrato na lista."): a view
  // shows it beside the hint while the control is disabled. Empty when no reason is known.
  const std::string& disabledHint() const { return disabledHint_; }
  void setDisabledHint(std::string why);
  // Enabled, or disabled for the reason given (kept, and shown, only while it is off).
  void enableOr(bool on, std::string whyNot);
  // Position in the Tab key's order among its siblings (ties keep the order of creation).
  int tabOrder() const { return tabOrder_; }
  void setTabOrder(int n);
  bool tabStop() const { return tabStop_; }
  void setTabStop(bool on);
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  // The text of an edit or the caption of a label, button, panel, tab or menu item.
  virtual std::string text() const { return caption_; }
  virtual void setText(std::string_view s);
  std::string caption() const { return text(); }
  void setCaption(std::string_view s) { setText(s); }
  PopupMenu* popupMenu() const { return popupMenu_; }
  void setPopupMenu(PopupMenu* m) { popupMenu_ = m; }

  // --- focus -------------------------------------------------------------------------------
  // The kind of control that takes the focus (edits, grids, buttons, page controls, ...).
  virtual bool focusable() const { return false; }
  // Focusable, visible and enabled, and so are all the controls around it up to the form. A
  // control on a tab sheet that is not shown can take the focus: focusing it shows its page.
  bool canFocus() const;
  // Visible up to the form and on the shown page of every page control around it.
  bool showing() const;
  bool focused() const;
  // Moves the focus here, running the exit and enter events (see Form::focusControl). A
  // container passes the focus to its first control in tab order. False, and nothing done,
  // when the control cannot take the focus; exceptions of the handlers pass on to the caller.
  bool setFocus();

  // --- events ------------------------------------------------------------------------------
  Event<Control&> OnEnter;
  Event<Control&> OnExit;
  Event<Control&> OnClick;
  Event<Control&> OnDblClick;
  // The typed character; set it to 0 to swallow it.
  Event<Control&, KeyChar&> OnKeyPress;
  // The key and the shift state (by reference, as the host passes them); set the key to 0 to
  // swallow it.
  Event<Control&, Key&, ShiftState&> OnKeyDown;

 protected:
  // Tells the form's change listener (the view) that a property changed.
  void changed(Property p);
  // The toolkit's own part of the events, run by the form around the handlers.
  virtual void enterDefault() {}
  // Runs before OnExit; throwing refuses to let the focus go (an invalid date, say).
  virtual void exitDefault() {}
  virtual void keyDownDefault(Key& /*key*/, ShiftState /*shift*/) {}
  virtual void keyPressDefault(KeyChar /*c*/) {}
  // What a click does besides OnClick (a check box toggles); false refuses the click.
  virtual bool clickDefault() { return true; }
  virtual bool acceptsChild(const Control& child) const;
  virtual void childAdded(Control& /*child*/) {}

 private:
  friend class Form;
  void adopt(std::unique_ptr<Control> child);

  std::string name_;
  Control* parent_ = nullptr;
  std::vector<std::unique_ptr<Control>> children_;
  std::string caption_;
  std::string hint_;
  std::string disabledHint_;
  bool enabled_ = true;
  bool visible_ = true;
  bool tabStop_ = false;
  int tabOrder_ = 0;
  long tag_ = 0;
  Color color_ = Color::Default;
  PopupMenu* popupMenu_ = nullptr;
};

// --- containers ----------------------------------------------------------------------------

class Panel : public Control {
 public:
  explicit Panel(std::string name);
  std::string_view className() const override { return "Panel"; }
};

class GroupBox : public Control {
 public:
  explicit GroupBox(std::string name);
  std::string_view className() const override { return "GroupBox"; }
};

class TabSheet;

// Pages of tab sheets, one shown at a time. Setting the active page from the program runs no
// events; when the page that holds the focus is hidden, the focus moves to the page control
// (running the exit events of what it leaves). The operator's selection (Form::selectPage)
// runs OnChanging, which may refuse by clearing `allow`, and OnChange.
class PageControl : public Control {
 public:
  explicit PageControl(std::string name);
  std::string_view className() const override { return "PageControl"; }
  bool focusable() const override { return true; }

  int pageCount() const;
  TabSheet& page(int index) const;
  TabSheet* activePage() const { return active_; }
  void setActivePage(TabSheet* page);
  void setActivePage(TabSheet& page) { setActivePage(&page); }
  int activePageIndex() const;
  void setActivePageIndex(int index);

  Event<Control&, bool&> OnChanging;
  Event<Control&> OnChange;

 protected:
  bool acceptsChild(const Control& child) const override;
  void childAdded(Control& child) override;

 private:
  friend class Form;
  TabSheet* active_ = nullptr;
};

class TabSheet : public Control {
 public:
  explicit TabSheet(std::string name);
  std::string_view className() const override { return "TabSheet"; }
  PageControl& pageControl() const;
  int pageIndex() const;
  // Whether the tab is shown in the strip (a hidden tab cannot be selected by the operator).
  bool tabVisible() const { return tabVisible_; }
  void setTabVisible(bool on);
  // The page is the active one of its page control.
  bool isActive() const;

 private:
  bool tabVisible_ = true;
};

}  // namespace toolkit
