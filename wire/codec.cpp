#include "wire/codec.hpp"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "wire/reply_decoder.hpp"

namespace wire {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Limits that no honest peer comes near; they keep a hostile document from making us allocate
// or loop without bound before the shape check rejects it.
constexpr std::size_t kMaxDocument = std::size_t(1) << 30;
constexpr std::size_t kMaxFields = 1024;
constexpr std::int64_t kMaxFieldSize = 1 << 20;
constexpr std::size_t kMaxNameLength = 256;
constexpr int kMaxByrefIndex = 1023;
// Second decimals in a time of day; "SS" and its decimals must also fit one 64-bit integer.
constexpr std::size_t kMaxFractionDigits = 30;
constexpr std::uint64_t kMaxSecondDigits = std::uint64_t(1) << 62;
constexpr std::uint64_t kMaxSecondTenths = kMaxSecondDigits / 10;
// Parsers are kept per thread for small documents only: a parser never gives back the buffers
// it grew for a large packet.
constexpr std::size_t kReuseParserUpTo = std::size_t(1) << 20;

const double kFirstDay = Date::fromCivil(1, 1, 1).serial();
const double kLastDay = Date::fromCivil(9999, 12, 31).serial();

// ---------------------------------------------------------------------------------------------
// Messages

// A short, printable rendering of what was found, for error messages.
std::string shorten(std::string s, std::size_t max = 48) {
  if (s.size() <= max) return s;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // UTF-8 lead
  s.resize(cut);
  return s + "…";
}

std::string inQuotes(std::string_view s) {
  std::string out = "\"";
  for (char c : shorten(std::string(s))) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += '?';
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string describe(element e) {
  switch (e.type()) {
    case element_type::STRING:
      return inQuotes(std::string_view(e.get_string().value_unsafe()));
    case element_type::NULL_VALUE:
      return "null";
    default:
      return shorten(simdjson::minify(e));
  }
}

[[noreturn]] void fail(const std::string& what) {
  throw DecodeError(what);
}

// Runs f and puts "where: " in front of any DecodeError it raises.
template <class F>
auto within(const std::string& where, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const DecodeError& e) {
    throw DecodeError(where + ": " + e.what());
  }
}

template <class F>
auto withinEncode(const std::string& where, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EncodeError& e) {
    throw EncodeError(where + ": " + e.what());
  }
}

// ---------------------------------------------------------------------------------------------
// Dates

