#pragma once
// The host's date type: a day count with a fraction for the time of day, day 0 being
// 30 December 1899. The serial 0 doubles as the empty date (an empty date edit gives 0).

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  auto operator<=>(const CivilDate&) const = default;
};

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double serial) : serial_(serial) {}

  // Throws std::invalid_argument for a date that does not exist (31/02, month 13, year 0).
  static Date fromCivil(int year, int month, int day);
  static std::optional<Date> tryFromCivil(int year, int month, int day);

  constexpr double serial() const { return serial_; }
  constexpr bool empty() const { return serial_ == 0; }
  // Whole days, the time of day dropped (towards earlier days, also before 1899).
  int dayNumber() const;
  CivilDate civil() const;

  Date addDays(int days) const;
  // Calendar months; a day past the end of the target month is clamped to its last day
  // (31/01 + 1 month = 28/02 or 29/02).
  Date addMonths(int months) const;

  // "YYYY-MM-DD", the form dates travel in. The empty date gives "".
  std::string iso() const;
  static std::optional<Date> parseIso(std::string_view text);
  // "dd/mm/yyyy", the form operators read and type. The empty date gives "".
  std::string br() const;
  static std::optional<Date> parseBr(std::string_view text);

  static bool isLeapYear(int year);
  static int daysInMonth(int year, int month);

  friend constexpr auto operator<=>(Date a, Date b) { return a.serial_ <=> b.serial_; }
  friend constexpr bool operator==(Date a, Date b) { return a.serial_ == b.serial_; }

 private:
  double serial_ = 0;
};

}  // namespace wire
