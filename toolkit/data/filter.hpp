#pragma once
// The text filter of record sets: FIELD = 'value' joined by AND.
//
//   CDFILIAL        = '0001' AND NRSEQUENCIALEMP = '0000000001'
//   DSCONTAPAG = 'D''AVILA'          (a quote inside a value is doubled)
//   QTPARCELAEMP = 3                  (a bare number, '.' as decimal point, is accepted too)
//
// Blanks around names, "=" and AND are free; AND is case-insensitive. Anything else (another
// operator, an unterminated quote, a missing value, text after the last value) is a
// DataError that says where the text stopped making sense.

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct FilterTerm {
  std::string field;    // as written, without the blanks
  std::string literal;  // quotes removed, doubled quotes made single
  bool quoted = true;
  bool operator==(const FilterTerm&) const = default;
};

// An empty or blank text gives no terms (no filtering).
std::vector<FilterTerm> parseFilter(std::string_view text);

// The value in quotes with its own quotes doubled, ready to follow "FIELD = ": a value that
// carries a quote then stays one value instead of ending the text early.
std::string quoteFilterValue(std::string_view value);

}  // namespace toolkit
