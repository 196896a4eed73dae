/*
 * Holds the error, text, registration number, rounding and key checks of the screens, as functions
 * that keep no state between calls. Server replies pass through the error path, which ends the
 * event on a fault. A typed registration number has to be normalised before its check digits are
 * tested, because the test refuses punctuation and other lengths. Both key filters share one set
 * of rules and judge the text as it would stand after the key.
 */
#include "framework/consiste.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "framework/dialogs/dialogs.hpp"
#include "toolkit/core/abort.hpp"

namespace framework {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The result is a view into the caller's text and must not outlive it; Ajusta copies it before
// padding.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void Consiste::MensErro(std::string_view text, bool abort) {
  dialogs::current().showError(text);
  if (abort) toolkit::Abort();
}

wire::Node Consiste::CheckResultServ(wire::Reply reply, bool, int) {
  // With abort set, MensErro does not return, so the payload is moved out only when there is no
  // fault.
  if (reply.fault) MensErro(*reply.fault, true);
  return std::move(reply.result);
}

bool Consiste::EmptyString(std::string_view text) {
  return trim(text).empty();
}

std::string Consiste::Ajusta(std::string_view text, int width) {
  std::string_view t = trim(text);
  if (t.empty()) return {};
  std::string out(t);
  // The sign of width is tested before the cast, since a negative one would become a huge size.
  // "42" at width 5 gives "00042".
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
  return out;
}

std::string Consiste::Ajusta_Inscricao(std::string& numero) {
  std::string digits;
  for (char c : numero)
    if (isDigit(c)) digits += c;
  // Stored before the length test, so a number refused below still comes back without its
  // punctuation.
  numero = digits;
  if (digits.empty() || digits.size() > 14) return {};
  std::size_t width = digits.size() <= 11 ? 11 : 14;
  numero.insert(0, width - digits.size(), '0');
  return std::string(width == 11 ? kPessoaFisica : kPessoaJuridica);
}

std::string Consiste::PictPess(std::string_view tipoPessoa) {
  if (tipoPessoa == kPessoaFisica) return "999.999.999-99;0; ";
  if (tipoPessoa == kPessoaJuridica) return "99.999.999/9999-99;0; ";
  return {};
}

bool Consiste::InscricaoValida(std::string_view numero) {
  if (numero.size() != 11 && numero.size() != 14) return false;
  for (char c : numero)
    if (!isDigit(c)) return false;
  if (numero.find_first_not_of(numero[0]) == std::string_view::npos) return false;

  // Each check digit is 11 minus the weighted sum modulo 11, 0 when that gives 10 or 11.
  auto checkDigit = [&](std::size_t count, bool cnpj) {
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // CPF weights fall from count + 1 to 2; CNPJ weights run from 2 to 9 starting at the right,
      // then repeat. For the CPF base 111444777 the sum is 162, 162 % 11 is 8, and the digit is 3.
      int weight =
          cnpj ? static_cast<int>((count - 1 - i) % 8) + 2 : static_cast<int>(count + 1 - i);
      sum += (numero[i] - '0') * weight;
    }
    int r = 11 - sum % 11;
    return r >= 10 ? 0 : r;
  };
  bool cnpj = numero.size() == 14;
  std::size_t base = numero.size() - 2;
  // The second digit is computed over the base plus the first check digit.
  return checkDigit(base, cnpj) == numero[base] - '0' &&
         checkDigit(base + 1, cnpj) == numero[base + 1] - '0';
}

std::string Consiste::Right(std::string_view text, int n) {
  if (n <= 0) return {};
  // Walk back over n code points; continuation bytes are 10xxxxxx.
  std::size_t pos = text.size();
  int seen = 0;
  // For "maçã" and n = 2, pos steps from 6 to 4 to 2, which leaves "çã".
  while (pos > 0 && seen < n) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    ++seen;
  }
  return std::string(text.substr(pos));
}

