/*
 * Turns UTF-8 bytes into code points and back, and builds the text operations on that pair: the
 * string forms of toUpper and toLower decode, map each code point and encode again, while length
 * counts what decode yields. No function keeps state between calls. sameName stays off this path
 * and compares bytes.
 */
#include "toolkit/ui/utf8.hpp"

namespace toolkit::utf8 {

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes; 9 marks a byte that cannot
    // lead, which the test for at most 3 then rejects.
    std::size_t extra = b < 0x80           ? 0
                        : (b >> 5) == 0x6  ? 1
                        : (b >> 4) == 0xE  ? 2
                        : (b >> 3) == 0x1E ? 3
                                           : 9;
    char32_t c = b;
    bool ok = extra <= 3 && i + extra < s.size();
    if (ok && extra > 0) {
      // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 continuation bytes. C3 A7
      // gives 3, then 3 << 6 | 0x27 = 0xE7, "ç".
      c = b & (0x3F >> extra);
      for (std::size_t k = 1; k <= extra; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (cb & 0x3F);
      }
    }
    if (!ok) {
      // Takes b, since c may already hold bits of a broken sequence; moving on by one byte lets
      // the bytes after it be read as starts of their own.
      out.push_back(b);
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out += encode(c);
  return out;
}

std::size_t length(std::string_view s) {
  return decode(s).size();
}

char32_t toUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // The capital of "ÿ" lies outside Latin-1, so the fixed offset of 0x20 cannot reach it.
  if (c == 0xFF) return 0x178;
  return c;
}

char32_t toLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  return c;
}

std::string toUpper(std::string_view s) {
  std::u32string u = decode(s);
  for (char32_t& c : u) c = toUpper(c);
  return encode(u);
}

std::string toLower(std::string_view s) {
  std::u32string u = decode(s);
  for (char32_t& c : u) c = toLower(c);
  return encode(u);
}

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool isLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x178;
}

bool sameName(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds A to Z alone, so the bytes of accented letters must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace toolkit::utf8
