#pragma once
// Menus: a form's main menu and pop-up menus hold menu items, which may hold items of their
// own. Choosing an item (Form::chooseMenu, or its shortcut through Form::pressKey) runs its
// OnClick when the item and the items above it are visible and enabled.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/ui/control.hpp"

namespace toolkit {

class MenuItem;

class Menu : public Control {
 public:
  using Control::Control;
  std::vector<MenuItem*> items() const;

 protected:
  bool acceptsChild(const Control& child) const override;
};

class MainMenu : public Menu {
 public:
  explicit MainMenu(std::string name) : Menu(std::move(name)) {}
  std::string_view className() const override { return "MainMenu"; }
};

class PopupMenu : public Menu {
 public:
  explicit PopupMenu(std::string name) : Menu(std::move(name)) {}
  std::string_view className() const override { return "PopupMenu"; }
};

class MenuItem : public Menu {
 public:
  explicit MenuItem(std::string name) : Menu(std::move(name)) {}
  std::string_view className() const override { return "MenuItem"; }

  // "Ctrl+L"; empty for none. An unreadable text is a std::invalid_argument.
  const std::string& shortcut() const { return shortcutText_; }
  void setShortcut(std::string text);
  std::optional<Shortcut> shortcutKey() const { return shortcut_; }
  bool checked() const { return checked_; }
  // A radio item checked unchecks the radio items of the same group under the same parent.
  void setChecked(bool on);
  bool radioItem() const { return radioItem_; }
  void setRadioItem(bool on) { radioItem_ = on; }
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int g) { groupIndex_ = g; }
  // Visible and enabled, and so is every item above it.
  bool canChoose() const;

 private:
  std::string shortcutText_;
  std::optional<Shortcut> shortcut_;
  bool checked_ = false;
  bool radioItem_ = false;
  int groupIndex_ = 0;
};

}  // namespace toolkit
