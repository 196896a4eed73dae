#pragma once
// Numbers in the Brazilian form: "." groups thousands, "," separates the decimals (1.234,56).
//
// Display formats are pictures: "0" a digit always shown, "#" a digit shown when significant,
// "," anywhere in the integer part groups thousands by three, "." places the decimal comma,
// text in quotes is copied, and up to three sections "positive;negative;zero" (the negative
// section carries its own sign). Values are rounded half away from zero on their shortest
// decimal form, so 2.675 with "0.00" gives "2,68" although the double is slightly below it.
//   formatNumber(1234.56, "#,##0.00")        == "1.234,56"
//   formatNumber(1234.5, "#,#####0.00000")   == "1.234,50000"
//   formatNumber(-0.5, "0.00")               == "-0,50"

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// An empty format gives the general form (formatGeneral).
std::string formatNumber(double value, std::string_view format);
// Fixed decimals, optional grouping: formatFixed(1234.5, 2, true) == "1.234,50".
std::string formatFixed(double value, int decimals, bool grouping);
// Shortest form that reads back the same, no grouping: 1234.5 -> "1234,5", 3 -> "3".
std::string formatGeneral(double value);

// Reads "1.234,56", "1234,56", "-12", "+3,5", ",5", surrounding blanks allowed. Dots must sit
// between groups of three digits of the integer part ("1.5" and "12.34" are refused, so that a
// value typed with the wrong separator is never read as another number). Nothing else is
// accepted; an empty or blank text gives nullopt as well.
std::optional<double> parseNumber(std::string_view text);
// Whole numbers only: "1.234", "-7".
std::optional<long long> parseInteger(std::string_view text);

}  // namespace toolkit
