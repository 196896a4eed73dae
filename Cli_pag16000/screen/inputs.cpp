/*
 * Gives closed lookups, unopened packets and blank date inputs a plain result, so that callers
 * need not test for them first.
 */
#include "Cli_pag16000/screen/inputs.hpp"

#include <string>
#include <string_view>

namespace pag16000 {

std::string lookupValue(const toolkit::RecordSet& set, std::string_view field) {
  if (!set.active() || set.isEmpty()) return {};
  const toolkit::Field* f = set.findField(field);
  return f ? f->asString() : std::string();
}

void emptyPacket(toolkit::RecordSet& packet) {
  if (!packet.active()) packet.createDataSet();
  packet.emptyDataSet();
}

std::optional<wire::Date> shownDate(const toolkit::CustomEdit& edit) {
  const std::string text = edit.text();
  // The view points into text, which must outlive it.
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // An untouched mask "  /  /    " holds only slashes and blanks and gives the empty date; "05/
  // /" holds digits and goes to the parser.
  if (t.find_first_not_of("/ ") == std::string_view::npos) return wire::Date();
  return wire::Date::parseBr(t);
}

}  // namespace pag16000
