/*
 * Converts between numbers and their display text with "." for thousands and "," for decimals. On
 * the way out, toDecimal turns a double into decimal digits, parsePicture turns a format section
 * into counts of placeholders plus literals, and render rounds the digits and joins them with the
 * literals; formatFixed builds its Picture directly and formatGeneral takes a path of its own. On
 * the way in, parseNumber and parseInteger strip blanks and the sign, check the digit groups and
 * hand plain text to std::from_chars, which ignores the locale.
 */
#include "toolkit/data/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace toolkit {
namespace {

// The value's shortest decimal form that reads back as the same double, as digits and the
// position of the decimal point: 2.675 -> digits "2675", point 1. Rounding works on this form,
// so that a value the operator sees as 2,675 rounds to 2,68 and not to 2,67.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros except a lone "0"
  int point = 0;       // digits before the decimal point
};

Decimal toDecimal(double v) {
  Decimal d;
  if (!std::isfinite(v)) v = 0;  // no infinities or NaN reach the screen as text
  // Negative zero has its sign bit set but counts as not negative here.
  d.negative = std::signbit(v) && v != 0;
  // Fixed notation writes all digits out: the largest double takes 309 of them, and the smallest
  // ones need more than 320 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
  std::string s(buf, r.ptr);
  const auto dot = s.find('.');
  std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  // Integer zeros are dropped, fraction zeros stay: 0.05 becomes digits "05" with point 0, and
  // zero becomes empty digits with point 0.
  std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "" : intPart.substr(nz);
  d.digits = intPart + frac;
  d.point = static_cast<int>(intPart.size());
  return d;
}

// Rounds half away from zero to `decimals` digits after the point and splits the result into
// integer digits (no leading zeros, possibly empty) and exactly `decimals` fraction digits.
void roundDecimal(const Decimal& d, int decimals, std::string& intDigits, std::string& frac) {
  std::string digits = d.digits;
  int point = d.point;
  // Make sure the fraction has at least `decimals` digits and the point is inside the string.
  if (point < 0) {
    digits.insert(0, static_cast<std::size_t>(-point), '0');
    point = 0;
  }
  // `keep` is how many digits survive. For 2.675 with two decimals, digits "2675" and point 1 give
  // keep 3; the digit at index 3 is '5', so 267 goes up to 268.
  const int keep = point + decimals;
  if (static_cast<int>(digits.size()) < keep)
    digits.append(static_cast<std::size_t>(keep - static_cast<int>(digits.size())), '0');
  bool up = static_cast<int>(digits.size()) > keep && digits[static_cast<std::size_t>(keep)] >= '5';
  digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      char& c = digits[static_cast<std::size_t>(i)];
      if (c == '9') {
        c = '0';
      } else {
        ++c;
        break;
      }
    }
    // The carry ran past the first digit: 9.99 with one decimal turns "99" into "00", then "100"
    // with point 2, read as "10" and "0".
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
  }
  intDigits = digits.substr(0, static_cast<std::size_t>(point));
  frac = digits.substr(static_cast<std::size_t>(point));
  std::size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? "" : intDigits.substr(nz);
}

std::string group(const std::string& intDigits) {
  std::string out;
  const std::size_t n = intDigits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A dot goes in wherever a multiple of three digits is left: with seven digits, before indexes
    // 1 and 4, as in 1.234.567.
    if (i > 0 && (n - i) % 3 == 0) out += '.';
    out += intDigits[i];
  }
  return out;
}

// One section of a picture, split into literal prefix, number part and literal suffix.
struct Picture {
  std::string prefix, suffix;
  int minInt = 0;  // '0' placeholders before the point
  int minDec = 0;  // '0' placeholders after the point
  int maxDec = 0;  // all placeholders after the point
  bool grouping = false;
  bool hasDigits = false;
};

// A ";" inside quotes does not split. The quotes are kept in the section because parsePicture
// still has to recognise the literal text.
std::vector<std::string> splitSections(std::string_view format) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
      out.back() += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      out.back() += c;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

Picture parsePicture(std::string_view s) {
  Picture p;
  bool inNumber = false, afterPoint = false, done = false;
  std::string* literal = &p.prefix;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = s.find(c, i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      const std::size_t stop = end == std::string_view::npos ? s.size() : end;
      *literal += s.substr(i + 1, stop - i - 1);
      i = stop;
      if (inNumber) done = true, literal = &p.suffix;
      continue;
    }
    // Before the number, "." counts as part of it just when a placeholder follows, so the dot of
    // "No. 0" stays literal. Once the number has ended, later placeholders are copied as text.
    const bool numberChar =
        !done &&
        (c == '0' || c == '#' || (inNumber && (c == ',' || c == '.')) ||
         (!inNumber && c == '.' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '#')));
    if (numberChar) {
      inNumber = true;
      p.hasDigits = p.hasDigits || c == '0' || c == '#';
      if (c == '.') {
        if (afterPoint) {
          done = true;
          literal = &p.suffix;
          *literal += c;
        }
        afterPoint = true;
      } else if (c == ',') {
        if (!afterPoint) p.grouping = true;
      } else if (afterPoint) {
        ++p.maxDec;
        // A '0' makes the optional places before it mandatory too: "0.#0" gives minDec 2, while
        // "0.0#" gives 1.
        if (c == '0') p.minDec = p.maxDec;
      } else if (c == '0') {
        ++p.minInt;
      }
      continue;
    }
    if (inNumber) {
      done = true;
      literal = &p.suffix;
    }
    *literal += c;
  }
  return p;
}

