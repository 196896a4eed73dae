#pragma once
// The operators of an installation: who may log in, the companies each reaches
// (OPERADOR_EMPRESA), whether it is barred from including accounts in a module (BLOQOPERMOD)
// and the processing dates blocked for it (BLOQDTPROC). Passwords are hashed as the login
// checks them; a changed password or a disabled operator ends that operator's open sessions.

#include <optional>
#include <string>
#include <vector>

#include "server/storage/db.hpp"
#include "wire/date.hpp"

namespace server::admin {

struct DateRange {
  wire::Date from, to;
};

// What an add sets, or a change alters (an unset field stays as it is).
struct OperatorChange {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> companies;  // the whole set, replacing the old one
  std::vector<std::string> barModules, unbarModules;  // BLOQOPERMOD
  std::vector<DateRange> blockDates;                  // BLOQDTPROC of module PAG
  std::vector<wire::Date> unblockDates;               // by the range's first day
  std::optional<bool> active;
  std::optional<std::string> password;  // already checked (passwordProblem)
};

struct OperatorInfo {
  std::string code, name;
  bool active = true;
  std::vector<std::string> companies, barredModules;
  std::vector<DateRange> blockedDates;
};

// The module of the blocked dates and of the include bar by default: accounts payable.
inline constexpr const char* kModulePag = "PAG";

// An operator code: 1 to 12 letters, digits, '.', '_' or '-', kept as typed (the login compares it
// exactly).
std::string operatorCode(std::string_view typed);
// A date of the command line: "dd/mm/yyyy" or "yyyy-mm-dd".
std::optional<wire::Date> parseDate(std::string_view text);
// "D1:D2".
std::optional<DateRange> parseDateRange(std::string_view text);

// Companies named that are not (yet) registered, for a warning: an operator may be created
// before the companies are imported.
struct OperatorResult {
  std::vector<std::string> unknownCompanies;
  int sessionsEnded = 0;
};

// Throws Error when the operator exists already, or for a value that does not fit.
OperatorResult addOperator(storage::Db& db, const std::string& code, const OperatorChange& spec);
// Throws Error when the operator does not exist.
OperatorResult changeOperator(storage::Db& db, const std::string& code,
                              const OperatorChange& change);
std::vector<OperatorInfo> listOperators(storage::Db& db);

}  // namespace server::admin
