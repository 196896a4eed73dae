// The encoder's short cuts for amounts, plain texts and repeated dates must write exactly what
// the general path writes: peers and stored replies compare these texts.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "wire/codec.hpp"

namespace {

// The general form of a number inside a packet: the shortest text that reads back the same,
// with ".0" when it would otherwise read as an integer.
std::string generalNumber(double d) {
  // Without a precision to_chars gives the shortest text that reads back exactly, and takes the
  // exponent form when that is shorter: 100 gives "100", 1e7 gives "1e+07".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // Thus 3 becomes "3.0" and -0.0 becomes "-0.0", while 0.5 and 1e+21 stay as they are.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string generalText(const std::string& s) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char the bytes of "ç" would be negative and pass the
  // test for control characters below.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The rows of a one-field packet as written, each cell's text.
std::vector<std::string> cellsOf(const std::string& json) {
  std::vector<std::string> cells;
  auto at = json.find("\"rows\":[");
  EXPECT_NE(at, std::string::npos);
  // Skips the eight characters just found, so that at stands on the bracket of the first row or on
  // the one that closes an empty list.
  at += 8;
  while (json[at] == '[') {
    // One cell per row: up to the row's closing bracket, outside quotes.
    std::size_t end = at + 1;
    bool quoted = false;
    for (; end < json.size(); ++end) {
      // Steps over the escaped character too, otherwise the quote in \" would end the text early.
      if (quoted && json[end] == '\\') {
        ++end;
        continue;
      }
      if (json[end] == '"') quoted = !quoted;
      if (!quoted && json[end] == ']') break;
    }
    // The brackets are left out: the row ["a]"] yields "a]" with its quotes, because the inner
    // bracket was read while quoted.
    cells.push_back(json.substr(at + 1, end - at - 1));
    at = end + 1;
    if (json[at] == ',') ++at;
  }
  return cells;
}

wire::Packet onePacket(wire::Type type, std::vector<wire::Value> values) {
  wire::Packet p;
  p.fields.push_back({"F", type, 0});
  for (auto& v : values) p.rows.push_back({std::move(v)});
  return p;
}

TEST(CodecFastPaths, NumbersAsTheGeneralForm) {
  std::vector<double> numbers;
  // Each cent from -200.00 to 200.00. The list after it adds both zeros, magnitudes on either side
  // of 1e13, decimals with no exact binary form, and the smallest positive double.
  for (std::int64_t c = -20000; c <= 20000; ++c) numbers.push_back(static_cast<double>(c) / 100);
  for (double d : {0.0,
                   -0.0,
                   1e6,
                   1e7,
                   1e12,
                   123456789012.34,
                   9999999999999.99,
                   -9999999999999.99,
                   1e13,
                   1e13 + 0.5,
                   12345678901234.5,
                   0.001,
                   0.015,
                   1.005,
                   2.675,
                   1e-7,
                   1e21,
                   -1e21,
                   0.1 + 0.2,
                   1.0 / 3,
                   4.35,
                   100.1,
                   5e-324})
    numbers.push_back(d);
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937_64 rng(7);
  // The largest amount is 9999999999999.99, one cent below 1e13.
  std::uniform_int_distribution<std::int64_t> cents(-999'999'999'999'999, 999'999'999'999'999);
  std::uniform_real_distribution<double> any(-1e9, 1e9);
  for (int i = 0; i < 20000; ++i) {
    numbers.push_back(static_cast<double>(cents(rng)) / 100);
    numbers.push_back(any(rng));
  }
  std::vector<wire::Value> values(numbers.begin(), numbers.end());
  const std::string json = wire::encodePacket(onePacket(wire::Type::Number, values));
  const auto cells = cellsOf(json);
  // The counts must agree before the cells are read by index.
  ASSERT_EQ(cells.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i)
    ASSERT_EQ(cells[i], generalNumber(numbers[i])) << "number " << i;
  const wire::Packet back = wire::decodePacket(json);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(back.rows[i][0].number(), numbers[i]) << cells[i];
    // -0.0 and 0.0 compare equal, so a lost sign shows up only here.
    ASSERT_EQ(std::signbit(back.rows[i][0].number()), std::signbit(numbers[i])) << cells[i];
  }
}

TEST(CodecFastPaths, TextsWithEscapesAtEveryPosition) {
  std::vector<std::string> texts = {
      "", "a", "01234567", "0123456789abcdefXYZ", "ção ações", std::string(200, 'x')};
  // The lengths fall on, just under and just over multiples of eight, and the special character
  // visits each position. A scan that takes several bytes at a time is so tested inside a block,
  // at its edges and in the tail. \x1f is the last control character to be escaped; \x7f must pass
  // unescaped.
  for (char special : {'"', '\\', '\n', '\t', '\x01', '\x1f', '\x7f'})
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 23u})
      for (std::size_t at = 0; at < len; ++at) {
        std::string s(len, 'k');
        s[at] = special;
        texts.push_back(s);
      }
  std::vector<wire::Value> values(texts.begin(), texts.end());
  const std::string json = wire::encodePacket(onePacket(wire::Type::Text, values));
  const auto cells = cellsOf(json);
  ASSERT_EQ(cells.size(), texts.size());
  const wire::Packet back = wire::decodePacket(json);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(cells[i], generalText(texts[i])) << i;
    EXPECT_EQ(std::string(back.rows[i][0].text()), texts[i]) << i;
  }
}

TEST(CodecFastPaths, RepeatedAndAlternatingDatesInSeveralColumns) {
  wire::Packet p;
  for (int f = 0; f < 20; ++f) p.fields.push_back({"D" + std::to_string(f), wire::Type::Date, 0});
  const wire::Date base = wire::Date::fromCivil(2024, 1, 31);
  for (int r = 0; r < 50; ++r) {
    wire::Row row;
    // Even columns hold a date for three rows and then move on: column 0 has the base in rows 0 to
    // 2 and the next day in rows 3 to 5. Odd columns add the row number and change on each row, so
    // column 1 runs 0, 1, 2, then 5 days.
    for (int f = 0; f < 20; ++f)
      row.emplace_back(base.addDays((r / 3) * (f + 1) + (f % 2 ? r : 0)));
    p.rows.push_back(std::move(row));
  }
  // Two odd values break into the pattern of one column, and row 9 returns to it, so a remembered
  // date must not leak into the rows that follow.
  p.rows[7][3] = wire::Value(wire::Date(base.serial() + 0.5));  // with a time of day
  p.rows[8][3] = wire::Value(wire::Date::fromCivil(1, 1, 1));
  const wire::Packet back = wire::decodePacket(wire::encodePacket(p));
  EXPECT_EQ(back, p);
  EXPECT_NE(wire::encodePacket(p).find("\"2024-01-31T12:00:00\""), std::string::npos);
}

}  // namespace
