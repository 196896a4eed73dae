/*
 * Reduces the system clock's current time to a local calendar date.
 */
#include "Cli_pag16000/services/clock.hpp"

#include <ctime>

namespace pag16000 {

wire::Date Hoje() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return wire::Date::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace pag16000
