#pragma once
// UTF-8 text as sequences of characters. Controls count and edit characters, not bytes: a
// description with "ç" or "ã" must fit its maximum length the same as one without.

#include <string>
#include <string_view>

namespace toolkit::utf8 {

// Decodes UTF-8; a byte that does not start a valid sequence is taken as the Latin-1 character
// of the same value, so that no input is ever lost.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
std::string encode(char32_t c);
std::size_t length(std::string_view s);

// Case of ASCII and Latin-1 letters, the letters Portuguese texts use.
char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

bool isDigit(char32_t c);
// ASCII letters and the Latin-1 letters (accented vowels, "ç", ...).
bool isLetter(char32_t c);

// Case-insensitive comparison of component names (ASCII).
bool sameName(std::string_view a, std::string_view b);

}  // namespace toolkit::utf8
