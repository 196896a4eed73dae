#pragma once
// Brazilian registration numbers for generated data: CPF (persons, 11 digits) and CNPJ
// (companies, 14 digits), digits only, with their two check digits computed the standard way
// (weighted sums modulo 11).

#include <string>
#include <string_view>

namespace server::demo {

// `base` holds the first 9 (CPF) or 12 (CNPJ) digits; the result appends the check digits.
// Throws std::invalid_argument for a base of another length or with a non-digit.
std::string cpfFromBase(std::string_view base);
std::string cnpjFromBase(std::string_view base);

}  // namespace server::demo
