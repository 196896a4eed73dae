/*
 * Turns row states into their names and reads a packet's cell by field name: at() gets the column
 * from fieldIndex(), which scans the fields from the first on every call.
 */
#include "wire/packet.hpp"

#include <stdexcept>

namespace wire {

std::string_view rowStateName(RowState s) {
  switch (s) {
    case RowState::Unchanged:
      return "unchanged";
    case RowState::Inserted:
      return "inserted";
    case RowState::Modified:
      return "modified";
    case RowState::Deleted:
      return "deleted";
  }
  // Reached only by a value outside the four enumerators, which a cast can produce.
  return "unchanged";
}

int Packet::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

const Value& Packet::at(std::size_t row, std::string_view field) const {
  const int f = fieldIndex(field);
  if (f < 0) throw std::out_of_range("packet has no field " + std::string(field));
  // A row index past the end throws std::out_of_range too, from the vector's own check.
  return rows.at(row).at(static_cast<std::size_t>(f));
}

}  // namespace wire