std::string render(const Picture& p, bool negative, const Decimal& d) {
  std::string intDigits, frac;
  roundDecimal(d, p.maxDec, intDigits, frac);
  // Optional decimals ('#') drop their trailing zeros.
  while (static_cast<int>(frac.size()) > p.minDec && !frac.empty() && frac.back() == '0')
    frac.pop_back();
  if (static_cast<int>(intDigits.size()) < p.minInt)
    intDigits.insert(0, static_cast<std::size_t>(p.minInt) - intDigits.size(), '0');
  // Tested on the rounded digits, so -0.001 with "0.00" shows "0,00" without a minus sign.
  const bool zero = intDigits.find_first_not_of('0') == std::string::npos &&
                    frac.find_first_not_of('0') == std::string::npos;
  std::string out;
  if (negative && !zero) out += '-';
  out += p.prefix;
  if (p.hasDigits) {
    out += p.grouping ? group(intDigits) : intDigits;
    if (!frac.empty()) {
      out += ',';
      out += frac;
    }
  }
  out += p.suffix;
  return out;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Integer part with optional thousands dots in their places; digits appended to `out`.
bool readIntegerPart(std::string_view s, std::string& out) {
  if (s.find('.') == std::string_view::npos) {
    if (!allDigits(s)) return false;
    out += s;
    return true;
  }
  std::size_t start = 0;
  bool firstGroup = true;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view g =
        s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // The first group has one to three digits, later ones exactly three: "1.234.567" passes, while
    // "12.34", "1234.567" and "1..234" are refused.
    if (!allDigits(g) || g.empty() || g.size() > 3 || (!firstGroup && g.size() != 3)) return false;
    out += g;
    if (dot == std::string_view::npos) return true;
    firstGroup = false;
    start = dot + 1;
  }
}

}  // namespace

std::string formatNumber(double value, std::string_view format) {
  if (format.empty()) return formatGeneral(value);
  const auto sections = splitSections(format);
  Decimal d = toDecimal(value);
  const bool negative = d.negative;
  std::size_t use = 0;
  // The second section shows the magnitude without an added minus, as it writes its own sign.
  // Without one, the first section is used and render puts the minus in front.
  if (negative && sections.size() >= 2 && !sections[1].empty()) use = 1;
  Picture p = parsePicture(sections[use]);
  // Whether the value is zero is decided after rounding to the decimals of the section chosen
  // above: 0.001 with "0.00;;zero" takes the third section.
  if (sections.size() >= 3 && !sections[2].empty()) {
    std::string i, f;
    roundDecimal(d, p.maxDec, i, f);
    if (i.empty() && f.find_first_not_of('0') == std::string::npos)
      return render(parsePicture(sections[2]), false, d);
  }
  return render(p, negative && use == 0, d);
}

std::string formatFixed(double value, int decimals, bool grouping) {
  Picture p;
  p.minInt = 1;
  p.minDec = p.maxDec = decimals < 0 ? 0 : decimals;
  p.grouping = grouping;
  p.hasDigits = true;
  const Decimal d = toDecimal(value);
  return render(p, d.negative, d);
}

std::string formatGeneral(double value) {
  if (!std::isfinite(value)) value = 0;
  // Fifteen significant digits, as the host shows doubles: 0.1 + 0.2 shows as 0,3.
  char buf[64];
  // With 15 significant digits the general form switches to an exponent from 1e15 on; smaller
  // whole numbers are written out.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == '.') c = ',';
  if (s == "-0") s = "0";
  return s;
}

std::optional<double> parseNumber(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  const std::size_t comma = s.find(',');
  const std::string_view intPart = s.substr(0, comma);
  const std::string_view frac = comma == std::string_view::npos ? "" : s.substr(comma + 1);
  std::string plain;
  if (!intPart.empty() && !readIntegerPart(intPart, plain)) return std::nullopt;
  if (!allDigits(frac)) return std::nullopt;
  // A digit is needed on at least one side: ",5" and "5," are read, a lone "," is not.
  if (plain.empty() && frac.empty()) return std::nullopt;
  if (plain.empty()) plain = "0";
  if (!frac.empty()) {
    plain += '.';
    plain += frac;
  }
  double v = 0;
  auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || p != plain.data() + plain.size()) return std::nullopt;
  return negative ? -v : v;
}

std::optional<long long> parseInteger(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::string plain;
  if (s.empty() || !readIntegerPart(s, plain)) return std::nullopt;
  // The minus goes back before the conversion, not after it, because the lowest long long has no
  // positive counterpart. Values out of range make std::from_chars report an error and give
  // nullopt.
  if (negative) plain.insert(plain.begin(), '-');
  long long v = 0;
  auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || p != plain.data() + plain.size()) return std::nullopt;
  return v;
}

}  // namespace toolkit