bool digitsAt(std::string_view t, std::size_t pos, std::size_t n, int& out) {
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// The time of day is read and written in extended precision: the serial is the double nearest
// to day + seconds / 86400, and the writer aims at the middle of the serial's rounding interval,
// so every serial with a time of day comes back exactly, also on day 0 where a time-only value
// keeps all 53 bits of its fraction. The seconds are their digits as one integer over a power
// of ten.
static_assert(std::numeric_limits<long double>::digits >= 64, "needs an extended long double");

long double powerOfTen(std::size_t n) {
  long double p = 1;
  for (std::size_t i = 0; i < n; ++i) p *= 10;
  return p;
}

double serialOf(double day, int hh, int mm, std::uint64_t secDigits, std::size_t fracDigits) {
  const long double seconds =
      static_cast<long double>(secDigits) / powerOfTen(fracDigits) + (hh * 3600 + mm * 60);
  return static_cast<double>(static_cast<long double>(day) + seconds / 86400.0L);
}

std::optional<std::string> wireDateText(Date d);

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS[.fraction]".
std::optional<Date> parseWireDate(std::string_view t) {
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  int y, m, d;
  if (!digitsAt(t, 0, 4, y) || !digitsAt(t, 5, 2, m) || !digitsAt(t, 8, 2, d)) return std::nullopt;
  const auto day = Date::tryFromCivil(y, m, d);
  if (!day || t.size() == 10) return day;
  if (t.size() < 19 || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  int hh, mm, ss;
  if (!digitsAt(t, 11, 2, hh) || !digitsAt(t, 14, 2, mm) || !digitsAt(t, 17, 2, ss))
    return std::nullopt;
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  std::uint64_t digits = static_cast<std::uint64_t>(ss);
  std::size_t fracDigits = 0;
  if (t.size() > 19) {
    const std::string_view frac = t.substr(20);
    if (t[19] != '.' || frac.empty() || frac.size() > kMaxFractionDigits) return std::nullopt;
    for (char c : frac) {
      if (c < '0' || c > '9' || digits >= kMaxSecondDigits / 10) return std::nullopt;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    }
    fracDigits = frac.size();
  }
  const Date result(serialOf(day->serial(), hh, mm, digits, fracDigits));
  // A few instants a hair before day 0 cannot be written back exactly; refusing them here
  // keeps every accepted date re-encodable.
  if (!wireDateText(result)) return std::nullopt;
  return result;
}

void writeDayDigits(char* p, const CivilDate& c) {
  auto put = [&](int v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    p += n;
  };
  put(c.year, 4);
  *p++ = '-';
  put(c.month, 2);
  *p++ = '-';
  put(c.day, 2);
}

// "THH:MM:SS" and the decimals (trailing zeros dropped) of `units` 10^-fracDigits seconds.
std::string timeText(int hh, int mm, std::uint64_t units, std::size_t fracDigits) {
  const auto scale = static_cast<std::uint64_t>(powerOfTen(std::min<std::size_t>(fracDigits, 18)));
  char buf[64];
  std::uint64_t whole = units, frac = 0;
  if (fracDigits <= 18) {  // beyond, the seconds are below 1 and whole stays 0
    whole = units / scale;
    frac = units % scale;
  } else {
    whole = 0;
    frac = units;
  }
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02u", hh, mm, static_cast<unsigned>(whole));
  std::string out = buf;
  if (frac != 0) {
    while (frac % 10 == 0) {
      frac /= 10;
      --fracDigits;
    }
    std::snprintf(buf, sizeof buf, ".%0*llu", static_cast<int>(fracDigits),
                  static_cast<unsigned long long>(frac));
    out += buf;
  }
  return out;
}

// The text of a non-empty date, or nullopt when it has none. The time of day is written with
// the fewest second decimals that read back to the same serial, so the value survives exactly.
std::optional<std::string> wireDateText(Date d) {
  const double s = d.serial();
  if (!std::isfinite(s)) return std::nullopt;
  const double day = std::floor(s);
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  char buf[16];
  writeDayDigits(buf, Date(day).civil());
  const std::string date(buf, 10);
  if (s == day) return date;
  // Seconds since midnight, nearer to the serial than any rounding on the way back (the
  // difference is exact in a long double but for serials a hair before day 0).
  const long double seconds =
      (static_cast<long double>(s) - static_cast<long double>(day)) * 86400.0L;
  const long double minutes = std::floor(seconds / 60);
  const int hh = static_cast<int>(minutes) / 60, mm = static_cast<int>(minutes) % 60;
  const long double inMinute = seconds - minutes * 60;
  if (hh > 23) return std::nullopt;
  for (std::size_t digits = 0; digits <= kMaxFractionDigits; ++digits) {
    const long double units = std::nearbyint(inMinute * powerOfTen(digits));
    if (units >= 60.0L * powerOfTen(digits)) continue;  // rounds up to the next minute
    if (units >= static_cast<long double>(kMaxSecondTenths)) break;
    const auto u = static_cast<std::uint64_t>(units);
    if (serialOf(day, hh, mm, u, digits) == s) return date + timeText(hh, mm, u, digits);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
 public:
  explicit Writer(std::size_t hint = 256) { buf_.resize(std::max<std::size_t>(hint, 64)); }

  char* room(std::size_t n) {
    if (len_ + n > buf_.size()) [[unlikely]]
      grow(n);
    return buf_.data() + len_;
  }
  void put(char c) {
    *room(1) = c;
    ++len_;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    len_ += s.size();
  }
  void back(char c) {  // replaces a trailing separator, or appends
    if (len_ > 0 && buf_[len_ - 1] == ',')
      buf_[len_ - 1] = c;
    else
      put(c);
  }

  void string(std::string_view s) {
    char* const start = room(s.size() * 6 + 2);
    char* p = start;
    *p++ = '"';
    // Eight bytes at a time while none of them needs an escape: most texts are plain.
    const char* in = s.data();
    const char* const end = in + s.size();
    while (end - in >= 8) {
      std::uint64_t w;
      std::memcpy(&w, in, 8);
      if (needsEscape(w)) break;
      std::memcpy(p, in, 8);
      p += 8;
      in += 8;
    }
    for (unsigned char c : std::string_view(in, static_cast<std::size_t>(end - in))) {
      if (c >= 0x20 && c != '"' && c != '\\') {
        *p++ = static_cast<char>(c);
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"':
          *p++ = '"';
          break;
        case '\\':
          *p++ = '\\';
          break;
        case '\n':
          *p++ = 'n';
          break;
        case '\r':
          *p++ = 'r';
          break;
        case '\t':
          *p++ = 't';
          break;
        case '\b':
          *p++ = 'b';
          break;
        case '\f':
          *p++ = 'f';
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = kHex[c >> 4];
          *p++ = kHex[c & 15];
        }
      }
    }
    *p++ = '"';
    len_ += static_cast<std::size_t>(p - start);
  }

  // Always with a '.' or an exponent, so that a number never reads back as an integer.
  void number(double d) {
    if (!std::isfinite(d)) throw EncodeError("a number must be finite to travel");
    char* const start = room(32);
    if (char* end = cents(d, start)) {
      len_ += static_cast<std::size_t>(end - start);
      return;
    }
    auto r = std::to_chars(start, start + 30, d);
    char* p = r.ptr;
    bool marked = false;
    for (char* q = start; q < p; ++q)
      if (*q == '.' || *q == 'e') {
        marked = true;
        break;
      }
    if (!marked) {
      *p++ = '.';
      *p++ = '0';
    }
    len_ += static_cast<std::size_t>(p - start);
  }

  void integer(std::int64_t i) {
    char* const start = room(24);
    len_ += static_cast<std::size_t>(std::to_chars(start, start + 24, i).ptr - start);
  }

  // `column` is the field's position in a packet row: a column tends to repeat its last day
  // (the rows of one document), whose digits are kept per column.
  void date(Date d, std::size_t column = 0) {
    const double s = d.serial();
    if (s == std::floor(s) && s >= kFirstDay && s <= kLastDay) {  // no time of day: most dates
      DayText& last = lastDays_[column % kDaySlots];
      if (s != last.serial) {
        writeDayDigits(last.text, d.civil());
        last.serial = s;
      }
      char* p = room(12);
      *p = '"';
      std::memcpy(p + 1, last.text, 10);
      p[11] = '"';
      len_ += 12;
      return;
    }
    auto text = wireDateText(d);
    if (!text) throw EncodeError("the date " + std::to_string(d.serial()) + " has no wire form");
    put('"');
    put(*text);
    put('"');
  }

  std::size_t size() const { return len_; }
  const char* data() const { return buf_.data(); }

  std::string take() {
    buf_.resize(len_);
    // A buffer that grew by doubling is at most twice its text and goes away with the answer;
    // copying a large answer into a tight one costs more than the memory it gives back.
    if (buf_.capacity() > 2 * len_ + 1024) buf_.shrink_to_fit();
    return std::move(buf_);
  }

 private:
  void grow(std::size_t n) { buf_.resize(std::max(buf_.size() * 2, len_ + n)); }

  // True when one of the eight bytes is a control character, a quote or a backslash.
  static bool needsEscape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    const auto zeroIn = [&](std::uint64_t x) { return (x - ones) & ~x & high; };
    const std::uint64_t control = (w - ones * 0x20) & ~w & high;  // a byte below 0x20
    return (control | zeroIn(w ^ (ones * '"')) | zeroIn(w ^ (ones * '\\'))) != 0;
  }

  // Amounts are most of the numbers: a double that is exactly the nearest one to a whole number
  // of cents with a fraction is written as that decimal, which is also the shortest text that
  // reads back to it (fewer than 16 significant digits) and shorter than the exponent form.
  // Zero too. Anything else (whole numbers, rates, more decimals) takes to_chars. Returns the
  // end of what was written, or nullptr when the number is not of that kind.
  static char* cents(double d, char* p) {
    if (d == 0) {
      if (std::signbit(d)) return nullptr;
      strcpy(p, "0.0");
      return p + 3;
    }
    if (!(std::fabs(d) < 1e13)) return nullptr;
    const double scaled = std::nearbyint(d * 100);
    const auto c = static_cast<std::int64_t>(scaled);
    if (c % 100 == 0 || static_cast<double>(c) / 100.0 != d) return nullptr;
    std::uint64_t a = c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
    if (c < 0) *p++ = '-';
    p = std::to_chars(p, p + 24, a / 100).ptr;
    *p++ = '.';
    const auto frac = static_cast<unsigned>(a % 100);
    *p++ = static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) *p++ = static_cast<char>('0' + frac % 10);
    return p;
  }

  std::string buf_;
  std::size_t len_ = 0;
  struct DayText {
    double serial = std::numeric_limits<double>::quiet_NaN();  // equal to no day
    char text[10]{};
  };
  static constexpr std::size_t kDaySlots = 16;
  DayText lastDays_[kDaySlots];
};

