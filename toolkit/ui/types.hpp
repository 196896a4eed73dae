#pragma once
// Small types the controls share: key codes and shift states, named colours, alignment, the
// properties a view follows, and what an entry point reports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// A typed character as handlers see it in OnKeyPress; a handler swallows it by setting 0.
using KeyChar = char32_t;

// Virtual key codes as handlers see them in OnKeyDown; a handler swallows the key by setting 0.
// Letters and digits use their upper-case ASCII code ('A', '0').
using Key = std::uint16_t;
namespace keys {
inline constexpr Key Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Prior = 33, Next = 34,
                     End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45,
                     Delete = 46, F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117,
                     F7 = 118, F8 = 119, F9 = 120, F10 = 121, F11 = 122, F12 = 123;
// A character key without a code of its own (punctuation, "ç", accented letters).
inline constexpr Key Oem = 0xBA;
}  // namespace keys

struct ShiftState {
  bool shift = false, ctrl = false, alt = false;
  bool none() const { return !shift && !ctrl && !alt; }
  bool operator==(const ShiftState&) const = default;
};
inline constexpr ShiftState kCtrl{false, true, false};
inline constexpr ShiftState kShift{true, false, false};

// The key code a typed character comes with: letters upper-cased, digits as such, backspace,
// return, escape and space as their keys, keys::Oem for any other printable character; 0 for
// other control characters.
Key keyForChar(KeyChar c);

// "Ctrl+L", "Shift+Ctrl+Del", "F2", "Ctrl+B". Parsing is case-insensitive; nullopt when the
// text is no shortcut.
struct Shortcut {
  Key key = 0;
  ShiftState shift;
  bool operator==(const Shortcut&) const = default;
};
std::optional<Shortcut> parseShortcut(std::string_view text);
std::string shortcutText(Shortcut s);

// Colours by meaning; the view maps them to its palette. The screens paint required fields
// with InfoBackground and closed ones with ButtonFace.
enum class Color : std::uint8_t {
  Default,  // the control's own colour
  Window,
  WindowText,
  ButtonFace,
  InfoBackground,
  Highlight,
  HighlightText,
  GrayText,
  White,
  Black,
  Red,
  Green,
  Blue,
  Yellow,
  Gray,
  Silver,
  Olive,
  Navy,
  Maroon,
};
inline constexpr Color kRequiredFieldColor = Color::InfoBackground;
inline constexpr Color kHighlightColor = Color::Highlight;
std::string_view colorName(Color c);

enum class Alignment : std::uint8_t { Left, Right, Center };
enum class CharCase : std::uint8_t { Normal, Upper, Lower };

// What changed on a control, for a view that mirrors it.
enum class Property : std::uint8_t {
  Enabled,
  Visible,
  Color,
  ReadOnly,
  Text,  // text or caption
  Hint,
  TabOrder,
  TabStop,
  MaxLength,
  CharCase,
  EditMask,
  Selection,
  Items,
  ItemIndex,
  Checked,
  ActivePage,
  TabVisible,
  Focus,  // reported on the form: its active control changed
  Columns,
  Options,
  SelectedColumn,
  Rows,  // a grid's rows or current row
  Editor,
  Picture,
  Shortcut,
  Children,
};

// How an entry point ended.
enum class Outcome : std::uint8_t {
  Done,     // the handlers ran to their end
  Aborted,  // a handler called Abort (or MensErro with the abort flag)
  Failed,   // an error was raised and reported through the form's error sink
  Ignored,  // the control could not take the action (disabled, hidden, read-only, refused focus)
};
std::string_view outcomeName(Outcome o);

}  // namespace toolkit
