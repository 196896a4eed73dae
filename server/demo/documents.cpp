#include "server/demo/documents.hpp"

#include <stdexcept>

namespace server::demo {
namespace {

void requireDigits(std::string_view base, std::size_t length, const char* what) {
  if (base.size() != length) throw std::invalid_argument(std::string(what) + ": wrong length");
  for (char c : base)
    if (c < '0' || c > '9') throw std::invalid_argument(std::string(what) + ": not a digit");
}

// Sum of digit times weight, weights running down from `first` and wrapping from 2 back to
// `wrapTo` (CPF never wraps; CNPJ wraps to 9).
char checkDigit(std::string_view digits, int first, int wrapTo) {
  int sum = 0;
  int weight = first;
  for (char c : digits) {
    sum += (c - '0') * weight;
    weight = weight == 2 ? wrapTo : weight - 1;
  }
  int rest = sum % 11;
  return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
}

}  // namespace

std::string cpfFromBase(std::string_view base) {
  requireDigits(base, 9, "CPF");
  std::string n(base);
  n += checkDigit(n, 10, 10);
  n += checkDigit(n, 11, 11);
  return n;
}

std::string cnpjFromBase(std::string_view base) {
  requireDigits(base, 12, "CNPJ");
  std::string n(base);
  n += checkDigit(n, 5, 9);
  n += checkDigit(n, 6, 9);
  return n;
}

}  // namespace server::demo
