/*
 * Compares, cuts and parses text, and turns typed values back into text. The three parsers trim
 * blanks first and answer input they cannot read with nullopt; valueAsText picks a format by the
 * value's type and hands dates to dateText. Nothing here keeps state. The functions returning
 * string_view give back a part of the caller's text, so that text must outlive the result.
 */
#include "toolkit/data/text_util.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "toolkit/data/format.hpp"

namespace toolkit::text {
namespace {

// One folded character of s at i, advancing i: ASCII letters lower-cased, and the two-byte
// UTF-8 forms of À..Þ (U+00C0..U+00DE, but not ×) mapped to à..þ.
unsigned foldAt(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 'A' && c <= 'Z') {
    ++i;
    return c + 32u;
  }
  // The pair becomes one number from 0xC300 up, which no single byte can equal: É (C3 89) and é
  // (C3 A9) both give 0xC3A9. A C3 that ends the text is returned as a plain byte, so nothing is
  // read past the end.
  if (c == 0xC3 && i + 1 < s.size()) {
    auto d = static_cast<unsigned char>(s[i + 1]);
    i += 2;
    if (d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
    return 0xC300u | d;
  }
  ++i;
  return c;
}

}  // namespace

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Each side advances by its own index when folding. An empty key matches every value if partial is
// set, otherwise only an empty one.
bool textMatches(std::string_view value, std::string_view key, bool caseInsensitive, bool partial) {
  if (!caseInsensitive) return partial ? value.starts_with(key) : value == key;
  std::size_t i = 0, j = 0;
  while (i < value.size() && j < key.size())
    if (foldAt(value, i) != foldAt(key, j)) return false;
  if (j < key.size()) return false;
  return partial || i == value.size();
}

std::string_view truncateChars(std::string_view s, int chars) {
  // Zero or a negative count means no limit. A text has at least as many bytes as characters, so a
  // short one needs no scan.
  if (chars <= 0 || s.size() <= static_cast<std::size_t>(chars)) return s;
  std::size_t i = 0;
  int n = 0;
  while (i < s.size() && n < chars) {
    // Continuation bytes (10xxxxxx) go with their lead byte: "São" cut to 2 characters keeps 3
    // bytes, "Sã".
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return s.substr(0, i);
}

std::optional<double> parseDotDecimal(std::string_view s) {
  s = trimBlanks(s);
  // from_chars refuses a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // from_chars would also take "1e5", "inf" and "nan"; this test keeps them out.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "1.2.3" passes the character test, but parsing stops after "1.2", so the end must be checked
  // too.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<bool> parseBoolean(std::string_view s) {
  s = trimBlanks(s);
  if (s.empty()) return std::nullopt;
  static constexpr std::string_view kTrue[] = {"TRUE", "T", "S", "SIM", "Y", "YES", "1"};
  static constexpr std::string_view kFalse[] = {"FALSE", "F", "N", "NÃO", "NAO", "NO", "0"};
  for (auto t : kTrue)
    if (equalsIgnoreAsciiCase(s, t)) return true;
  // The ASCII comparison tells "não" from "NÃO"; textMatches folds the ã as well.
  for (auto f : kFalse)
    if (equalsIgnoreAsciiCase(s, f) || textMatches(s, f, true, false)) return false;
  return std::nullopt;
}

std::string dateText(wire::Date d) {
  if (d.empty()) return {};
  std::string out = d.br();
  const double frac = d.serial() - std::floor(d.serial());
  long secs = std::lround(frac * 86400.0);
  // Midnight prints no time, nor does a fraction that rounds up to a full day, which would read
  // 24:00:00. A fraction of 0.75 gives 64800 seconds, " 18:00:00".
  if (secs > 0 && secs < 86400) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
    out += buf;
  }
  return out;
}

std::optional<wire::Date> parseDateText(std::string_view s) {
  s = trimBlanks(s);
  const std::size_t blank = s.find(' ');
  auto day = wire::Date::parseBr(s.substr(0, blank));
  if (!day || blank == std::string_view::npos) return day;
  std::string_view t = trimBlanks(s.substr(blank));
  int parts[3] = {0, 0, 0};
  int n = 0;
  while (!t.empty() && n < 3) {
    const std::size_t colon = t.find(':');
    const std::string_view p = t.substr(0, colon);
    if (p.empty() || p.size() > 2) return std::nullopt;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), parts[n]);
    if (ec != std::errc() || end != p.data() + p.size()) return std::nullopt;
    ++n;
    if (colon == std::string_view::npos) {
      t = {};
      break;
    }
    t.remove_prefix(colon + 1);
  }
  // Text left after three parts, or an hour without minutes, is refused. Missing seconds stay 0:
  // "06:30" adds 23400 / 86400 of a day.
  if (!t.empty() || n < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const double secs = parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
  return wire::Date(day->serial() + secs / 86400.0);
}

std::string valueAsText(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Null:
      return {};
    case wire::Type::Text:
      return v.text();
    case wire::Type::Number:
      return formatGeneral(v.number());
    case wire::Type::Integer:
      return std::to_string(v.integer());
    case wire::Type::Boolean:
      return v.boolean() ? "True" : "False";
    case wire::Type::Date:
      return dateText(v.date());
  }
  return {};
}

}  // namespace toolkit::text