bool validUtf8(std::string_view s) {
  return simdjson::validate_utf8(s.data(), s.size());
}

// ---------------------------------------------------------------------------------------------
// Encoding

void writeScalar(Writer& w, const Value& v) {
  switch (v.type()) {
    case Type::Null:
      w.put("null");
      return;
    case Type::Text:
      w.string(v.text());
      return;
    case Type::Number:
      w.number(v.number());
      return;
    case Type::Integer:
      w.integer(v.integer());
      return;
    case Type::Boolean:
      w.put(v.boolean() ? "true" : "false");
      return;
    case Type::Date:
      w.put("{\"date\":");
      if (v.date().empty())
        w.put("null");
      else
        w.date(v.date());
      w.put('}');
      return;
  }
}

// One value of a packet row, written by its field's type.
void writeCell(Writer& w, const Value& v, Type t, std::size_t column) {
  if (v.isNull()) {
    w.put("null");
    return;
  }
  if (v.type() != t)
    throw EncodeError(std::string(typeName(t)) + " field holds a " +
                      std::string(typeName(v.type())) + " value");
  switch (t) {
    case Type::Text:
      w.string(v.text());
      return;
    case Type::Number:
      w.number(v.number());
      return;
    case Type::Integer:
      w.integer(v.integer());
      return;
    case Type::Boolean:
      w.put(v.boolean() ? "true" : "false");
      return;
    case Type::Date:
      if (v.date().empty())
        w.put("null");
      else
        w.date(v.date(), column);
      return;
    case Type::Null:
      w.put("null");
      return;
  }
}

void writeRow(Writer& w, const Packet& p, const Row& row, std::size_t r, bool allowEmpty) {
  const std::size_t nf = p.fields.size();
  if (row.size() != nf && !(allowEmpty && row.empty()))
    throw EncodeError("row " + std::to_string(r + 1) + ": has " + std::to_string(row.size()) +
                      " values, the packet has " + std::to_string(nf) + " fields");
  w.put('[');
  for (std::size_t f = 0; f < row.size(); ++f) {
    try {
      writeCell(w, row[f], p.fields[f].type, f);
    } catch (const EncodeError& e) {
      throw EncodeError("row " + std::to_string(r + 1) + ", field " + p.fields[f].name + ": " +
                        e.what());
    }
    w.put(',');
  }
  w.back(']');
}