double Consiste::RoundDec(double value, int decimals) {
  if (!std::isfinite(value) || value == 0.0) return value == 0.0 ? 0.0 : value;

  // Shortest scientific form: "-d.ddddde+XX". It is the decimal the amount was typed or computed
  // as, which is what the operator expects to see rounded, not the binary neighbour below it.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, res.ptr);

  bool negative = false;
  std::size_t i = 0;
  if (s[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (s[i] != '.') digits += s[i];
  // atoi takes the plus sign of an exponent such as "+02", which from_chars would refuse.
  int exponent = std::atoi(s.c_str() + i + 1);  // of the first digit

  // How many leading digits stay once rounded to `decimals` places.
  long keep = static_cast<long>(exponent) + 1 + decimals;
  // These two exits also keep the index into digits in range. For 2.675 at 2 decimals, keep is 3
  // of 4 digits, so the last 5 decides.
  if (keep >= static_cast<long>(digits.size())) return value;  // already that precise
  if (keep < 0) return 0.0;

  bool up = digits[static_cast<std::size_t>(keep)] >= '5';
  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  if (up) {
    // The carry runs through trailing nines: 9.995 at 2 decimals keeps "999", which becomes "1000"
    // and reads back as 10. When keep is 0, rounding up leaves just "1".
    std::size_t p = kept.size();
    while (p > 0 && kept[p - 1] == '9') kept[--p] = '0';
    if (p == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[p - 1];
  }
  // Leaves before the sign is put back, so a small negative value cannot become -0.
  if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) return 0.0;

  // kept is an integer mantissa in units of 10^-decimals.
  std::string out = (negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
  double result = 0.0;
  std::from_chars(out.data(), out.data() + out.size(), result);
  return result;
}

void Consiste::MaxNumber(std::string_view text, int intDigits, int decimals, char& key,
                         int selStart, int selLength) {
  // Without the unsigned cast, bytes above 0x7F would be negative where char is signed and pass as
  // control keys.
  if (static_cast<unsigned char>(key) < 0x20 || key == 0x7F) return;  // control keys pass
  if (!isDigit(key) && key != ',' && key != '.' && key != '-') {
    key = '\0';
    return;
  }
  // The selection is clamped to the text, as substr throws when its start lies past the end.
  std::size_t start = static_cast<std::size_t>(std::max(0, selStart));
  if (start > text.size()) start = text.size();
  std::size_t len = static_cast<std::size_t>(std::max(0, selLength));
  if (len > text.size() - start) len = text.size() - start;
  std::string after =
      std::string(text.substr(0, start)) + key + std::string(text.substr(start + len));

  std::size_t minus = after.find('-');
  if (minus != std::string::npos && (minus != 0 || after.find('-', 1) != std::string::npos)) {
    key = '\0';
    return;
  }
  std::size_t comma = after.find(',');
  if (comma != std::string::npos &&
      (decimals <= 0 || after.find(',', comma + 1) != std::string::npos)) {
    key = '\0';
    return;
  }
  int ints = 0, decs = 0;
  for (std::size_t k = 0; k < after.size(); ++k) {
    if (!isDigit(after[k])) continue;
    if (comma != std::string::npos && k > comma)
      ++decs;
    else
      ++ints;
  }
  // With 2 decimals, typing 5 at the end of "12,34" makes three decimals and is refused; typed
  // over the selected 4 it gives "12,35" and passes.
  if (ints > intDigits || decs > decimals) key = '\0';
}

void Consiste::MaxNumber(std::string_view text, int intDigits, int decimals, toolkit::KeyChar& key,
                         int selStart, int selLength) {
  if (key < 0x20 || key == 0x7F) return;
  if (key > 0x7F) {  // no number holds a character outside ASCII
    key = 0;
    return;
  }
  // Larger codes were refused above, because a cast to char could turn one such as 0x131 into '1'.
  char c = static_cast<char>(key);
  MaxNumber(text, intDigits, decimals, c, selStart, selLength);
  if (c == '\0') key = 0;
}

std::string Consiste::DateMask() {
  return "99/99/9999;1; ";
}

}  // namespace framework
