#pragma once
// Small text helpers shared by fields, filters and record sets.

#include <optional>
#include <string>
#include <string_view>

#include "wire/value.hpp"

namespace toolkit::text {

std::string_view trimBlanks(std::string_view s);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Compares texts, optionally ignoring case (ASCII and the accented Latin letters of
// Portuguese, "É" = "é") and optionally accepting `key` as a prefix of `value`.
bool textMatches(std::string_view value, std::string_view key, bool caseInsensitive, bool partial);

// At most `chars` characters of UTF-8 text (never cutting a character in two).
std::string_view truncateChars(std::string_view s, int chars);

// "1234.56", "-3": the form numbers take in program text.
std::optional<double> parseDotDecimal(std::string_view s);
// "True"/"False", "T"/"F", "S"/"N" (sim/não), "Y"/"N", "1"/"0", any case.
std::optional<bool> parseBoolean(std::string_view s);

// A value as the text a text field would hold: texts as they are, numbers in the Brazilian
// form, dates dd/mm/yyyy, booleans True/False, null "".
std::string valueAsText(const wire::Value& v);
// dd/mm/yyyy, with " hh:nn:ss" when the date carries a time of day; "" for the empty date.
std::string dateText(wire::Date d);
// dd/mm/yyyy with an optional " hh:nn[:ss]".
std::optional<wire::Date> parseDateText(std::string_view s);

}  // namespace toolkit::text
