#include "framework/consiste.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace framework {

double Consiste::RoundDec(double value, int decimals) {
  if (!std::isfinite(value) || value == 0.0) return value == 0.0 ? 0.0 : value;

  // Shortest scientific form: "-d.ddddde+XX". It is the decimal the amount was typed or computed
  // as, which is what the operator expects to see rounded, not the binary neighbour below it.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, res.ptr);

  bool negative = false;
  std::size_t i = 0;
  if (s[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (s[i] != '.') digits += s[i];
  int exponent = std::atoi(s.c_str() + i + 1);  // of the first digit

  // How many leading digits stay once rounded to `decimals` places.
  long keep = static_cast<long>(exponent) + 1 + decimals;
  if (keep >= static_cast<long>(digits.size())) return value;  // already that precise
  if (keep < 0) return 0.0;

  bool up = digits[static_cast<std::size_t>(keep)] >= '5';
  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  if (up) {
    std::size_t p = kept.size();
    while (p > 0 && kept[p - 1] == '9') kept[--p] = '0';
    if (p == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[p - 1];
  }
  if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) return 0.0;

  // kept is an integer mantissa in units of 10^-decimals.
  std::string out = (negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
  double result = 0.0;
  std::from_chars(out.data(), out.data() + out.size(), result);
  return result;
}

}  // namespace framework
