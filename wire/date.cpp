/*
 * Turns the serial day count into calendar dates and back, and prints and parses the two text
 * forms. Conversions pass through days since 1970-01-01: the two civil functions work on that
 * count, and kEpochOffset shifts it to the host's day 0. fromCivil and both parsers go through
 * tryFromCivil, so one range check decides which dates exist.
 */
#include "wire/date.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace wire {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr long daysFromCivil(long y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day falls at its end and needs no special case:
  // January and February belong to the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of daysFromCivil, through the same March-based years and 400-year eras of 146097
// days; a change to one needs its mirror in the other.
constexpr CivilDate civilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr long kEpochOffset = daysFromCivil(1899, 12, 30);  // host day 0 in Unix days

bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  // from_chars would take a leading minus for an int, so "-123" has to be stopped here.
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

bool Date::isLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int Date::daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

std::optional<Date> Date::tryFromCivil(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return std::nullopt;
  return Date(static_cast<double>(daysFromCivil(year, month, day) - kEpochOffset));
}

Date Date::fromCivil(int year, int month, int day) {
  auto d = tryFromCivil(year, month, day);
  if (!d) throw std::invalid_argument("invalid date");
  return *d;
}

int Date::dayNumber() const {
  // floor and not a bare cast, which would cut towards zero: serial -1.25 is day -2 with 0.75 of a
  // day left, the same split addMonths makes.
  return static_cast<int>(std::floor(serial_));
}

CivilDate Date::civil() const {
  return civilFromDays(dayNumber() + kEpochOffset);
}

Date Date::addDays(int days) const {
  return Date(serial_ + days);
}

Date Date::addMonths(int months) const {
  const CivilDate c = civil();
  // Months counted from year 0, January being 0. 2024-01-31 plus 1 month: 2024 * 12 + 0 + 1 =
  // 24289, which gives year 2024, month 1 + 1 = 2 and day min(31, 29) = 29.
  long total = static_cast<long>(c.year) * 12 + (c.month - 1) + months;
  const int y = static_cast<int>(total / 12);
  const int m = static_cast<int>(total % 12) + 1;
  const int d = std::min(c.day, daysInMonth(y, m));
  const double fraction = serial_ - std::floor(serial_);
  return Date(static_cast<double>(daysFromCivil(y, m, d) - kEpochOffset) + fraction);
}

std::string Date::iso() const {
  if (empty()) return {};
  const CivilDate c = civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::optional<Date> Date::parseIso(std::string_view t) {
  // The fixed length keeps the substr calls below in range and refuses unpadded text such as
  // "2024-1-31".
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  int y, m, d;
  if (!parseInt(t.substr(0, 4), y) || !parseInt(t.substr(5, 2), m) || !parseInt(t.substr(8, 2), d))
    return std::nullopt;
  return tryFromCivil(y, m, d);
}

std::string Date::br() const {
  if (empty()) return {};
  const CivilDate c = civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
  return buf;
}

std::optional<Date> Date::parseBr(std::string_view t) {
  if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
  int y, m, d;
  if (!parseInt(t.substr(6, 4), y) || !parseInt(t.substr(3, 2), m) || !parseInt(t.substr(0, 2), d))
    return std::nullopt;
  return tryFromCivil(y, m, d);
}

}  // namespace wire