// The encoders refuse what the decoders would refuse, so that a peer never gets a document that
// it cannot read back.
void checkName(std::string_view name, const std::string& what) {
  if (name.empty()) throw EncodeError(what + " is empty");
  if (name.size() > kMaxNameLength)
    throw EncodeError(what + " is longer than " + std::to_string(kMaxNameLength) + " bytes");
}

void writePacket(Writer& w, const Packet& p) {
  const bool delta = p.isDelta();
  if (delta && p.states.size() != p.rows.size())
    throw EncodeError("delta packet has " + std::to_string(p.states.size()) + " row states for " +
                      std::to_string(p.rows.size()) + " rows");
  if (p.originals.size() != (delta ? p.rows.size() : 0))
    throw EncodeError("packet has " + std::to_string(p.originals.size()) + " original rows for " +
                      std::to_string(p.rows.size()) + " rows" +
                      (delta ? "" : " and no row states"));
  if (p.fields.size() > kMaxFields)
    throw EncodeError("a packet has at most " + std::to_string(kMaxFields) + " fields");
  w.put("{\"fields\":[");
  for (std::size_t i = 0; i < p.fields.size(); ++i) {
    const FieldDef& f = p.fields[i];
    const std::string where = "field " + std::to_string(i + 1) + " (" + f.name + "): ";
    if (f.type == Type::Null) throw EncodeError(where + "has no type");
    checkName(f.name, where + "name");
    if (f.size < 0 || f.size > kMaxFieldSize)
      throw EncodeError(where + "size " + std::to_string(f.size) + " is out of range");
    for (std::size_t j = 0; j < i; ++j)
      if (p.fields[j].name == f.name) throw EncodeError(where + "repeated name");
    w.put("{\"name\":");
    w.string(f.name);
    w.put(",\"type\":\"");
    w.put(typeName(f.type));
    w.put('"');
    if (f.size != 0) {
      w.put(",\"size\":");
      w.integer(f.size);
    }
    w.put("},");
  }
  w.back(']');
  w.put(",\"rows\":[");
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    writeRow(w, p, p.rows[r], r, false);
    w.put(',');
  }
  w.back(']');
  if (delta) {
    w.put(",\"states\":[");
    for (RowState s : p.states) {
      w.put('"');
      w.put(rowStateName(s));
      w.put("\",");
    }
    w.back(']');
    w.put(",\"originals\":[");
    for (std::size_t r = 0; r < p.originals.size(); ++r) {
      writeRow(w, p, p.originals[r], r, true);
      w.put(',');
    }
    w.back(']');
  }
  w.put('}');
}

void writeNode(Writer& w, const Node& n) {
  if (n.isValue()) return writeScalar(w, n.value());
  if (n.isPacket()) return withinEncode("packet", [&] { writePacket(w, n.packet()); });
  w.put('[');
  const auto& a = n.array();
  for (std::size_t i = 0; i < a.size(); ++i) {
    withinEncode("[" + std::to_string(i) + "]", [&] { writeNode(w, a[i]); });
    w.put(',');
  }
  w.back(']');
}

// Where the first text that is not UTF-8 sits, in the words of the error messages; "" if none.
std::string badTextIn(const Value& v) {
  return v.type() == Type::Text && !validUtf8(v.text()) ? "text is not valid UTF-8" : "";
}

std::string badTextIn(const Packet& p) {
  for (const FieldDef& f : p.fields)
    if (!validUtf8(f.name)) return "a field name is not valid UTF-8";
  const auto scan = [&](const std::vector<Row>& rows, const char* prefix) -> std::string {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t f = 0; f < rows[r].size() && f < p.fields.size(); ++f)
        if (!badTextIn(rows[r][f]).empty())
          return prefix + std::string("row ") + std::to_string(r + 1) + ", field " +
                 p.fields[f].name + ": text is not valid UTF-8";
    return "";
  };
  std::string where = scan(p.rows, "");
  return where.empty() ? scan(p.originals, "originals: ") : where;
}

std::string badTextIn(const Node& n) {
  if (n.isValue()) return badTextIn(n.value());
  if (n.isPacket()) {
    const std::string where = badTextIn(n.packet());
    return where.empty() ? "" : "packet: " + where;
  }
  for (std::size_t i = 0; i < n.array().size(); ++i) {
    const std::string where = badTextIn(n.array()[i]);
    if (!where.empty()) return "[" + std::to_string(i) + "]: " + where;
  }
  return "";
}

// Texts are checked once on the whole document; only a failure pays for finding the culprit,
// which `locate` names.
template <class Locate>
std::string finish(Writer& w, const char* what, Locate&& locate) {
  if (!validUtf8(std::string_view(w.data(), w.size()))) {
    std::string where = locate();
    if (where.empty()) where = "contains text that is not valid UTF-8";
    throw EncodeError(std::string(what) + ": " + where);
  }
  return w.take();
}

