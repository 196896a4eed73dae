#pragma once
// Small readings of the screen's controls and sets that several concerns make the same way.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/ui/ui.hpp"
#include "wire/date.hpp"

namespace pag16000 {

// A record set being edited or inserted.
inline bool editing(const toolkit::RecordSet& s) {
  return s.state() == toolkit::DataSetState::Edit || s.state() == toolkit::DataSetState::Insert;
}

// A tick box counts as ticked unless it is unchecked: a grey box is ticked.
inline bool ticked(const toolkit::CheckBox& c) {
  return c.state() != toolkit::CheckState::Unchecked;
}

// A field of a lookup's current row; empty when the lookup is closed, has no rows, or lacks the
// field (a query that has never been opened has no fields yet).
std::string lookupValue(const toolkit::RecordSet& set, std::string_view field);

// A packet the screen fills afresh: created when it is not open, then emptied.
void emptyPacket(toolkit::RecordSet& packet);

// The date a date input shows: the empty date for nothing typed (the mask's slashes and blanks
// only), nothing for a text that is no date.
std::optional<wire::Date> shownDate(const toolkit::CustomEdit& edit);

// The same, with the empty date also for a text that is no date: for code that runs after the
// date's own check has refused such a text.
inline wire::Date shownDateOrEmpty(const toolkit::CustomEdit& edit) {
  return shownDate(edit).value_or(wire::Date());
}

}  // namespace pag16000
