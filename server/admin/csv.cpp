/*
 * Turns a byte stream into CSV records and back, and checks and measures UTF-8 text. Reading goes
 * through a fixed buffer that get() refills; peek() looks one byte ahead, and next() runs a small
 * state machine over those bytes. A badly quoted record does not stop the reading: it is returned
 * with a note in problem_, which the following call to next() clears.
 */
#include "server/admin/csv.hpp"

#include <cstdint>

namespace server::admin {

CsvReader::CsvReader(std::istream& in) : in_(in) {}

int CsvReader::get() {
  // The two are equal at the start and once a block is used up, which is when the next one is
  // read. eof_ stays set, so later calls return -1 without touching the stream.
  if (pos_ == len_) {
    if (eof_) return -1;
    in_.read(buf_, sizeof buf_);
    len_ = static_cast<std::size_t>(in_.gcount());
    pos_ = 0;
    if (len_ == 0) {
      eof_ = true;
      return -1;
    }
  }
  // The cast keeps byte 0xFF at 255, apart from the -1 that means the end.
  return static_cast<unsigned char>(buf_[pos_++]);
}

int CsvReader::peek() {
  int c = get();
  // After a successful get() pos_ is at least 1, even just after a refill, so stepping back stays
  // inside the buffer.
  if (c >= 0) --pos_;
  return c;
}

bool CsvReader::next(std::vector<CsvField>& fields) {
  fields.clear();
  problem_.clear();
  if (first_) {
    // A byte-order mark, as spreadsheets save UTF-8.
    if (peek() == 0xEF) {
      get();
      if (get() != 0xBB || get() != 0xBF) problem_ = "marca de ordem de bytes inválida";
    }
  }
  int c = peek();
  // Blank lines between records (and at the end) are no records.
  while (c == '\r' || c == '\n') {
    get();
    if (c == '\n') ++lineNo_;
    c = peek();
  }
  if (c < 0) return false;
  recordLine_ = lineNo_;

  // The header decides the separator.
  if (first_) {
    first_ = false;
    bool inQuotes = false;
    std::size_t semis = 0;
    std::size_t commas = 0;
    // Look ahead within the buffer (64 KiB) for the first line's separators.
    for (std::size_t i = pos_; i < len_; ++i) {
      char ch = buf_[i];
      if (ch == '"') inQuotes = !inQuotes;
      if (!inQuotes && (ch == '\n' || ch == '\r')) break;
      if (!inQuotes && ch == ';') ++semis;
      if (!inQuotes && ch == ',') ++commas;
    }
    // One ';' outweighs any number of commas. A header of a single column has neither and gets
    // ';'.
    sep_ = semis > 0 || commas == 0 ? ';' : ',';
  }

  CsvField f;
  enum { Start, Plain, Quoted, AfterQuote } state = Start;
  while (true) {
    c = get();
    // A last line without a line break still gives its record.
    if (c < 0) {
      if (state == Quoted && problem_.empty()) problem_ = "aspas abertas até o fim do arquivo";
      fields.push_back(std::move(f));
      return true;
    }
    char ch = static_cast<char>(c);
    switch (state) {
      case Start:
        if (ch == '"') {
          f.quoted = true;
          state = Quoted;
          continue;
        }
        // The same character must still be judged as plain text, so in "a;;b" the second ';'
        // closes an empty, unquoted field at once.
        state = Plain;
        [[fallthrough]];
      case Plain:
        if (ch == sep_) {
          fields.push_back(std::move(f));
          f = {};
          state = Start;
        } else if (ch == '\n' || ch == '\r') {
          if (ch == '\r' && peek() == '\n') get();
          ++lineNo_;
          fields.push_back(std::move(f));
          return true;
        } else {
          if (ch == '"' && problem_.empty()) problem_ = "aspas no meio de um campo sem aspas";
          f.text.push_back(ch);
        }
        break;
      case Quoted:
        if (ch == '"') {
          // A doubled quote stands for one: "a""b" reads as a"b. A single one closes the field.
          if (peek() == '"') {
            get();
            f.text.push_back('"');
          } else {
            state = AfterQuote;
          }
        } else {
          if (ch == '\n') ++lineNo_;
          f.text.push_back(ch);
        }
        break;
      case AfterQuote:
        if (ch == sep_) {
          fields.push_back(std::move(f));
          f = {};
          state = Start;
        } else if (ch == '\n' || ch == '\r') {
          if (ch == '\r' && peek() == '\n') get();
          ++lineNo_;
          fields.push_back(std::move(f));
          return true;
        } else {
          if (problem_.empty()) problem_ = "texto depois das aspas de fechamento";
          f.text.push_back(ch);
        }
        break;
    }
  }
}

void CsvWriter::field(std::string_view text, bool null) {
  if (!firstField_) out_.put(';');
  firstField_ = false;
  if (null) return;
  // The test for empty comes first because front() and back() need at least one character.
  bool quote = text.empty() || text.front() == ' ' || text.back() == ' ' ||
               text.find_first_of(";\"\r\n") != std::string_view::npos;
  if (!quote) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  out_.put('"');
  for (char c : text) {
    if (c == '"') out_.put('"');
    out_.put(c);
  }
  out_.put('"');
}

void CsvWriter::endRecord() {
  out_.write("\r\n", 2);
  firstField_ = true;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A7 starts at 3, then 3 * 64 + 39 = 231, the code
      // point of ç.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Continuation bytes are skipped, so "ção" has 5 bytes and counts 3.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace server::admin