std::size_t packetSizeHint(const Packet& p) {
  return 64 + p.fields.size() * 48 +
         (p.rows.size() + p.originals.size()) * (p.fields.size() * 10 + 4);
}

// The packets inside a node: a reply of several large packets is written into one buffer
// sized for all of them instead of doubling its way up.
std::size_t nodeSizeHint(const Node& n) {
  if (n.isPacket()) return packetSizeHint(n.packet());
  if (!n.isArray()) return 32;
  std::size_t sum = 16;
  for (const Node& e : n.array()) sum += nodeSizeHint(e);
  return sum;
}

// ---------------------------------------------------------------------------------------------
// Decoding

// Parses a whole document with `parser`; the DOM parser rejects anything after the first value.
// `padded`: SIMDJSON_PADDING bytes after the document may be read (never written), and the
// parser reads it where it is instead of copying it into a padded buffer first.
template <class F>
auto parseWith(simdjson::dom::parser& parser, std::string_view json, bool padded, F&& f)
    -> decltype(f(std::declval<element>())) {
  if (json.size() > kMaxDocument)
    fail("document of " + std::to_string(json.size()) + " bytes is larger than the limit of " +
         std::to_string(kMaxDocument));
  element root;
  if (auto err = parser.parse(json.data(), json.size(), !padded).get(root)) {
    // simdjson says what but not where; a second reader finds the offset on this rare path.
    struct Sax : nlohmann::json::json_sax_t {
      std::size_t at = 0;
      bool found = false;
      bool null() override { return true; }
      bool boolean(bool) override { return true; }
      bool number_integer(number_integer_t) override { return true; }
      bool number_unsigned(number_unsigned_t) override { return true; }
      bool number_float(number_float_t, const string_t&) override { return true; }
      bool string(string_t&) override { return true; }
      bool binary(binary_t&) override { return true; }
      bool start_object(std::size_t) override { return true; }
      bool key(string_t&) override { return true; }
      bool end_object() override { return true; }
      bool start_array(std::size_t) override { return true; }
      bool end_array() override { return true; }
      bool parse_error(std::size_t pos, const std::string&,
                       const nlohmann::detail::exception&) override {
        at = pos;
        found = true;
        return false;
      }
    } sax;
    std::string where;
    if (json.size() < kReuseParserUpTo * 64) {
      nlohmann::json::sax_parse(json.begin(), json.end(), &sax,
                                nlohmann::json::input_format_t::json, true);
      if (sax.found) where = " at byte " + std::to_string(sax.at);
    }
    fail("malformed JSON" + where + ": " + simdjson::error_message(err));
  }
  return f(root);
}

// The free decoders' parser: kept per thread for small documents, of its own for a large one
// (a client session keeps its own in a ReplyDecoder instead).
template <class F>
auto withDocument(std::string_view json, F&& f) -> decltype(f(std::declval<element>())) {
  if (json.size() <= kReuseParserUpTo) {
    thread_local simdjson::dom::parser parser;
    return parseWith(parser, json, false, std::forward<F>(f));
  }
  simdjson::dom::parser parser;
  return parseWith(parser, json, false, std::forward<F>(f));
}

object asObject(element e, const char* what) {
  object o;
  if (e.get_object().get(o)) fail(std::string(what) + " must be an object, got " + describe(e));
  return o;
}

array asArray(element e, const char* what) {
  array a;
  if (e.get_array().get(a)) fail(std::string(what) + " must be an array, got " + describe(e));
  return a;
}

std::string_view asString(element e, const char* what) {
  std::string_view s;
  if (e.get_string().get(s)) fail(std::string(what) + " must be a string, got " + describe(e));
  return s;
}

std::string asName(element e, const char* what) {
  const std::string_view s = asString(e, what);
  if (s.empty()) fail(std::string(what) + " is empty");
  if (s.size() > kMaxNameLength)
    fail(std::string(what) + " is longer than " + std::to_string(kMaxNameLength) + " bytes");
  return std::string(s);
}

// Collects the members of an object by name, refusing unknown and repeated keys.
template <std::size_t N>
struct Members {
  const char* names[N];
  element values[N]{};
  bool present[N]{};

  void read(object o, const char* what) {
    for (auto kv : o) {
      std::size_t i = 0;
      while (i < N && kv.key != names[i]) ++i;
      if (i == N) fail(std::string(what) + ": unknown key " + inQuotes(kv.key));
      if (present[i]) fail(std::string(what) + ": repeated key " + inQuotes(kv.key));
      present[i] = true;
      values[i] = kv.value;
    }
  }
  bool has(std::size_t i) const { return present[i]; }
  element operator[](std::size_t i) const { return values[i]; }
};

[[noreturn]] void expected(const char* kind, element e) {
  fail(std::string("expected ") + kind + ", got " + describe(e));
}

