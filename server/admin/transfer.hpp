#pragma once
// The import and export of the reference and contract tables in CSV (csv.hpp).
//
// An import is one transaction. Every row is checked before the transaction commits: the
// types and widths of its values, the columns that may not be empty, its key unique in the
// file, the rows it names in other tables (present in the database or earlier in the same
// import), the values the schema's checks allow, dates between 01/01/1900 and 31/12/2199, no NUL.
// Each problem is reported as "linha 12, coluna CDEMPRESA: empresa 07 não cadastrada", all of
// them; one problem and nothing is written. A row whose key exists replaces it, except in the
// contracts' history, which is never changed: a record already there is kept as it stands, and
// one that differs from it under the same number is a problem. Rows are
// written as they are read, inside the transaction, and what the checks need to remember (the
// keys already in the file) is kept in a temporary table of that transaction: memory does not
// grow with the file.
//
// An export writes the same form (';', dates dd/mm/yyyy, amounts with a decimal comma, codes as
// text, a NULL as an empty field and an empty text as ""), every table in its key's order, so
// an export imported into an empty database gives the same export back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "server/admin/catalog.hpp"
#include "server/storage/db.hpp"

namespace server::admin {

// One file's rows for one table; `label` names it in the problems ("FILIAL.csv").
struct Source {
  std::string table;
  std::string label;
  std::istream* in = nullptr;
};

struct TableCount {
  std::string table;
  std::int64_t added = 0, replaced = 0;
  std::int64_t kept = 0;  // rows of the history already there, left as they stand
};

struct ImportResult {
  std::vector<TableCount> tables;
  std::int64_t problems = 0;
  bool written = false;  // committed
};

// Told every problem as it is found ("FILIAL.csv: linha 3, coluna CDEMPRESA: ...").
using ProblemSink = std::function<void(const std::string&)>;

// Imports the sources in the order of the catalog, as one transaction; checkOnly runs every
// check and writes nothing. Throws Error for a source of an unknown table.
ImportResult importSources(storage::Db& db, std::vector<Source> sources, bool checkOnly,
                           const ProblemSink& problems);
// Files named after their tables (FILIAL.csv, any case), and folders of such files.
ImportResult importPaths(storage::Db& db, const std::vector<std::filesystem::path>& paths,
                         bool checkOnly, const ProblemSink& problems);

// Writes one table; returns its rows.
std::int64_t exportTable(storage::Transaction& tx, const TableInfo& table, std::ostream& out);
// Writes TABLE.csv into the folder for each table named (every table when none), from one
// snapshot of the database. Returns the rows of each.
std::vector<std::pair<std::string, std::int64_t>> exportFolder(
    storage::Db& db, const std::filesystem::path& folder, const std::vector<std::string>& tables);

// Text forms of the values (also used by the checks' messages).
std::optional<std::int64_t> parseCents(std::string_view text, int maxDecimals = 2);
std::string formatCents(std::int64_t cents);

}  // namespace server::admin
