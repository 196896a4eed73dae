// The Consiste operations that work on controls and fields.

#include "framework/consiste.hpp"
#include "toolkit/data/field.hpp"
#include "toolkit/ui/control.hpp"
#include "toolkit/ui/db_grid.hpp"
#include "wire/date.hpp"

namespace framework {

void Consiste::SetChildEnabled(toolkit::Control& container, bool enabled) {
  container.forEachDescendant([enabled](toolkit::Control& c) { c.setEnabled(enabled); });
}

void Consiste::DateSetText(toolkit::Field& field, std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // What an empty date mask leaves: its slashes and blanks only.
  if (t.find_first_not_of("/ ") == std::string_view::npos) {
    field.clear();
    return;
  }
  // A date cell has no picture to put the slashes in, so the eight digits an operator types
  // into every other date field ("31012024") are read as the picture would have placed them.
  std::string withSlashes;
  if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string_view::npos) {
    withSlashes = std::string(t.substr(0, 2)) + "/" + std::string(t.substr(2, 2)) + "/" +
                  std::string(t.substr(4));
  }
  auto date = wire::Date::parseBr(withSlashes.empty() ? t : std::string_view(withSlashes));
  if (!date) MensErro("Data inválida: " + std::string(t) + ".", true);
  field.setAsDateTime(*date);
}

std::string Consiste::GridText(toolkit::DBGrid& grid, toolkit::Field& field) {
  toolkit::Field* selected = grid.selectedField();
  if (selected == &field) return grid.editorText();
  return field.text();
}

}  // namespace framework
