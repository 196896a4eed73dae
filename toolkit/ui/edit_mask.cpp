/*
 * Turns a mask text into slots, one per display position, and lays texts against them. The
 * constructor does the parsing, and the const methods after it only read the slots. display()
 * builds the shown text from a stored value and value() goes the other way, while typeChar() and
 * clearRange() edit a caller's decoded text in place. Texts are decoded to char32_t first, so that
 * an index into them is also a slot position.
 */
#include "toolkit/ui/edit_mask.hpp"

#include "toolkit/ui/utf8.hpp"

namespace toolkit {

namespace {

// Positions of the unescaped ';' that separate the picture from its options.
std::vector<std::size_t> separators(const std::u32string& m) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] == U'\\') {
      // The escaped character is passed over, so "\;" stays in the picture as a literal semicolon.
      ++i;
    } else if (m[i] == U';') {
      out.push_back(i);
      // Later semicolons separate nothing, which lets ";" itself be the blank, as in "99;1;;".
      if (out.size() == 2) break;
    }
  }
  return out;
}

}  // namespace

EditMask::EditMask(std::string_view mask) : text_(mask) {
  const std::u32string m = utf8::decode(mask);
  const auto seps = separators(m);
  std::u32string picture = seps.empty() ? m : m.substr(0, seps[0]);
  if (!seps.empty()) {
    // For "99/99/9999;1; " the separators are at 10 and 12: the picture is ten characters, save is
    // the one at 11 and the blank is the space at 13.
    std::size_t end = seps.size() > 1 ? seps[1] : m.size();
    std::u32string save = m.substr(seps[0] + 1, end - seps[0] - 1);
    // Only an exact "0" drops the literals; an empty or unknown option keeps them.
    saveLiterals_ = save != U"0";
    if (seps.size() > 1 && seps[1] + 1 < m.size()) blank_ = m[seps[1] + 1];
  }

  // The case marks make no slot: they skip the push below and change only cc, which the slots
  // after them copy.
  CharCase cc = CharCase::Normal;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    char32_t c = picture[i];
    Slot s;
    switch (c) {
      case U'>':
        if (i + 1 < picture.size() && picture[i + 1] == U'<') {
          cc = CharCase::Normal;
          ++i;
        } else {
          cc = CharCase::Upper;
        }
        continue;
      case U'<':
        if (i + 1 < picture.size() && picture[i + 1] == U'>') {
          cc = CharCase::Normal;
          ++i;
        } else {
          cc = CharCase::Lower;
        }
        continue;
      case U'!':
        continue;
      case U'\\':
        // Takes the next character whatever it would mean, so "\9" is a literal 9. A backslash
        // that ends the picture stands for itself.
        s.literal = i + 1 < picture.size() ? picture[++i] : U'\\';
        break;
      case U'a':
        s.input = Input::Alphanumeric;
        break;
      case U'A':
        s.input = Input::Alphanumeric, s.required = true;
        break;
      case U'9':
        s.input = Input::Digit;
        break;
      case U'0':
        s.input = Input::Digit, s.required = true;
        break;
      case U'l':
        s.input = Input::Letter;
        break;
      case U'L':
        s.input = Input::Letter, s.required = true;
        break;
      case U'c':
        s.input = Input::Any;
        break;
      case U'C':
        s.input = Input::Any, s.required = true;
        break;
      case U'#':
        s.input = Input::DigitOrSign;
        break;
      default:
        s.literal = c;
        break;
    }
    s.charCase = cc;
    if (s.input == Input::Literal) literalChars_.push_back(s.literal);
    slots_.push_back(s);
  }
}

bool EditMask::accepts(int pos, char32_t c) const {
  // Must come first, because slot() throws for a position outside the picture.
  if (pos < 0 || pos >= width()) return false;
  const Slot& s = slot(pos);
  // A blank in an optional position means "nothing typed here".
  if (c == U' ' && !s.required && s.input != Input::Literal) return true;
  switch (s.input) {
    case Input::Literal:
      return c == s.literal;
    case Input::Alphanumeric:
      return utf8::isLetter(c) || utf8::isDigit(c);
    case Input::Digit:
      return utf8::isDigit(c);
    case Input::Letter:
      return utf8::isLetter(c);
    case Input::Any:
      return c >= 32 && c != 127;
    case Input::DigitOrSign:
      return utf8::isDigit(c) || c == U'+' || c == U'-';
  }
  return false;
}

char32_t EditMask::convert(int pos, char32_t c) const {
  switch (slot(pos).charCase) {
    case CharCase::Upper:
      return utf8::toUpper(c);
    case CharCase::Lower:
      return utf8::toLower(c);
    case CharCase::Normal:
      break;
  }
  return c;
}

std::string EditMask::emptyDisplay() const {
  std::u32string out;
  for (const Slot& s : slots_) out.push_back(s.input == Input::Literal ? s.literal : blank_);
  return utf8::encode(out);
}

