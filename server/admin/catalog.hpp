#pragma once
// The tables an installation imports and exports in CSV, in the order their references need:
// the reference tables, then the contract tables. Columns, types, widths and which columns may
// be left empty come from the database's own schema, so a column added by a migration is
// imported and exported with no change here; what a schema does not say alike on both
// databases (the key, the references the import checks and their words, the values a CHECK
// allows, the money columns of SQLite) is declared here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/db.hpp"

namespace server::admin {

enum class Kind { Text, Integer, Money, Real, Date };

struct ColumnInfo {
  std::string name;
  Kind kind = Kind::Text;
  int width = 0;            // characters of a text; 0 = no limit
  bool notNull = false;     // NOT NULL
  bool hasDefault = false;  // a column left out of the file takes the default
  bool key = false;
  int zeroFill = 0;                      // a code of digits only is zero-filled to this width
  std::vector<std::string> allowed;      // the only values a CHECK allows, when it lists them
  std::optional<std::int64_t> min, max;  // integer or money (in cents) bounds of a CHECK

  bool required() const { return notNull && !hasDefault; }
};

// Columns of a row that name a row of another table, which must exist in the database (or
// earlier in the same import). Not checked while any of the columns is empty.
struct Reference {
  std::vector<std::string> columns;
  std::string table;
  std::vector<std::string> target;
  std::string except;  // a value that names no row ("*": every operator)
};

// Columns other than the key that no two rows share.
struct Unique {
  std::vector<std::string> columns;
};

struct TableInfo {
  std::string name;
  bool contracts = false;  // a contract table, not reference data
  std::string noun;        // "empresa": for "empresa 07 não cadastrada"
  bool feminine = false;
  std::vector<ColumnInfo> columns;  // in the schema's order
  std::vector<std::string> key;
  std::vector<Reference> references;
  std::vector<Unique> uniques;
  // Rows never changed once written (the contracts' history): an import adds the rows that are
  // not there and leaves the ones that are as they stand; one with the same key and other
  // values is a problem, never a replacement.
  bool appendOnly = false;
  // A column the database numbers itself (PostgreSQL's identity), given by the file on import.
  std::string identity;

  const ColumnInfo* column(std::string_view name) const;  // case-insensitive
};

// Every table, in import order, read from the schema of the transaction's database.
std::vector<TableInfo> catalog(storage::Transaction& tx);
// "empresa 07 não cadastrada": a value of the table's key that is not there.
std::string missing(const std::string& table, const std::string& value);

}  // namespace server::admin
