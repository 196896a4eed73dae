#pragma once
// A data packet: the whole content of a record set as it travels between client and server.
// A delta packet carries, per row, its change state and its original values as well.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/row.hpp"
#include "wire/value.hpp"

namespace wire {

struct FieldDef {
  std::string name;
  Type type = Type::Text;
  int size = 0;  // characters, for text fields; 0 otherwise
  bool operator==(const FieldDef&) const = default;
};

enum class RowState : std::uint8_t { Unchanged, Inserted, Modified, Deleted };
std::string_view rowStateName(RowState s);  // "unchanged", "inserted", "modified", "deleted"

struct Packet {
  std::vector<FieldDef> fields;
  std::vector<Row> rows;
  // Only in a delta: one state per row, and for modified and deleted rows the values as
  // they were loaded (an empty Row for inserted ones).
  std::vector<RowState> states;
  std::vector<Row> originals;

  bool isDelta() const { return !states.empty(); }
  // -1 when absent. Field names compare exactly (the system's names are upper case).
  int fieldIndex(std::string_view name) const;
  const Value& at(std::size_t row, std::string_view field) const;  // throws std::out_of_range
  bool operator==(const Packet&) const = default;
};

}  // namespace wire