// One value of a packet row, read by its field's type.
Value readCell(element e, Type t) {
  const element_type et = e.type();
  if (et == element_type::NULL_VALUE) return {};
  switch (t) {
    case Type::Text:
      if (et != element_type::STRING) expected("a text", e);
      return Value(e.get_string().value_unsafe());
    case Type::Number:
      if (et == element_type::DOUBLE) return Value(e.get_double().value_unsafe());
      if (et == element_type::INT64)
        return Value(static_cast<double>(e.get_int64().value_unsafe()));
      if (et == element_type::UINT64)
        return Value(static_cast<double>(e.get_uint64().value_unsafe()));
      expected("a number", e);
    case Type::Integer:
      if (et == element_type::INT64) return Value(e.get_int64().value_unsafe());
      if (et == element_type::UINT64) fail("integer " + describe(e) + " is out of range");
      expected("an integer", e);
    case Type::Boolean:
      if (et != element_type::BOOL) expected("a boolean", e);
      return Value(e.get_bool().value_unsafe());
    case Type::Date: {
      if (et != element_type::STRING) expected("a date", e);
      const auto d = parseWireDate(e.get_string().value_unsafe());
      if (!d) expected("a date", e);
      // Day 0 is the empty date, which a packet holds as null.
      return d->empty() ? Value() : Value(*d);
    }
    case Type::Null:
      break;
  }
  expected("a value", e);
}

// `row` holds one null per field.
void readRow(array a, const Packet& p, std::size_t r, Row& row) {
  const std::size_t nf = p.fields.size();
  std::size_t f = 0;
  for (element e : a) {
    if (f == nf) break;
    try {
      row[f] = readCell(e, p.fields[f].type);
    } catch (const DecodeError& err) {
      fail("row " + std::to_string(r + 1) + ", field " + p.fields[f].name + ": " + err.what());
    }
    ++f;
  }
}

std::size_t widthOf(array a) {
  std::size_t n = 0;
  for (auto it = a.begin(); it != a.end(); ++it) ++n;
  return n;
}

Packet readPacket(element root) {
  Members<4> m{{"fields", "rows", "states", "originals"}};
  m.read(asObject(root, "a data packet"), "data packet");
  if (!m.has(0)) fail("data packet: \"fields\" is missing");
  if (!m.has(1)) fail("data packet: \"rows\" is missing");
  if (m.has(2) != m.has(3)) fail("data packet: a delta needs both \"states\" and \"originals\"");

  Packet p;
  std::set<std::string> names;
  std::size_t index = 0;
  for (element fe : asArray(m[0], "\"fields\"")) {
    ++index;
    within("field " + std::to_string(index), [&] {
      if (p.fields.size() == kMaxFields)
        fail("a packet has at most " + std::to_string(kMaxFields) + " fields");
      Members<3> fm{{"name", "type", "size"}};
      fm.read(asObject(fe, "a field"), "field");
      if (!fm.has(0)) fail("\"name\" is missing");
      if (!fm.has(1)) fail("\"type\" is missing");
      FieldDef f;
      f.name = asName(fm[0], "\"name\"");
      const std::string_view typeText = asString(fm[1], "\"type\"");
      if (!parseTypeName(typeText, f.type)) fail("unknown type " + inQuotes(typeText));
      if (fm.has(2)) {
        std::int64_t size = 0;
        if (fm[2].get_int64().get(size) || size < 0 || size > kMaxFieldSize)
          fail("\"size\" must be an integer from 0 to " + std::to_string(kMaxFieldSize) + ", got " +
               describe(fm[2]));
        f.size = static_cast<int>(size);
      }
      p.fields.push_back(std::move(f));
    });
    if (!names.insert(p.fields.back().name).second)
      fail("field " + std::to_string(index) + ": repeated name " + p.fields.back().name);
  }
  const std::size_t nf = p.fields.size();

  RowBlocks blocks;
  auto readRows = [&](element e, const char* what, std::vector<Row>& out, bool allowEmpty) {
    array rows = asArray(e, what);
    const std::string prefix = allowEmpty ? std::string(what) + ": " : std::string();
    out.reserve(rows.size());
    std::size_t r = 0;
    for (element re : rows) {
      array a;
      if (re.get_array().get(a))
        fail(prefix + "row " + std::to_string(r + 1) + " must be an array, got " + describe(re));
      const std::size_t width = a.size() < 0xFFFFFF ? a.size() : widthOf(a);
      if (width != nf && !(allowEmpty && width == 0))
        fail(prefix + "row " + std::to_string(r + 1) + " has " + std::to_string(width) +
             " values, the packet has " + std::to_string(nf) + " fields");
      out.push_back(blocks.make(width));
      if (width == 0) {
      } else if (allowEmpty) {
        within(what, [&] { readRow(a, p, r, out.back()); });
      } else {
        readRow(a, p, r, out.back());
      }
      ++r;
    }
  };
  readRows(m[1], "\"rows\"", p.rows, false);

  if (m.has(2)) {
    array states = asArray(m[2], "\"states\"");
    std::size_t r = 0;
    p.states.reserve(p.rows.size());
    for (element se : states) {
      ++r;
      std::string_view s;
      if (se.get_string().get(s))
        fail("states: row " + std::to_string(r) + ": expected a row state, got " + describe(se));
      static constexpr RowState kStates[] = {RowState::Unchanged, RowState::Inserted,
                                             RowState::Modified, RowState::Deleted};
      const RowState* hit = std::find_if(std::begin(kStates), std::end(kStates),
                                         [&](RowState k) { return rowStateName(k) == s; });
      if (hit == std::end(kStates))
        fail("states: row " + std::to_string(r) + ": unknown row state " + inQuotes(s));
      p.states.push_back(*hit);
    }
    if (p.states.size() != p.rows.size())
      fail("data packet: " + std::to_string(p.states.size()) + " row states for " +
           std::to_string(p.rows.size()) + " rows");
    readRows(m[3], "originals", p.originals, true);
    if (p.originals.size() != p.rows.size())
      fail("data packet: " + std::to_string(p.originals.size()) + " original rows for " +
           std::to_string(p.rows.size()) + " rows");
  }
  return p;
}

