#pragma once
// Opening a pop-up menu of a form: the dialog service shows its items, and the item chosen runs
// as a menu choice of the form (its OnClick, if it can be chosen).

namespace toolkit {
class Control;
class MenuItem;
class PopupMenu;
}  // namespace toolkit

namespace framework {

// The item chosen, nullptr when the menu was dismissed. `anchor` is where the view opens it:
// just under that control (a command button, say); without one, where the pointer is.
toolkit::MenuItem* AbrePopup(toolkit::PopupMenu& menu, const toolkit::Control* anchor = nullptr);

}  // namespace framework
