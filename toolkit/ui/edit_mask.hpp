#pragma once
// Edit masks with the host's letters, used by every masked input of the screens and by code
// that shows a stored value through a picture.
//
// A mask is "picture;save;blank":
//   picture  a alphanumeric, optional     A alphanumeric, required
//            9 digit, optional            0 digit, required
//            l letter, optional           L letter, required
//            c any character, optional    C any character, required
//            # digit or sign, optional
//            > upper case from here on    < lower case from here on    <> no conversion
//            \ the next character is a literal; ! is accepted and has no effect here;
//            every other character is a literal.
//   save     "1" the literals are part of the stored value, "0" they are not (default "1").
//   blank    the character shown in an empty position (default "_").
// Examples: ">aaaa;0; " (up to four characters, upper case), "99/99/9999;1; " (a date, stored
// with its slashes), "999.999.999-99;0;_" (a CPF stored as its eleven digits).
//
// Texts are UTF-8; positions count characters.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/ui/types.hpp"

namespace toolkit {

class EditMask {
 public:
  enum class Input : std::uint8_t { Literal, Alphanumeric, Digit, Letter, Any, DigitOrSign };

  struct Slot {
    Input input = Input::Literal;
    bool required = false;
    CharCase charCase = CharCase::Normal;
    char32_t literal = 0;  // for Literal slots
  };

  EditMask() = default;  // no mask: empty() is true
  explicit EditMask(std::string_view mask);

  const std::string& text() const { return text_; }
  bool empty() const { return slots_.empty(); }
  // Positions of the display text, literals included.
  int width() const { return static_cast<int>(slots_.size()); }
  const Slot& slot(int pos) const { return slots_.at(static_cast<std::size_t>(pos)); }
  bool isLiteral(int pos) const { return slot(pos).input == Input::Literal; }
  bool saveLiterals() const { return saveLiterals_; }
  char32_t blank() const { return blank_; }

  // Whether `c` may be typed at `pos` (a literal position takes only its own character).
  bool accepts(int pos, char32_t c) const;
  // `c` in the case the position asks for.
  char32_t convert(int pos, char32_t c) const;

  // The display text of an empty input: literals in place, blanks elsewhere.
  std::string emptyDisplay() const;
  // A stored value (or any text) placed into the picture: what the edit shows. Characters are
  // taken in order; a literal of the value that stands where the picture has that literal is
  // consumed, a literal of the picture missing from the value is inserted, a character a
  // position does not take leaves it blank (mask literals in the value are skipped).
  std::string display(std::string_view value) const;
  // The stored value of a display text: literals kept only when saved, blank positions as
  // spaces, surrounding spaces trimmed. A display with no input typed gives "".
  std::string value(std::string_view display) const;
  // Every required position filled.
  bool complete(std::string_view display) const;
  // No input position filled.
  bool blankDisplay(std::string_view display) const;

  // Editing helpers for a display text of width() characters, caret between characters.
  // The first input position at or after `pos` (width() when none).
  int nextInput(int pos) const;
  // The last input position before `pos` (-1 when none).
  int priorInput(int pos) const;
  // Types `c` at the caret: skips literals (typing a literal's own character just moves past
  // it), converts the case, and moves the caret after it. False when the character is refused.
  bool typeChar(std::u32string& display, int& caret, char32_t c) const;
  // Blanks the input positions in [from, to).
  void clearRange(std::u32string& display, int from, int to) const;

 private:
  std::string text_;
  std::vector<Slot> slots_;
  bool saveLiterals_ = true;
  char32_t blank_ = U'_';
  std::u32string literalChars_;
};

// The value shown through a picture, literals always in place and empty positions as spaces:
// formatMaskText("999.999.999-99;0;_", "12345678901") == "123.456.789-01".
std::string formatMaskText(std::string_view mask, std::string_view value);

}  // namespace toolkit