Node readNode(element e) {
  switch (e.type()) {
    case element_type::NULL_VALUE:
      return Node();
    case element_type::BOOL:
      return Node(Value(e.get_bool().value_unsafe()));
    case element_type::STRING:
      return Node(Value(e.get_string().value_unsafe()));
    case element_type::INT64:
      return Node(Value(e.get_int64().value_unsafe()));
    case element_type::UINT64:
      fail("integer " + describe(e) + " is out of range");
    case element_type::DOUBLE:
      return Node(Value(e.get_double().value_unsafe()));
    case element_type::ARRAY: {
      Node::Array out;
      std::size_t i = 0;
      const array items = e.get_array().value_unsafe();
      for (element item : items) {
        out.push_back(within("[" + std::to_string(i) + "]", [&] { return readNode(item); }));
        ++i;
      }
      return Node(std::move(out));
    }
    case element_type::OBJECT: {
      object o = e.get_object().value_unsafe();
      element tag;
      if (o.size() == 1 && o.at_key("date").get(tag) == simdjson::SUCCESS) {
        if (tag.is_null()) return Node(Value(Date()));
        if (!tag.is_string())
          fail("a tagged date must hold a string or null, got " + describe(tag));
        const auto d = parseWireDate(tag.get_string().value_unsafe());
        if (!d) expected("a date", tag);
        return Node(Value(*d));
      }
      element unused;
      if (o.at_key("fields").get(unused) == simdjson::SUCCESS)
        return within("packet", [&] { return Node(readPacket(e)); });
      fail("an object must be a data packet or a tagged date, got " + describe(e));
    }
  }
  fail("unexpected JSON value " + describe(e));
}

}  // namespace

std::string encodePacket(const Packet& p) {
  Writer w(packetSizeHint(p));
  writePacket(w, p);
  return finish(w, "packet", [&] { return badTextIn(p); });
}

Packet decodePacket(std::string_view json) {
  return withDocument(json, [](element root) { return readPacket(root); });
}

std::string encodeNode(const Node& n) {
  Writer w(nodeSizeHint(n));
  writeNode(w, n);
  return finish(w, "value", [&] { return badTextIn(n); });
}

Node decodeNode(std::string_view json) {
  return withDocument(json, [](element root) { return readNode(root); });
}

std::string encodeCall(const Call& c) {
  checkName(c.module, "call: module");
  checkName(c.method, "call: method");
  Writer w;
  w.put("{\"module\":");
  w.string(c.module);
  w.put(",\"method\":");
  w.string(c.method);
  w.put(",\"args\":[");
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    withinEncode("args[" + std::to_string(i) + "]", [&] { writeNode(w, c.args[i]); });
    w.put(',');
  }
  w.back(']');
  w.put('}');
  return finish(w, "call", [&] {
    if (!validUtf8(c.module) || !validUtf8(c.method)) return std::string("name is not UTF-8");
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      const std::string where = badTextIn(c.args[i]);
      if (!where.empty()) return "args[" + std::to_string(i) + "]: " + where;
    }
    return std::string();
  });
}

Call decodeCall(std::string_view json) {
  return withDocument(json, [](element root) {
    Members<3> m{{"module", "method", "args"}};
    m.read(asObject(root, "a call"), "call");
    for (std::size_t i = 0; i < 3; ++i)
      if (!m.has(i)) fail(std::string("call: \"") + m.names[i] + "\" is missing");
    Call c;
    c.module = asName(m[0], "call: \"module\"");
    c.method = asName(m[1], "call: \"method\"");
    std::size_t i = 0;
    for (element a : asArray(m[2], "call: \"args\"")) {
      c.args.push_back(within("args[" + std::to_string(i) + "]", [&] { return readNode(a); }));
      ++i;
    }
    return c;
  });
}