std::string EditMask::display(std::string_view value) const {
  const std::u32string v = utf8::decode(value);
  const auto isMaskLiteral = [&](char32_t c) {
    return literalChars_.find(c) != std::u32string::npos;
  };
  std::u32string out;
  out.reserve(slots_.size());
  std::size_t vi = 0;
  for (int pos = 0; pos < width(); ++pos) {
    const Slot& s = slot(pos);
    if (s.input == Input::Literal) {
      // The value may come with or without its literals: both "12/3" and "123" through "99/99"
      // show as "12/3_".
      if (vi < v.size() && v[vi] == s.literal) ++vi;
      out.push_back(s.literal);
      continue;
    }
    while (vi < v.size() && !accepts(pos, v[vi]) && isMaskLiteral(v[vi])) ++vi;
    // The skip above passes only literals the position refuses: "1/2" through "99/99" gives
    // "12/__".
    if (vi >= v.size()) {
      out.push_back(blank_);
      continue;
    }
    char32_t c = v[vi++];
    // The character is used up even when refused, so the ones after it keep their places: "1x3"
    // through "999" gives "1_3".
    if (c == U' ' || c == blank_ || !accepts(pos, c)) {
      out.push_back(blank_);
    } else {
      out.push_back(convert(pos, c));
    }
  }
  return utf8::encode(out);
}

bool EditMask::blankDisplay(std::string_view display) const {
  const std::u32string d = utf8::decode(display);
  for (int pos = 0; pos < width(); ++pos) {
    if (isLiteral(pos)) continue;
    auto i = static_cast<std::size_t>(pos);
    // Positions beyond the end of a short text count as blank.
    if (i < d.size() && d[i] != blank_ && d[i] != U' ') return false;
  }
  return true;
}

bool EditMask::complete(std::string_view display) const {
  const std::u32string d = utf8::decode(display);
  for (int pos = 0; pos < width(); ++pos) {
    const Slot& s = slot(pos);
    if (s.input == Input::Literal || !s.required) continue;
    auto i = static_cast<std::size_t>(pos);
    if (i >= d.size() || d[i] == blank_ || d[i] == U' ') return false;
  }
  return true;
}

std::string EditMask::value(std::string_view display) const {
  // Needed when literals are saved: an untouched date display would otherwise give its slashes, "/
  // /", as the value.
  if (blankDisplay(display)) return {};
  const std::u32string d = utf8::decode(display);
  std::u32string out;
  for (int pos = 0; pos < width(); ++pos) {
    const Slot& s = slot(pos);
    if (s.input == Input::Literal) {
      if (saveLiterals_) out.push_back(s.literal);
      continue;
    }
    auto i = static_cast<std::size_t>(pos);
    char32_t c = i < d.size() ? d[i] : blank_;
    // Inner gaps stay as spaces so that display() can put the rest back in place: "1_/2_" gives "1
    // /2", which shows as "1_/2_" again.
    out.push_back(c == blank_ ? U' ' : c);
  }
  std::size_t b = out.find_first_not_of(U' ');
  if (b == std::u32string::npos) return {};
  std::size_t e = out.find_last_not_of(U' ');
  return utf8::encode(out.substr(b, e - b + 1));
}

int EditMask::nextInput(int pos) const {
  for (int p = pos < 0 ? 0 : pos; p < width(); ++p) {
    if (!isLiteral(p)) return p;
  }
  return width();
}

int EditMask::priorInput(int pos) const {
  // Limits pos to width() before stepping back, since isLiteral() throws past the end. In "99/99",
  // position 3 steps over the slash to 1.
  for (int p = (pos > width() ? width() : pos) - 1; p >= 0; --p) {
    if (!isLiteral(p)) return p;
  }
  return -1;
}

bool EditMask::typeChar(std::u32string& display, int& caret, char32_t c) const {
  // Brings the text to the picture's width, so that the write at p below is in range.
  display.resize(static_cast<std::size_t>(width()), blank_);
  if (caret < 0) caret = 0;
  // Typing the separator that stands at the caret just steps over it.
  if (caret < width() && isLiteral(caret) && slot(caret).literal == c) {
    ++caret;
    return true;
  }
  int p = nextInput(caret);
  // No input position is left, so the key is refused and the text stays as it is.
  if (p >= width()) return false;
  if (!accepts(p, c)) {
    // A separator typed where the picture already has it ahead is taken as done.
    return literalChars_.find(c) != std::u32string::npos;
  }
  display[static_cast<std::size_t>(p)] = c == U' ' ? blank_ : convert(p, c);
  caret = p + 1;
  // Moves on over literals: in "99/99" a digit typed at 1 leaves the caret at 3. After the last
  // input position it stays at p + 1.
  int next = nextInput(caret);
  if (next < width()) caret = next;
  return true;
}

void EditMask::clearRange(std::u32string& display, int from, int to) const {
  display.resize(static_cast<std::size_t>(width()), blank_);
  if (from < 0) from = 0;
  if (to > width()) to = width();
  for (int p = from; p < to; ++p) {
    if (!isLiteral(p)) display[static_cast<std::size_t>(p)] = blank_;
  }
}

std::string formatMaskText(std::string_view mask, std::string_view value) {
  EditMask m(mask);
  if (m.empty()) return std::string(value);
  std::u32string d = utf8::decode(m.display(value));
  for (int p = 0; p < m.width() && static_cast<std::size_t>(p) < d.size(); ++p) {
    // The literal test keeps a separator that happens to equal the blank character from turning
    // into a space.
    if (!m.isLiteral(p) && d[static_cast<std::size_t>(p)] == m.blank()) {
      d[static_cast<std::size_t>(p)] = U' ';
    }
  }
  return utf8::encode(d);
}

}  // namespace toolkit
