#pragma once
// The 26 criteria of GetFiltroEmprestimo with nothing restricted but the company, for the tests,
// benchmarks and fuzz target that load a company's whole contract list. Header-only and built
// on the wire library alone, so the fuzz target and the end-to-end benchmark use it without
// linking the test support library.
//
//   auto args = testsupport::openCriteria("01");
//   args[testsupport::kCriterionContractFrom] = wire::Node(from);  // one criterion set

#include <cstddef>
#include <string>
#include <vector>

#include "wire/call.hpp"
#include "wire/value.hpp"

namespace testsupport {

// Positions of the criteria a caller sets on its own.
inline constexpr std::size_t kCriterionAccountKind = 12;  // "0" all but 'V', "1" 'V', "2" any
inline constexpr std::size_t kCriterionContractFrom = 22;
inline constexpr std::size_t kCriterionContractTo = 23;

// Company, then no supplier, document, date, branch, amount or account type; accounts of any
// kind ("2"), of every status ("3") and situation (" ").
inline std::vector<wire::Node> openCriteria(const std::string& company) {
  std::vector<wire::Node> a(26);
  a[0] = wire::Node(company);
  for (int i : {1, 2, 3, 8, 9, 17}) a[i] = wire::Node("");
  for (int i : {4, 5, 6, 7, 13, 14, 22, 23}) a[i] = wire::Node(wire::Date());
  for (int i : {10, 11, 18, 19, 20, 21, 24, 25}) a[i] = wire::Node(0.0);
  a[kCriterionAccountKind] = wire::Node("2");
  a[15] = wire::Node("3");
  a[16] = wire::Node(" ");
  return a;
}

}  // namespace testsupport
