/*
 * Checks a date held as a double, whole days from 1899-12-30 with the time of day as the fraction,
 * against calendar dates, text and the JSON wire form. The first two tests compare tables of known
 * days with fromCivil, civil and addMonths; the third covers the ISO and day-first texts and what
 * their parsers refuse. The last sends serials through encodeNode and decodeNode and asks for the
 * identical double, so its comparisons use no tolerance.
 */
#include <gtest/gtest.h>

#include "wire/codec.hpp"
#include "wire/date.hpp"

namespace wire {
namespace {

TEST(Date, CivilConversionAroundTheEpochAndLeapYears) {
  const struct {
    int y, m, d;
    // Days from 1899-12-30. 1900-03-01 is 61 because February 1900 has 28 days: its 28th is 60.
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1899, 12, 29, -1},
      {1900, 3, 1, 61},   {2000, 2, 29, 36585},    {2024, 1, 31, 45322}, {2024, 2, 29, 45351},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const Date d = Date::fromCivil(c.y, c.m, c.d);
    EXPECT_EQ(d.serial(), c.serial);
    EXPECT_EQ(d.civil(), (CivilDate{c.y, c.m, c.d}));
  }
  EXPECT_TRUE(Date::isLeapYear(2000));
  EXPECT_TRUE(Date::isLeapYear(2024));
  EXPECT_FALSE(Date::isLeapYear(1900));
  EXPECT_FALSE(Date::isLeapYear(2023));
  EXPECT_EQ(Date::daysInMonth(2024, 2), 29);
  EXPECT_EQ(Date::daysInMonth(2100, 2), 28);
  // The time of day does not move the day, also before 1899.
  EXPECT_EQ(Date(45322.99).civil(), (CivilDate{2024, 1, 31}));
  // The day is the floor of the serial: -0.5 is noon of day -1, where truncation would give day 0.
  EXPECT_EQ(Date(-0.5).civil(), (CivilDate{1899, 12, 29}));
  EXPECT_FALSE(Date::tryFromCivil(2023, 2, 29));
  EXPECT_FALSE(Date::tryFromCivil(2024, 13, 1));
  EXPECT_FALSE(Date::tryFromCivil(0, 1, 1));
  EXPECT_THROW(Date::fromCivil(2024, 4, 31), std::invalid_argument);
}

TEST(Date, AddMonthsClampsToTheMonthEnd) {
  const struct {
    CivilDate from;
    int months;
    CivilDate to;
  } cases[] = {
      {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
      {{2024, 1, 31}, 2, {2024, 3, 31}},   {{2024, 1, 31}, 3, {2024, 4, 30}},
      {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2024, 12, 15}, 1, {2025, 1, 15}},
      {{2024, 1, 15}, -1, {2023, 12, 15}}, {{2024, 2, 29}, 12, {2025, 2, 28}},
      {{2024, 5, 31}, 120, {2034, 5, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.year) + "-" + std::to_string(c.from.month) + "-" +
                 std::to_string(c.from.day) + " + " + std::to_string(c.months));
    // Clamping starts from the original day: January 31 plus two months is March 31, not the 29th
    // that going through February would leave.
    const Date d = Date::fromCivil(c.from.year, c.from.month, c.from.day).addMonths(c.months);
    EXPECT_EQ(d.civil(), c.to);
  }
  // The time of day is kept.
  EXPECT_EQ(Date(45322.25).addMonths(1).serial(), 45351.25);
}

TEST(Date, TextFormsAndParseErrors) {
  const Date d = Date::fromCivil(2024, 2, 29);
  EXPECT_EQ(d.iso(), "2024-02-29");
  EXPECT_EQ(d.br(), "29/02/2024");
  EXPECT_EQ(Date::parseBr("29/02/2024"), d);
  EXPECT_EQ(Date::parseIso("2024-02-29"), d);
  EXPECT_EQ(Date().iso(), "");
  EXPECT_EQ(Date().br(), "");
  // Days and months need two digits and the year four, with slashes between; "+1/01/2024" has the
  // right length, yet its sign is not a digit.
  for (const char* bad : {"31/02/2024", "29/02/2023", "1/1/2024", "01/13/2024", "00/01/2024",
                          "aa/bb/cccc", "", "01/01/24", "01-01-2024", "+1/01/2024"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Date::parseBr(bad));
  }
  for (const char* bad : {"2024-02-30", "2024-1-01", "24-01-01", "2024/01/01", "2024-01-01 "})
    EXPECT_FALSE(Date::parseIso(bad)) << bad;
}

TEST(Date, TimeOfDayTravelsExactly) {
  // Fractions that are not whole seconds still come back to the same serial.
  for (double serial : {45322.5, 45322.75, 45322.1, 45322.0 + 1.0 / 3, 45322.999999, -693592.5,
                        2958465.9999, 0.5, 1e-6}) {
    SCOPED_TRACE(serial);
    const Node back = decodeNode(encodeNode(Node(Date(serial))));
    EXPECT_EQ(back.value().date().serial(), serial);
  }
  EXPECT_EQ(decodeNode(R"({"date":"2024-01-31T12:00:00.5"})").value().date().serial(),
            45322 + 43200.5 / 86400);

  // A sweep over whole ranges, time-only values of day 0 included: every double comes back.
  std::uint64_t state = 12345;
  // Advances the shared state, relying on unsigned wraparound, and turns its top 53 bits into a
  // fraction in [0, 1) by dividing by 2^53. The fixed seed repeats the same serials on each run,
  // so an extra call shifts those that follow.
  const auto uniform = [&](double lo, double hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  const double ranges[][2] = {{0, 1},         {0, 1e-9},          {1, 100},
                              {40000, 50000}, {-693593, 2958466}, {-1, -0.001}};
  int lost = 0;
  for (const auto& r : ranges)
    for (int i = 0; i < 5000; ++i) {
      const double serial = uniform(r[0], r[1]);
      if (decodeNode(encodeNode(Node(Date(serial)))).value().date().serial() != serial) ++lost;
    }
  EXPECT_EQ(lost, 0);
  // The last minute before day 0 cannot always be written exactly: refused, never rounded.
  int refused = 0;
  // The try block is the loop's body, so a refusal ends one iteration and not the loop. -0.001 of
  // a day reaches back 86.4 seconds, the part the last range above leaves out.
  for (int i = 0; i < 1000; ++i) try {
      const double serial = uniform(-0.001, 0);
      EXPECT_EQ(decodeNode(encodeNode(Node(Date(serial)))).value().date().serial(), serial);
    } catch (const EncodeError&) {
      ++refused;
    }
  EXPECT_LT(refused, 500);
}

}  // namespace
}  // namespace wire
