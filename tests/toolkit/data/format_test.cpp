// Brazilian number texts: display formats and parsing of typed numbers.

#include <gtest/gtest.h>

#include "toolkit/data/format.hpp"

namespace {

// Patterns use comma for grouping and dot for decimals, while the text comes out the other way
// round: "#,##0.00" turns 1234.56 into "1.234,56".
TEST(Format, DisplayFormats) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // Sections split by ";" serve positive, negative and zero values. A negative section supplies
  // its own sign, so -5 under "0.00;(0.00)" is "(5,00)" without a minus.
  const Case cases[] = {
      {1234.56, "#,##0.00", "1.234,56"},
      {1234567.891, "#,##0.00", "1.234.567,89"},
      {0, "#,##0.00", "0,00"},
      {-1234.5, "#,##0.00", "-1.234,50"},
      {999.999, "#,##0.00", "1.000,00"},
      {2.675, "0.00", "2,68"},  // binary 2.67499999... still rounds as it reads
      {1.005, "0.00", "1,01"},
      {-2.675, "0.00", "-2,68"},
      {-0.001, "0.00", "0,00"},  // no "-0,00"
      {1234.5, "#,#####0.00000", "1.234,50000"},
      {1.23456789, "#,#####0.00000", "1,23457"},
      {12.5, "0.##", "12,5"},
      {12, "0.##", "12"},
      {0.5, "#.00", ",50"},
      {5, "000", "005"},
      {-5, "0.00;(0.00)", "(5,00)"},
      {0, "0.00;-0.00;\"zero\"", "zero"},
      {1234.5, "\"R$ \"#,##0.00", "R$ 1.234,50"},
      {1e15, "#,##0", "1.000.000.000.000.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::formatNumber(c.value, c.format), c.text) << c.value << " " << c.format;
  EXPECT_EQ(toolkit::formatFixed(1234.5, 2, true), "1.234,50");
  // 0.125 is exact in binary, a true tie: it rounds away from zero, not to the even "0,12".
  EXPECT_EQ(toolkit::formatFixed(0.125, 2, false), "0,13");
  // The sum is slightly above 0.3 as a double; the general format hides that.
  EXPECT_EQ(toolkit::formatGeneral(0.1 + 0.2), "0,3");
  EXPECT_EQ(toolkit::formatGeneral(1234.5), "1234,5");
  EXPECT_EQ(toolkit::formatNumber(3, ""), "3");
}

TEST(Format, ParsesTypedNumbersAndRefusesAmbiguousOnes) {
  struct Case {
    const char* text;
    // Refused text gives nullopt, which stays distinct from a typed zero.
    std::optional<double> value;
  };
  // Dots are accepted only between full groups of three digits, so "1.234.567" reads but "1.2345"
  // does not.
  const Case cases[] = {
      {"1.234,56", 1234.56},
      {"1234,56", 1234.56},
      {"  -12 ", -12.0},
      {"+3,5", 3.5},
      {",5", 0.5},
      {"1.234.567", 1234567.0},
      {"0", 0.0},
      {"1,", 1.0},
      {"1.5", std::nullopt},  // a dot is never a decimal point here
      {"12.34", std::nullopt},
      {"1.2345", std::nullopt},
      {".123", std::nullopt},
      {"1,2,3", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"1 234", std::nullopt},
      {"1e5", std::nullopt},
      {"R$ 5", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::parseNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(toolkit::parseInteger("1.234"), 1234);
  EXPECT_EQ(toolkit::parseInteger("-7"), -7);
  EXPECT_EQ(toolkit::parseInteger("1,5"), std::nullopt);
  // Twenty digits exceed 64 bits: the result is nullopt, not a clamped number.
  EXPECT_EQ(toolkit::parseInteger("99999999999999999999"), std::nullopt);
}

TEST(Format, FormattedTextsReadBack) {
  // None has more than two decimals, so formatting loses nothing and exact comparison is fair.
  for (double v : {0.0, 1.0, -1234.56, 1234567.89, 0.01, 999999999.99}) {
    const std::string t = toolkit::formatNumber(v, "#,##0.00");
    EXPECT_EQ(toolkit::parseNumber(t), v) << t;
  }
}

}  // namespace
