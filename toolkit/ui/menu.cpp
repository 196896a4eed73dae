/*
 * Keeps menu items' shortcuts and check marks consistent and decides whether an item can be
 * chosen.
 */
#include "toolkit/ui/menu.hpp"

#include <stdexcept>

namespace toolkit {

std::vector<MenuItem*> Menu::items() const {
  std::vector<MenuItem*> out;
  for (const auto& c : children()) {
    if (auto* m = dynamic_cast<MenuItem*>(c.get())) out.push_back(m);
  }
  return out;
}

bool Menu::acceptsChild(const Control& child) const {
  return dynamic_cast<const MenuItem*>(&child) != nullptr;
}

void MenuItem::setShortcut(std::string text) {
  std::optional<Shortcut> s;
  if (!text.empty()) {
    // Parsed before anything is stored, so a bad text throws and leaves the old shortcut in place.
    s = parseShortcut(text);
    if (!s) throw std::invalid_argument("'" + text + "' is not a shortcut");
  }
  shortcutText_ = std::move(text);
  shortcut_ = s;
  changed(Property::Shortcut);
}

void MenuItem::setChecked(bool on) {
  // Runs before the early return, so checking an already checked item still clears its group.
  if (on && radioItem_ && parent()) {
    for (MenuItem* sibling : static_cast<Menu*>(parent())->items()) {
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ &&
          sibling->checked_) {
        sibling->checked_ = false;
        sibling->changed(Property::Checked);
      }
    }
  }
  if (checked_ == on) return;
  checked_ = on;
  changed(Property::Checked);
}

bool MenuItem::canChoose() const {
  for (const Control* c = this; c; c = c->parent()) {
    if (!c->visible() || !c->enabled()) return false;
    // Stops after testing the first ancestor that is not an item, normally the menu itself; the
    // form's own state does not count.
    if (!dynamic_cast<const MenuItem*>(c)) break;
  }
  return true;
}

}  // namespace toolkit
