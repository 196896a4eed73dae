/*
 * Shows a pop-up menu through the dialog service and runs the chosen item, through its form when
 * it has one.
 */
#include "framework/popup.hpp"

#include "framework/dialogs/dialogs.hpp"
#include "toolkit/ui/form.hpp"
#include "toolkit/ui/menu.hpp"

namespace framework {

toolkit::MenuItem* AbrePopup(toolkit::PopupMenu& menu, const toolkit::Control* anchor) {
  std::vector<toolkit::MenuItem*> items = menu.items();
  std::vector<dialogs::MenuItem> shown;
  shown.reserve(items.size());
  // Hidden and disabled items are passed along too, so the index chosen is also the index in
  // `items`.
  for (auto* it : items) shown.push_back({it->name(), it->caption(), it->enabled(), it->visible()});
  auto chosen =
      anchor ? dialogs::current().popupMenuAt(shown, *anchor) : dialogs::current().popupMenu(shown);
  if (!chosen || *chosen >= items.size()) return nullptr;
  toolkit::MenuItem* item = items[*chosen];
  if (!item->canChoose()) return nullptr;
  if (toolkit::Form* form = menu.form())
    form->chooseMenu(*item);
  else
    item->OnClick(*item);
  return item;
}

}  // namespace framework
