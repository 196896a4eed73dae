/*
 * Maps numbers to two-character keys and back: accountNumber undoes accountNumberText for every
 * number in range, and each reports bad input by an empty result instead of throwing.
 */
#include "wire/account_number.hpp"

namespace wire {

std::string accountNumberText(int number) {
  if (number < 0 || number > kMaxAccountNumber) return {};
  if (number < 100)
    return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
  const int tens = number / 10;  // 10..35
  return {static_cast<char>('A' + (tens - 10)), static_cast<char>('0' + number % 10)};
}

std::optional<int> accountNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 1 && digit(text[0])) return text[0] - '0';
  // Also catches blank text, which the trimming leaves empty.
  if (text.size() != 2 || !digit(text[1])) return std::nullopt;
  if (digit(text[0])) return (text[0] - '0') * 10 + (text[1] - '0');
  // The letter counts tens from 100: "B7" is 100 + 1 * 10 + 7 = 117.
  if (text[0] >= 'A' && text[0] <= 'Z') return 100 + (text[0] - 'A') * 10 + (text[1] - '0');
  return std::nullopt;
}

}  // namespace wire
