/*
 * Translates between typed characters, key codes, shortcut texts and display names. Shortcuts are
 * read by parseShortcut and written by shortcutText, which share one table of named keys, so a key
 * added there works in both directions.
 */
#include "toolkit/ui/types.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "toolkit/ui/utf8.hpp"

namespace toolkit {

Key keyForChar(KeyChar c) {
  if (c == 8 || c == 13 || c == 27 || c == 32) return static_cast<Key>(c);
  if (c >= '0' && c <= '9') return static_cast<Key>(c);
  // Both cases share one key: 'a' (97) becomes 65, the code of 'A'.
  if (c >= 'a' && c <= 'z') return static_cast<Key>(c - 32);
  if (c >= 'A' && c <= 'Z') return static_cast<Key>(c);
  return c >= 32 && c != 127 ? keys::Oem : 0;
}

namespace {

// Searched from the top: both backspace names are read, but the first is the one written.
const std::array<std::pair<std::string_view, Key>, 16> kNamedKeys{{
    {"Back", keys::Back},
    {"BkSp", keys::Back},
    {"Tab", keys::Tab},
    {"Enter", keys::Return},
    {"Esc", keys::Escape},
    {"Space", keys::Space},
    {"PgUp", keys::Prior},
    {"PgDn", keys::Next},
    {"End", keys::End},
    {"Home", keys::Home},
    {"Left", keys::Left},
    {"Up", keys::Up},
    {"Right", keys::Right},
    {"Down", keys::Down},
    {"Ins", keys::Insert},
    {"Del", keys::Delete},
}};

}  // namespace

std::optional<Shortcut> parseShortcut(std::string_view text) {
  Shortcut s;
  for (;;) {
    auto plus = text.find('+');
    // A plus sign at the very end is no separator. "Ctrl++" leaves "+", which is rejected below as
    // neither letter nor digit.
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    std::string_view mod = text.substr(0, plus);
    if (utf8::sameName(mod, "Ctrl")) {
      s.shift.ctrl = true;
    } else if (utf8::sameName(mod, "Shift")) {
      s.shift.shift = true;
    } else if (utf8::sameName(mod, "Alt")) {
      s.shift.alt = true;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(plus + 1);
  }
  if (text.size() == 1) {
    auto c = static_cast<unsigned char>(text[0]);
    if (std::isalnum(c)) {
      s.key = static_cast<Key>(std::toupper(c));
      return s;
    }
    return std::nullopt;
  }
  for (const auto& [name, key] : kNamedKeys) {
    if (utf8::sameName(name, text)) {
      s.key = key;
      return s;
    }
  }
  // At most two digits, so n stays small. "F12" gives 12 and key 112 + 12 - 1 = 123; "F0" and
  // "F13" are rejected. A lone "F" was already taken as the letter.
  if ((text[0] == 'F' || text[0] == 'f') && text.size() <= 3) {
    int n = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) {
      s.key = static_cast<Key>(keys::F1 + n - 1);
      return s;
    }
  }
  return std::nullopt;
}

// Modifiers come out in a fixed order, so "Ctrl+Shift+Del" is written back as "Shift+Ctrl+Del". A
// key without a name becomes "#" and its number, which parseShortcut does not read.
std::string shortcutText(Shortcut s) {
  std::string out;
  if (s.shift.shift) out += "Shift+";
  if (s.shift.ctrl) out += "Ctrl+";
  if (s.shift.alt) out += "Alt+";
  if ((s.key >= 'A' && s.key <= 'Z') || (s.key >= '0' && s.key <= '9')) {
    out.push_back(static_cast<char>(s.key));
    return out;
  }
  if (s.key >= keys::F1 && s.key <= keys::F12)
    return out + "F" + std::to_string(s.key - keys::F1 + 1);
  for (const auto& [name, key] : kNamedKeys) {
    if (key == s.key && name != "BkSp") return out + std::string(name);
  }
  return out + "#" + std::to_string(s.key);
}

std::string_view colorName(Color c) {
  // Indexed by the enum's value, so the names must keep the order of Color; a value past the end
  // gives "?".
  static constexpr std::array<std::string_view, 19> names{
      "Default",   "Window",        "WindowText", "ButtonFace", "InfoBackground",
      "Highlight", "HighlightText", "GrayText",   "White",      "Black",
      "Red",       "Green",         "Blue",       "Yellow",     "Gray",
      "Silver",    "Olive",         "Navy",       "Maroon"};
  auto i = static_cast<std::size_t>(c);
  return i < names.size() ? names[i] : "?";
}

std::string_view outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Done:
      return "Done";
    case Outcome::Aborted:
      return "Aborted";
    case Outcome::Failed:
      return "Failed";
    case Outcome::Ignored:
      return "Ignored";
  }
  return "?";
}

}  // namespace toolkit
