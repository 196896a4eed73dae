#pragma once
// CSV as spreadsheets write it and as the import and export read and write it: UTF-8 (a
// byte-order mark is skipped), fields separated by ';' or ',' (told apart by the header line),
// quotes as RFC 4180. Records are read one at a time from a stream, so a file of any size takes
// the memory of one record.
//
// An unquoted empty field is a NULL; a quoted empty field ("") is an empty text.

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace server::admin {

struct CsvField {
  std::string text;
  bool quoted = false;
};

class CsvReader {
 public:
  explicit CsvReader(std::istream& in);

  // The next record; false at the end of the input. The separator is taken from the first
  // record (the header): ';' when it holds one outside quotes, else ','.
  bool next(std::vector<CsvField>& fields);
  // The line the last record began on (1 for the header).
  std::size_t line() const { return recordLine_; }
  // What was wrong with the last record's quoting (the record is still returned), or empty.
  const std::string& problem() const { return problem_; }
  char separator() const { return sep_; }

 private:
  int get();
  int peek();

  std::istream& in_;
  char buf_[1 << 16];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  bool first_ = true;
  char sep_ = ';';
  std::size_t lineNo_ = 1, recordLine_ = 0;
  std::string problem_;
};

// Writes records with ';', quoting a field that holds ';', '"', a line break or leading or
// trailing blanks, and an empty text as "" (a NULL is an unquoted empty field). Lines end in
// CRLF.
class CsvWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void field(std::string_view text, bool null = false);
  void endRecord();

 private:
  std::ostream& out_;
  bool firstField_ = true;
};

// True when the text is well-formed UTF-8.
bool validUtf8(std::string_view s);
// Characters (code points) of a well-formed UTF-8 text.
std::size_t utf8Length(std::string_view s);

}  // namespace server::admin