std::string encodeReply(const Reply& r) {
  std::size_t hint = 256 + nodeSizeHint(r.result);
  for (const auto& entry : r.byref) hint += nodeSizeHint(entry.second);
  Writer w(hint);
  w.put('{');
  if (!r.fault || !r.result.isNull()) {
    w.put("\"result\":");
    withinEncode("result", [&] { writeNode(w, r.result); });
    w.put(',');
  }
  if (!r.byref.empty()) {
    w.put("\"byref\":{");
    for (const auto& entry : r.byref) {
      const int index = entry.first;
      const Node& node = entry.second;
      if (index < 0 || index > kMaxByrefIndex)
        throw EncodeError("byref: argument index " + std::to_string(index) + " is out of range");
      w.put('"');
      w.integer(index);
      w.put("\":");
      withinEncode("byref[" + std::to_string(index) + "]", [&] { writeNode(w, node); });
      w.put(',');
    }
    w.back('}');
    w.put(',');
  }
  if (r.fault) {
    w.put("\"fault\":");
    w.string(*r.fault);
    w.put(',');
  }
  w.back('}');
  return finish(w, "reply", [&] {
    std::string where = badTextIn(r.result);
    if (!where.empty()) return "result: " + where;
    for (const auto& entry : r.byref) {
      where = badTextIn(entry.second);
      if (!where.empty()) return "byref[" + std::to_string(entry.first) + "]: " + where;
    }
    return r.fault && !validUtf8(*r.fault) ? std::string("fault: text is not valid UTF-8")
                                           : std::string();
  });
}

namespace {

Reply readReply(element root) {
  Members<3> m{{"result", "byref", "fault"}};
  m.read(asObject(root, "a reply"), "reply");
  if (!m.has(0) && !m.has(2)) fail("reply: has neither \"result\" nor \"fault\"");
  Reply r;
  if (m.has(0)) r.result = within("result", [&] { return readNode(m[0]); });
  if (m.has(1)) {
    for (auto kv : asObject(m[1], "reply: \"byref\"")) {
      const std::string_view key = kv.key;
      int index = 0;
      auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
      const bool canonical = !key.empty() && (key == "0" || key[0] != '0');
      if (ec != std::errc() || p != key.data() + key.size() || !canonical || index < 0 ||
          index > kMaxByrefIndex)
        fail("reply: byref key " + inQuotes(key) + " is not an argument index");
      if (r.byref.count(index)) fail("reply: repeated byref key " + inQuotes(key));
      r.byref.emplace(
          index, within("byref[" + std::string(key) + "]", [&] { return readNode(kv.value); }));
    }
  }
  if (m.has(2)) r.fault = std::string(asString(m[2], "reply: \"fault\""));
  return r;
}

}  // namespace

Reply decodeReply(std::string_view json) {
  return withDocument(json, readReply);
}

std::string encodeQuery(const Query& q) {
  checkName(q.name, "query: name");
  for (const auto& param : q.params) checkName(param.first, "query: parameter name");
  Writer w;
  w.put("{\"name\":");
  w.string(q.name);
  w.put(",\"params\":{");
  for (const auto& param : q.params) {
    const std::string& name = param.first;
    const Value& value = param.second;
    w.string(name);
    w.put(':');
    withinEncode("params." + name, [&] { writeScalar(w, value); });
    w.put(',');
  }
  w.back('}');
  w.put('}');
  return finish(w, "query", [&] {
    for (const auto& param : q.params) {
      if (!validUtf8(param.first)) return std::string("a parameter name is not valid UTF-8");
      const std::string where = badTextIn(param.second);
      if (!where.empty()) return "params." + param.first + ": " + where;
    }
    return std::string();
  });
}

Query decodeQuery(std::string_view json) {
  return withDocument(json, [](element root) {
    Members<2> m{{"name", "params"}};
    m.read(asObject(root, "a query"), "query");
    if (!m.has(0)) fail("query: \"name\" is missing");
    if (!m.has(1)) fail("query: \"params\" is missing");
    Query q;
    q.name = asName(m[0], "query: \"name\"");
    for (auto kv : asObject(m[1], "query: \"params\"")) {
      const std::string key(kv.key);
      if (key.empty() || key.size() > kMaxNameLength)
        fail("query: parameter name " + inQuotes(key) + " is empty or too long");
      if (q.params.count(key)) fail("query: repeated parameter " + inQuotes(key));
      Node n = within("params." + key, [&] { return readNode(kv.value); });
      if (!n.isValue()) fail("query: params." + key + ": a query parameter must be a single value");
      q.params.emplace(key, n.value());
    }
    return q;
  });
}

// ---------------------------------------------------------------------------------------------
// The kept parser of a client session

struct ReplyDecoder::Json {
  simdjson::dom::parser parser;
};

void ReplyDecoder::Free::operator()(Json* p) const noexcept {
  delete p;
}

namespace {

// The spare capacity of a std::string is readable, as simdjson's own parse(std::string) takes it.
bool paddedText(const std::string& s) {
  return s.capacity() - s.size() >= simdjson::SIMDJSON_PADDING;
}

}  // namespace

Reply ReplyDecoder::decodeJson(const std::string& json) {
  if (!json_) json_.reset(new Json);
  return parseWith(json_->parser, json, paddedText(json), readReply);
}

Packet ReplyDecoder::decodePacketJson(const std::string& json) {
  if (!json_) json_.reset(new Json);
  return parseWith(json_->parser, json, paddedText(json),
                   [](element root) { return readPacket(root); });
}

std::size_t ReplyDecoder::jsonCapacity() const {
  return json_ ? json_->parser.capacity() : 0;
}

}  // namespace wire
