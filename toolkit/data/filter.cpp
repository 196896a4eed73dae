/*
 * Turns a filter text into a list of field and literal pairs, and quotes values for use in such a
 * text. Parser reads the text once through the index i_: parse() alternates term() and the keyword
 * AND until the text ends, and each step leaves i_ just past what it consumed. The first mismatch
 * throws a DataError, so a caller gets the complete list or no list.
 */
#include "toolkit/data/filter.hpp"

#include <cctype>

#include "toolkit/data/field.hpp"

namespace toolkit {
namespace {

bool isNameStart(char c) {
  // The cast matters: std::isalpha is undefined for negative values, which a plain char may hold
  // for bytes above 127.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::vector<FilterTerm> parse() {
    std::vector<FilterTerm> terms;
    skipBlanks();
    if (i_ == s_.size()) return terms;
    while (true) {
      terms.push_back(term());
      skipBlanks();
      if (i_ == s_.size()) return terms;
      if (!keyword("AND")) fail("esperado AND");
    }
  }

 private:
  FilterTerm term() {
    FilterTerm t;
    skipBlanks();
    if (i_ == s_.size() || !isNameStart(s_[i_])) fail("esperado o nome de um campo");
    const std::size_t start = i_;
    while (i_ < s_.size() && isNameChar(s_[i_])) ++i_;
    t.field = std::string(s_.substr(start, i_ - start));
    skipBlanks();
    if (i_ == s_.size() || s_[i_] != '=') fail("esperado = depois de " + t.field);
    ++i_;
    skipBlanks();
    if (i_ == s_.size()) fail("falta o valor de " + t.field);
    if (s_[i_] == '\'') {
      ++i_;
      while (true) {
        if (i_ == s_.size()) fail("aspa sem fechamento no valor de " + t.field);
        if (s_[i_] == '\'') {
          // Two quotes in a row stand for one: 'D''AVILA' yields D'AVILA. A single quote ends the
          // value, and '' at once gives an empty literal.
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            t.literal += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        t.literal += s_[i_++];
      }
    } else {
      t.quoted = false;
      const std::size_t vs = i_;
      if (s_[i_] == '-' || s_[i_] == '+') ++i_;
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
        ++i_;
      t.literal = std::string(s_.substr(vs, i_ - vs));
      bool digit = false;
      for (char c : t.literal) digit = digit || std::isdigit(static_cast<unsigned char>(c));
      // A sign or dots without a digit are refused, and so is a name character right after the
      // number: 3AND fails here, while 3 AND goes on.
      if (!digit || (i_ < s_.size() && isNameChar(s_[i_])))
        fail("valor de " + t.field + " deve estar entre aspas");
    }
    return t;
  }

  bool keyword(std::string_view word) {
    // The subtraction cannot wrap because i_ stays at or below the size. The word must be given in
    // capitals, since just the text is upper-cased.
    if (s_.size() - i_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(s_[i_ + k])) != word[k]) return false;
    const std::size_t after = i_ + word.size();
    // "ANDX" is not AND; the blank that must follow is the next term's business.
    if (after < s_.size() && isNameChar(s_[after])) return false;
    i_ = after;
    return true;
  }

  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
      ++i_;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw DataError("Filtro inválido (" + what + ", posição " + std::to_string(i_ + 1) +
                    "): " + std::string(s_));
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::vector<FilterTerm> parseFilter(std::string_view text) {
  return Parser(text).parse();
}

std::string quoteFilterValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace toolkit
