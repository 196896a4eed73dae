#pragma once
// Stored values at the edges of what the list carries, for the tests that compare its forms
// cell by cell: on the first two contracts of a company (and their accounts), texts as long as
// their columns with accented letters, amounts of 15 digits and of one cent, a negative
// adjustment, a tiny rate, and nulls wherever a column allows them.

#include <string>

#include "server/storage/db.hpp"

namespace testsupport {

void giveEdgeValues(server::storage::Db& db, const std::string& company);

}  // namespace testsupport
