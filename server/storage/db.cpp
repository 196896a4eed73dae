/*
 * Runs parameterised SQL on SQLite or PostgreSQL through one interface and turns the answers into
 * typed values and wire packets. Db::begin borrows a connection from a shared Pool and wraps it in
 * a Transaction, which passes each statement to that connection and gives it back on commit,
 * rollback or destruction. Answers come as a Result, a flat array of cells in the back end's own
 * types, and Row or the packet converters read them as the type the caller asks for. Money travels
 * as whole cents, and the helpers at the top convert it to and from doubles and decimal text. A
 * failed statement leaves a Transaction able only to roll back, and once it has ended it takes no
 * more statements.
 */
#include "server/storage/db.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "server/storage/detail.hpp"

namespace server::storage {

namespace {

// Dead idle connections skipped by one begin() before giving up.
constexpr int kMaxReconnects = 64;

// NUMERIC(15,2): 13 integer digits.
constexpr std::int64_t kMaxCents = 999'999'999'999'999;

bool iequal(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal is given only the end of a and would read past a
  // shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Decimal digits to cents, rounding what lies past the second decimal half away from zero.
std::int64_t decimalToCents(bool negative, std::string_view whole, std::string_view frac,
                            std::string_view original) {
  // Only a text longer than 13 digits needs the zeros stripped: "00000000000012" (14 characters)
  // becomes "12" and passes, while 14 significant digits are refused. All zeros become a single
  // "0".
  if (whole.size() > 13) {
    // Leading zeros are harmless.
    auto nz = whole.find_first_not_of('0');
    whole = nz == std::string_view::npos ? std::string_view("0") : whole.substr(nz);
    if (whole.size() > 13) throw std::out_of_range("amount out of range: " + std::string(original));
  }
  // At most 13 digits are left here, so cents stays below 10^15 and cannot overflow 64 bits.
  std::int64_t cents = 0;
  for (char c : whole) cents = cents * 10 + (c - '0');
  // A short fraction is padded with zeros: "12" and "5" give 12, then 125, then 1250 cents.
  for (std::size_t i = 0; i < 2; ++i) cents = cents * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  // The third decimal alone decides the rounding: .0149 has a 4 there and gives 1 cent, .015 gives
  // 2. The carry runs into the whole part by itself, so 0.999 becomes 100 cents.
  if (frac.size() > 2 && frac[2] >= '5') ++cents;
  // The digit count cannot catch a carry: 9999999999999.995 has 13 whole digits but rounds up to
  // 10^15 cents, one more than the column holds.
  if (cents > kMaxCents) throw std::out_of_range("amount out of range: " + std::string(original));
  return negative ? -cents : cents;
}

}  // namespace

std::string_view dialectName(Dialect d) {
  return d == Dialect::Sqlite ? "sqlite" : "postgresql";
}

// Converts by way of text: 1.005 prints as "1.005", splits into "1" and "005", and decimalToCents
// makes 100 cents of it plus one for the third decimal, so 101. Throws std::out_of_range for NaN,
// infinity and amounts of 1e13 or more.
std::int64_t centsFromDouble(double amount) {
  if (!std::isfinite(amount)) throw std::out_of_range("amount is not a number");
  if (std::fabs(amount) >= 1e13) throw std::out_of_range("amount out of range");
  // Far below half a cent: also keeps the fixed-notation text short.
  if (std::fabs(amount) < 1e-6) return 0;
  // The shortest decimal text that reads back as the same double is the amount the operator
  // typed or the client computed; rounding that text, not the binary value, makes 1.005 give
  // 1.01 as the client's own rounding does.
  char buf[64];
  // Fixed notation is required because the code below splits at the point and would take an
  // exponent for digits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed);
  if (ec != std::errc()) throw std::out_of_range("amount out of range");
  std::string_view s(buf, end - buf);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  auto dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  std::int64_t c = decimalToCents(negative, whole, frac, std::string_view(buf, end - buf));
  return c == 0 ? 0 : c;  // no negative zero
}

double doubleFromCents(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

// Writes two decimals whatever the amount: 1050 gives "10.50" and -5 gives "-0.05". The sign is
// written separately because -5 / 100 is 0 and would lose it.
std::string centsToDecimal(std::int64_t cents) {
  bool negative = cents < 0;
  // Negating in unsigned arithmetic is defined even for the smallest int64, whose positive
  // counterpart does not fit in the signed type.
  std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(a / 100), static_cast<unsigned long long>(a % 100));
  return buf;
}

// Reads an optional sign, digits and an optional point: "+.5" gives 50 and "7." gives 700. Empty
// text, a lone sign or point, blanks, exponents and thousands separators throw
// std::invalid_argument; an amount too large throws std::out_of_range.
std::int64_t centsFromDecimal(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  auto dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The digit check must come before decimalToCents, which subtracts '0' from each character
  // without looking at it.
  if ((whole.empty() && frac.empty()) || !digits(whole) || !digits(frac) ||
      (dot != std::string_view::npos && frac.empty() && whole.empty()))
    throw std::invalid_argument("not a decimal amount: \"" + std::string(text) + "\"");
  return decimalToCents(negative, whole.empty() ? "0" : whole, frac, text);
}

// An empty date leaves v_ unset, so it is bound as null and not as some day zero.
Param::Param(wire::Date v) {
  if (!v.empty()) v_ = v;
}

Param::Param(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Null:
      break;
    case wire::Type::Text:
      v_ = v;  // shares a long text's block, copies a short one (it lies inside the value)
      break;
    case wire::Type::Number:
      v_ = v.number();
      break;
    case wire::Type::Integer:
      v_ = v.integer();
      break;
    case wire::Type::Boolean:
      v_ = v.boolean();
      break;
    case wire::Type::Date:
      if (!v.date().empty()) v_ = v.date();
      break;
  }
}

namespace {
// Atomic because Statements may be constructed on several threads at once. The first id handed out
// is 1.
std::atomic<std::uint32_t> lastStatementId{0};
}  // namespace

// Takes a fresh id, which Transaction::query and exec pass to the connection next to the SQL of
// its dialect. Constructing the same SQL twice gives two ids, so a Statement is best built once
// and kept.
Statement::Statement(const DialectSql& sql)
    : sqlite_(sql.sqlite), postgresql_(sql.postgresql), id_(++lastStatementId) {}

// Copies any of the three text forms into a std::string, so the result no longer depends on the
// buffer a string_view pointed into. Use it when a parameter must outlive the call that built it.
Param Param::owned() const {
  Param p;
  if (auto t = text())
    p.v_ = std::string(*t);
  else
    p.v_ = v_;
  return p;
}

// The view points into this Param, or into the buffer it was itself given as a view, so it must
// not be used after either is gone. Null and non-text values give nullopt, which keeps them apart
// from an empty text.
std::optional<std::string_view> Param::text() const {
  if (auto* s = std::get_if<std::string>(&v_)) return std::string_view(*s);
  if (auto* s = std::get_if<std::string_view>(&v_)) return *s;
  if (auto* s = std::get_if<wire::Value>(&v_)) return std::string_view(s->text());
  return std::nullopt;
}

// ---- Result and Row ---------------------------------------------------------------------

int Result::columnIndex(std::string_view name) const {
  // Ignores case, and with duplicate column names the first one wins; later ones can be reached
  // only by number.
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (iequal(columns_[i], name)) return static_cast<int>(i);
  return -1;
}

// The Row refers back to this Result instead of copying cells, so the Result must outlive it.
Row Result::at(std::size_t row) const {
  if (row >= size())
    throw std::out_of_range("row " + std::to_string(row) + " of " + std::to_string(size()));
  return Row(*this, row);
}

const Cell& Result::cell(std::size_t row, int col) const {
  // The column needs its own check because cells lie row after row in one array: with 3 columns,
  // row 0 column 3 is index 3, a valid cell of row 1. A row too large is caught by at() below.
  if (col < 0 || col >= columnCount())
    throw Error(Error::Kind::Other, "column " + std::to_string(col) + " out of range");
  return cells_.at(row * columns_.size() + static_cast<std::size_t>(col));
}

// Moves the cell out, so it should be taken once; the Result stays in place, but that cell no
// longer holds its value.
Cell Result::take(std::size_t row, int col) {
  cell(row, col);  // range check
  return std::move(cells_[row * columns_.size() + static_cast<std::size_t>(col)]);
}

const Cell& Row::cell(int col) const {
  return r_->cell(i_, col);
}

int Row::index(std::string_view col) const {
  int i = r_->columnIndex(col);
  if (i < 0) throw Error(Error::Kind::Other, "no column " + std::string(col) + " in the result");
  return i;
}

bool Row::isNull(int col) const {
  return cell(col).isNull();
}

namespace {

[[noreturn]] void unreadable(const Result& r, int col, const char* as, std::string_view v) {
  throw Error(Error::Kind::Other,
              "column " + r.columnName(col) + ": cannot read \"" + std::string(v) + "\" as " + as);
}

}  // namespace

// Cells hold what the back end gave: PostgreSQL texts, SQLite its storage classes.
std::int64_t Row::integer(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    case wire::Type::Integer:
      return c.integer();
    case wire::Type::Number:
      return static_cast<std::int64_t>(std::llround(c.number()));
    case wire::Type::Text: {
      std::string_view s = c.text();
      std::int64_t v = 0;
      // Tried as an integer first because a double is exact only up to 2^53 and would change the
      // last digits of a longer key. The end pointer check refuses trailing characters, as in
      // "12abc".
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && p == s.data() + s.size()) return v;
      double d = 0;
      auto [p2, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec2 == std::errc() && p2 == s.data() + s.size() && d == std::floor(d))
        return static_cast<std::int64_t>(d);
      unreadable(*r_, col, "an integer", s);
    }
    default:
      return 0;
  }
}

// Null reads as 0. Text must be consumed to its last character, otherwise the Error names the
// column and quotes the text.
double Row::number(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    case wire::Type::Integer:
      return static_cast<double>(c.integer());
    case wire::Type::Number:
      return c.number();
    case wire::Type::Text: {
      std::string_view s = c.text();
      double d = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec == std::errc() && p == s.data() + s.size()) return d;
      unreadable(*r_, col, "a number", s);
    }
    default:
      return 0;
  }
}

// Null gives an empty string, the same as an empty text; a real is written in its shortest form
// that reads back unchanged.
std::string Row::text(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    case wire::Type::Text:
      return std::string(c.text());
    case wire::Type::Integer:
      return std::to_string(c.integer());
    case wire::Type::Number:
      return detail::formatDouble(c.number());
    default:
      return {};
  }
}

// Returns cents whatever the back end: the integer 1050 and the text "10.50" both give 1050. The
// unit depends on the cell's type, so a query that yields money as plain integers on PostgreSQL
// would have to yield cents.
std::int64_t Row::money(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    // SQLite keeps cents; PostgreSQL gives the NUMERIC's decimal text.
    case wire::Type::Integer:
      return c.integer();
    case wire::Type::Number:
      // A real is already in cents here, as when SQLite computes on stored cents, so it is rounded
      // and not multiplied by 100.
      return static_cast<std::int64_t>(std::llround(c.number()));
    case wire::Type::Text:
      try {
        // Both exceptions of centsFromDecimal, bad syntax and out of range, are turned into an
        // Error that names the column.
        return centsFromDecimal(c.text());
      } catch (const std::exception&) {
        unreadable(*r_, col, "an amount", c.text());
      }
    default:
      return 0;
  }
}

wire::Date Row::date(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    case wire::Type::Text: {
      std::string_view s = c.text();
      if (s.empty()) return {};
      // Only the first 10 characters count, so a timestamp such as "2024-03-05 10:20:30" reads as
      // its day.
      if (auto d = wire::Date::parseIso(s.substr(0, 10))) return *d;
      unreadable(*r_, col, "a date", s);
    }
    case wire::Type::Number:
      // A numeric cell is taken as the date's serial number, the form in which wire::Date holds a
      // day.
      return wire::Date(c.number());
    case wire::Type::Integer:
      return wire::Date(static_cast<double>(c.integer()));
    default:
      return {};
  }
}

bool Row::boolean(int col) const {
  const Cell& c = cell(col);
  switch (c.type()) {
    case wire::Type::Integer:
      return c.integer() != 0;
    case wire::Type::Number:
      return c.number() != 0;
    case wire::Type::Text: {
      std::string_view s = c.text();
      // The match is exact, including case, and covers the "t" and "f" of PostgreSQL as well as S
      // and N flags. Empty text counts as false; any text in neither list throws.
      static constexpr std::string_view yes[] = {"t", "true", "1", "S", "s", "y"};
      static constexpr std::string_view no[] = {"f", "false", "0", "N", "n", ""};
      for (auto y : yes)
        if (s == y) return true;
      for (auto n : no)
        if (s == n) return false;
      unreadable(*r_, col, "a boolean", s);
    }
    default:
      return false;
  }
}

wire::Value Row::value(int col, wire::Type type, bool money) const {
  // Must come before the readers, which turn null into 0, false or an empty text; here a null has
  // to stay null.
  if (isNull(col)) return {};
  switch (type) {
    case wire::Type::Null:
      return {};
    case wire::Type::Text:
      if (cell(col).type() == wire::Type::Text) return cell(col);
      return wire::Value(text(col));
    case wire::Type::Number:
      return wire::Value(money ? doubleFromCents(this->money(col)) : number(col));
    case wire::Type::Integer:
      return wire::Value(integer(col));
    case wire::Type::Boolean:
      return wire::Value(boolean(col));
    case wire::Type::Date: {
      wire::Date d = date(col);
      return d.empty() ? wire::Value() : wire::Value(d);
    }
  }
  return {};
}

namespace {

// The hot path of every large answer (100,000 accounts of 28 fields): cells are converted in
// place, texts moved when the result is not needed afterwards; only unusual cells take the
// general readers of Row.
template <class R>
wire::Row convertRow(R& r, std::size_t i, const std::vector<Column>& columns, int first,
                     wire::RowBlocks& blocks) {
  // The constness of R picks the mode: a const Result has its texts copied, a mutable one has them
  // moved out.
  constexpr bool kMove = !std::is_const_v<R>;
  // The raw pointer skips the range checks of Row::cell, so callers must have made sure that the
  // row and columns first to first + n - 1 exist.
  auto* cells = r.rowCells(i) + first;
  Row row = r[i];
  const std::size_t n = columns.size();
  wire::Row out = blocks.make(n);
  for (std::size_t c = 0; c < n; ++c) {
    auto& cell = cells[c];
    const Column& spec = columns[c];
    const wire::Type have = cell.type();
    // A null cell leaves the slot as blocks.make gave it.
    if (have == wire::Type::Null) continue;
    wire::Value& slot = out[c];
    // Two indexes are in play: c counts packet columns, col counts result columns. With first = 5,
    // packet column 2 is read from result column 7.
    const int col = first + static_cast<int>(c);
    switch (spec.type) {
      case wire::Type::Text:
        if (have == wire::Type::Text) {
          if constexpr (kMove)
            slot = std::move(cell);
          else
            slot = cell;
        } else {
          slot = wire::Value(row.text(col));
        }
        break;
      case wire::Type::Number:
        if (spec.money)
          slot = wire::Value(have == wire::Type::Integer ? doubleFromCents(cell.integer())
                                                         : doubleFromCents(row.money(col)));
        else
          slot = wire::Value(have == wire::Type::Number ? cell.number() : row.number(col));
        break;
      case wire::Type::Integer:
        slot = wire::Value(have == wire::Type::Integer ? cell.integer() : row.integer(col));
        break;
      case wire::Type::Date: {
        std::optional<wire::Date> d;
        // Plain ISO dates are parsed straight from the cell; a text parseIso refuses goes on to
        // row.date, which reads a leading date or throws with the column's name.
        if (have == wire::Type::Text) d = wire::Date::parseIso(cell.text());
        wire::Date v = d ? *d : row.date(col);
        if (!v.empty()) slot = wire::Value(v);
        break;
      }
      case wire::Type::Boolean:
        slot = wire::Value(row.boolean(col));
        break;
      case wire::Type::Null:
        break;
    }
  }
  return out;
}

template <class R>
wire::Packet buildPacket(R& r, const std::vector<Column>& columns) {
  // Checked only when there are rows, since an empty result converts no cell and gives a packet
  // with the field list alone.
  if (!r.empty() && r.columnCount() < static_cast<int>(columns.size()))
    throw Error(Error::Kind::Other, "the result has " + std::to_string(r.columnCount()) +
                                        " columns, the packet " + std::to_string(columns.size()));
  wire::Packet p;
  p.fields.reserve(columns.size());
  for (const auto& c : columns)
    p.fields.push_back({c.name, c.type, c.type == wire::Type::Text ? c.size : 0});
  p.rows.reserve(r.size());
  wire::RowBlocks blocks;
  for (std::size_t i = 0; i < r.size(); ++i) p.rows.push_back(convertRow(r, i, columns, 0, blocks));
  return p;
}

}  // namespace

// Moves texts out of r because it is not const, so convert each row's column range once. The range
// check stands in for the checks convertRow leaves out.
wire::Row toPacketRow(Result& r, std::size_t row, const std::vector<Column>& columns, int first,
                      wire::RowBlocks& blocks) {
  if (first < 0 || row >= r.size() || r.columnCount() < first + static_cast<int>(columns.size()))
    throw Error(Error::Kind::Other, "row " + std::to_string(row) + ", columns from " +
                                        std::to_string(first) + ": out of the result");
  return convertRow(r, row, columns, first, blocks);
}

// Reads one cell by the same rules as a packet row: it wraps the view in a one-cell Result and
// lets Row::value convert it. Only text wanted as text skips the detour.
wire::Value valueOf(const CellView& cell, const Column& spec) {
  using wire::Type;
  if (cell.type == Type::Null) return {};
  if (spec.type == Type::Text && cell.type == Type::Text) return wire::Value(cell.text);
  Cell whole = cell.type == Type::Text      ? Cell(cell.text)
               : cell.type == Type::Integer ? Cell(cell.integer)
                                            : Cell(cell.number);
  const Result one({spec.name}, {std::move(whole)});
  return one[0].value(0, spec.type, spec.money);
}

// Writes one cell straight into a frame without building a wire::Row. The common pairs of stored
// and wanted type return early from the switch; a break means the general path below, which also
// raises the errors.
void putCell(wire::FrameBuilder& frame, std::size_t c, const CellView& cell, const Column& spec) {
  using wire::Type;
  const Type have = cell.type;
  if (have == Type::Null) return frame.null(c);
  // The usual cells of each kind, read here; anything else as a packet row would read it.
  switch (spec.type) {
    case Type::Text:
      if (have == Type::Text) return frame.text(c, cell.text);
      break;
    case Type::Number:
      if (spec.money && have == Type::Integer) return frame.cents(c, cell.integer);
      // An amount that cannot be read is not reported here: it falls through to the general path,
      // where Row::money throws an Error with the column's name. Only the parsing is inside the
      // try, so an exception from the frame itself is not mistaken for a bad amount.
      if (spec.money && have == Type::Text) {
        std::int64_t cents = 0;
        bool read = true;
        try {
          cents = centsFromDecimal(cell.text);
        } catch (const std::exception&) {
          read = false;
        }
        if (read) return frame.cents(c, cents);
      }
      if (!spec.money && have == Type::Number) return frame.number(c, cell.number);
      break;
    case Type::Integer:
      if (have == Type::Integer) return frame.integer(c, cell.integer);
      break;
    case Type::Date:
      if (have == Type::Text)
        if (auto d = wire::Date::parseIso(cell.text)) return frame.date(c, d->serial());
      break;
    default:
      break;
  }
  Cell whole;
  switch (have) {
    case Type::Text:
      whole = Cell(cell.text);
      break;
    case Type::Integer:
      whole = Cell(cell.integer);
      break;
    default:
      whole = Cell(cell.number);
  }
  const Result one({spec.name}, {std::move(whole)});
  const wire::Value v = one[0].value(0, spec.type, spec.money);
  // Takes the cents from the cell again instead of from v, which holds them divided by 100 as a
  // double.
  if (spec.type == Type::Number && spec.money && !v.isNull())
    return frame.cents(c, one[0].money(0));
  frame.value(c, v);
}

wire::Packet toPacket(const Result& r, const std::vector<Column>& columns) {
  return buildPacket(r, columns);
}

// The named parameter r is an lvalue of type Result, so buildPacket deduces a mutable R and moves
// the texts; the const overload above copies them.
wire::Packet toPacket(Result&& r, const std::vector<Column>& columns) {
  return buildPacket(r, columns);
}

// ---- placeholders -----------------------------------------------------------------------

namespace {

// Calls `plain(i)` for every character outside quotes and comments, and copies the rest.
// `plain` returns how many characters it consumed (0: copy the character as it is).
template <class F>
std::string scanSql(std::string_view sql, F plain) {
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote needs no special case: 'it''s' is copied as 'it' followed at once by 's'.
      // An unclosed quote runs to the end of the text.
      std::size_t j = i + 1;
      while (j < sql.size() && sql[j] != c) ++j;
      j = std::min(j + 1, sql.size());
      out.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      j = j == std::string_view::npos ? sql.size() : j;
      out.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      j = j == std::string_view::npos ? sql.size() : j + 2;
      out.append(sql.substr(i, j - i));
      i = j;
    } else {
      std::size_t n = plain(out, i);
      if (n == 0) {
        out.push_back(c);
        n = 1;
      }
      i += n;
    }
  }
  return out;
}

bool isIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdent(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

// Rewrites ? as $1, $2 and so on in order of appearance, and ?3 as $3. Numbered marks do not
// advance the counter, so a statement should use one style throughout.
std::string toPostgresPlaceholders(std::string_view sql) {
  int next = 0;
  return scanSql(sql, [&](std::string& out, std::size_t i) -> std::size_t {
    if (sql[i] != '?') return 0;
    std::size_t j = i + 1;
    while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
    out.push_back('$');
    if (j > i + 1)
      out.append(sql.substr(i + 1, j - i - 1));
    else
      out.append(std::to_string(++next));
    return j - i;
  });
}

// Replaces each :name by ?N and lists the names in order of first use, so the caller can bind by
// position: ":a, :b, :A" becomes "?1, ?2, ?1" with names a and b. The numbered form passes through
// toPostgresPlaceholders unchanged in meaning, as $1, $2, $1.
NamedSql resolveNamedParams(std::string_view sql) {
  NamedSql r;
  r.sql = scanSql(sql, [&](std::string& out, std::size_t i) -> std::size_t {
    if (sql[i] != ':') return 0;
    // Both colons of a PostgreSQL cast are consumed together, otherwise the second one in x::int
    // would start a parameter named int.
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out.append("::");
      return 2;
    }
    if (i + 1 >= sql.size() || !isIdentStart(sql[i + 1]) || (i > 0 && sql[i - 1] == ':')) return 0;
    std::size_t j = i + 1;
    while (j < sql.size() && isIdent(sql[j])) ++j;
    std::string name(sql.substr(i + 1, j - i - 1));
    // Stops at the first earlier name that matches without regard to case; n == size means a new
    // name, and n + 1 is its number either way.
    std::size_t n = 0;
    while (n < r.names.size() && !iequal(r.names[n], name)) ++n;
    if (n == r.names.size()) r.names.push_back(name);
    out.push_back('?');
    out.append(std::to_string(n + 1));
    return j - i;
  });
  return r;
}

// ---- shared helpers ---------------------------------------------------------------------

namespace detail {

std::string isoDate(wire::Date d) {
  wire::CivilDate c = d.civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

// The shortest text that reads back as the same double, so 0.1 stays "0.1".
std::string formatDouble(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(d);
}

// ---- pool -------------------------------------------------------------------------------

Pool::Pool(Dialect dialect, std::string description, int limit, std::chrono::milliseconds wait,
           bool readOnly, Factory factory, bool singleWriter)
    : dialect_(dialect),
      description_(std::move(description)),
      limit_(std::max(1, limit)),
      wait_(wait),
      readOnly_(readOnly),
      factory_(std::move(factory)),
      singleWriter_(singleWriter) {}

// The readers close first: SQLite folds the write-ahead log back into the database and removes
// it only when the last connection to close can write, so a pool whose readers outlived its
// writers left a -wal and -shm file beside every database it closed.
Pool::~Pool() {
  read_.idle.clear();
  write_.idle.clear();
}

// Waits up to wait_ for an idle connection or room to open one, then throws Busy. With
// singleWriter_ a writer also waits until the previous writer has released, whatever the limit.
std::unique_ptr<Connection> Pool::acquire(Mode mode) {
  if (mode == Mode::Write && readOnly_)
    throw Error(Error::Kind::ReadOnly, "the database is open read-only");
  std::unique_lock lock(mu_);
  Slot& s = slot(mode);
  auto ready = [&] {
    if (mode == Mode::Write && singleWriter_ && writerBusy_) return false;
    return !s.idle.empty() || s.open < limit_;
  };
  if (!cv_.wait_for(lock, wait_, ready))
    throw Error(Error::Kind::Busy, mode == Mode::Write && singleWriter_
                                       ? "the database is busy with another write"
                                       : "no database connection free");
  if (mode == Mode::Write && singleWriter_) writerBusy_ = true;
  if (!s.idle.empty()) {
    auto c = std::move(s.idle.back());
    s.idle.pop_back();
    return c;
  }
  // The place is counted before the lock is dropped, so other threads cannot pass the limit while
  // this one connects. Connecting happens unlocked because it may be slow and would hold up each
  // acquire and release.
  ++s.open;
  lock.unlock();
  try {
    return factory_(mode);
  } catch (...) {
    lock.lock();
    // Undoes the reservation and wakes the waiters, who could otherwise time out although a place
    // is free again.
    --s.open;
    if (mode == Mode::Write && singleWriter_) writerBusy_ = false;
    cv_.notify_all();
    throw;
  }
}

void Pool::release(std::unique_ptr<Connection> conn, Mode mode) noexcept {
  // Declared outside the locked block so that a broken connection is closed only after the mutex
  // is free.
  std::unique_ptr<Connection> drop;
  {
    std::lock_guard lock(mu_);
    Slot& s = slot(mode);
    if (conn && conn->healthy()) {
      s.idle.push_back(std::move(conn));
    } else {
      drop = std::move(conn);
      // open counts idle and lent connections together, so it drops only when one is discarded and
      // stays as it is when one goes back to idle.
      --s.open;
    }
    if (mode == Mode::Write && singleWriter_) writerBusy_ = false;
  }
  // Readers and writers wait on the same condition variable, so waking just one might pick a
  // waiter whose slot has not changed.
  cv_.notify_all();
}

}  // namespace detail

// ---- Transaction and Db -----------------------------------------------------------------

Transaction::Transaction(std::shared_ptr<detail::Pool> pool,
                         std::unique_ptr<detail::Connection> conn, Mode mode,
                         std::vector<std::int64_t> turns)
    : pool_(std::move(pool)), conn_(std::move(conn)), mode_(mode), turns_(std::move(turns)) {}

// Moving empties the source's conn_, which is what marks a Transaction as ended, so its destructor
// does not roll back the work now owned by the new one.
Transaction::Transaction(Transaction&& o) noexcept
    : pool_(std::move(o.pool_)),
      conn_(std::move(o.conn_)),
      mode_(o.mode_),
      turns_(std::move(o.turns_)),
      prefetched_(std::move(o.prefetched_)),
      rollbackOnly_(o.rollbackOnly_),
      failed_(o.failed_) {}

// A Transaction that was neither committed nor rolled back is rolled back here, so leaving a scope
// by an exception discards its work.
Transaction::~Transaction() {
  if (conn_) rollback();
}

Dialect Transaction::dialect() const {
  return pool_->dialect();
}

namespace {
// One observer per thread: setStatementObserver affects only statements run on the calling thread.
thread_local StatementObserver observer;

void observe(StatementEvent::Kind kind, Mode mode, std::string_view sql = {},
             const Params* params = nullptr) {
  if (observer) observer(StatementEvent{kind, mode, sql, params});
}

[[noreturn]] void inactive() {
  throw Error(Error::Kind::Other, "the transaction has already ended");
}
}  // namespace

// A statement that failed leaves the transaction unable to commit, on both back ends alike:
// PostgreSQL aborts the whole transaction (and would answer COMMIT with a silent ROLLBACK),
// SQLite undoes only the statement. Committing the rest as if all went well would report a
// half-done call as done.
template <class F>
auto Transaction::guarded(F f) {
  if (!conn_) inactive();
  try {
    return f();
  } catch (...) {
    // Any exception counts, not just database errors: one thrown by a row handler that comes out
    // through each() also rules out a commit.
    failed_ = true;
    throw;
  }
}

namespace {
// The parameters' text forms in one string, to tell a prefetched read by.
std::string paramsKey(const Params& params) {
  std::string key;
  for (const Param& p : params) {
    auto t = postgresText(p);
    // The v or n mark keeps an empty text apart from a null, and the separator keeps neighbours
    // apart: "a" and null give va, separator, n, separator.
    key += t ? 'v' : 'n';
    if (t) key += *t;
    key += '\x1f';
  }
  return key;
}
}  // namespace

Result Transaction::query(std::string_view sql, const Params& params) {
  // A prefetched answer is used when both SQL and parameters match, and only once; the same query
  // asked again goes to the database. It is not observed here because prefetch already reported
  // it.
  if (!prefetched_.empty()) {
    const std::string key = paramsKey(params);
    for (auto it = prefetched_.begin(); it != prefetched_.end(); ++it)
      if (it->sql == sql && it->params == key) {
        Result r = std::move(it->result);
        prefetched_.erase(it);
        return r;
      }
  }
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  return guarded([&] { return conn_->query(sql, params); });
}

// SQLite answers at once (no round trip to save): the statement runs where it stands, and the
// connection's own paths (statements by number, texts bound in place) serve it as ever.
void Transaction::defer(std::string_view sql, const Params& params) {
  if (dialect() == Dialect::Sqlite) {
    exec(sql, params);
    return;
  }
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  guarded([&] { conn_->defer(sql, params, nullptr); });
}

void Transaction::defer(const Statement& st, const Params& params) {
  if (dialect() == Dialect::Sqlite) {
    exec(st, params);
    return;
  }
  defer(st.sql(dialect()), params);
}

// On PostgreSQL the Result starts out empty and is shared with the connection's deferred work, so
// do not read it until that work has run; flush() forces this. On SQLite it is already filled on
// return.
std::shared_ptr<const Result> Transaction::deferQuery(std::string_view sql, const Params& params) {
  if (dialect() == Dialect::Sqlite) return std::make_shared<const Result>(query(sql, params));
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  auto out = std::make_shared<Result>();
  guarded([&] { conn_->defer(sql, params, out); });
  return out;
}

std::shared_ptr<const Result> Transaction::deferQuery(const Statement& st, const Params& params) {
  if (dialect() == Dialect::Sqlite) return std::make_shared<const Result>(query(st, params));
  return deferQuery(st.sql(dialect()), params);
}

void Transaction::flush() {
  guarded([&] { conn_->flush(); });
}

// Sends several reads in one batch and keeps the answers for later query(sql, params) calls with
// the same text and parameters. On SQLite it does nothing, and those calls simply run as usual.
// The Statement overload of query does not look at these answers.
void Transaction::prefetch(std::vector<std::pair<std::string, Params>> reads) {
  if (dialect() == Dialect::Sqlite || reads.empty()) return;
  for (const auto& [sql, params] : reads)
    observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  auto results = guarded([&] { return conn_->batch(reads); });
  for (std::size_t i = 0; i < reads.size(); ++i)
    prefetched_.push_back(
        {std::move(reads[i].first), paramsKey(reads[i].second), std::move(results[i])});
}

void Transaction::each(std::string_view sql, const Params& params, const RowHandler& onRow) {
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  guarded([&] { conn_->each(sql, params, onRow); });
}

void Transaction::eachView(std::string_view sql, const Params& params, const ViewHandler& onRow) {
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  guarded([&] { conn_->eachView(sql, params, onRow); });
}

std::int64_t Transaction::exec(std::string_view sql, const Params& params) {
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  return guarded([&] { return conn_->exec(sql, params); });
}

// Goes by the statement's id together with its SQL, and so past the prefetched answers, which are
// matched by text.
Result Transaction::query(const Statement& st, const Params& params) {
  const std::string_view sql = st.sql(dialect());
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  return guarded([&] { return conn_->queryById(sql, st.id(), params); });
}

std::int64_t Transaction::exec(const Statement& st, const Params& params) {
  const std::string_view sql = st.sql(dialect());
  observe(StatementEvent::Kind::Statement, mode_, sql, &params);
  return guarded([&] { return conn_->execById(sql, st.id(), params); });
}

void Transaction::script(std::string_view sql) {
  observe(StatementEvent::Kind::Statement, mode_, sql);
  guarded([&] { conn_->script(sql); });
}

// Ends the transaction on success and failure alike. If the back end refuses the commit, the work
// is rolled back, the connection returned and the exception passed on, so the caller can start
// afresh with a new begin().
void Transaction::commit() {
  if (!conn_) inactive();
  if (failed_) {
    rollback();
    throw Error(Error::Kind::Other, "a statement of the transaction failed: rolled back");
  }
  observe(StatementEvent::Kind::Commit, mode_);
  try {
    conn_->commit();
  } catch (...) {
    conn_->rollback();
    release();
    throw;
  }
  release();
}

void Transaction::rollback() {
  // Does nothing on a transaction that has already ended, so it may be called after a commit or
  // twice.
  if (!conn_) return;
  observe(StatementEvent::Kind::Rollback, mode_);
  conn_->rollback();
  release();
}

void Transaction::release() {
  // Turns end only after the commit or rollback, so the next holder sees the finished work, and
  // before the connection goes back to the pool, so the next borrower does not inherit them.
  if (!turns_.empty()) conn_->endTurns();
  pool_->release(std::move(conn_), mode_);
}

// Checks that the turn for this name was taken at begin(), and throws TurnNeeded with its number
// if not. Turns are taken before the transaction starts, so the way to get one is to begin again
// with that number in the list.
void Transaction::needTurn(std::string_view name) {
  if (dialect() == Dialect::Sqlite) return;
  const std::int64_t turn = turnOf(name);
  if (std::find(turns_.begin(), turns_.end(), turn) != turns_.end()) return;
  throw TurnNeeded(turn, std::string(name));
}

std::int64_t turnOf(std::string_view name) {
  // FNV-1a: stable across builds and machines, so that every server takes the same lock.
  std::uint64_t h = 14695981039346656037ull;
  // Two names that happen to hash alike share one turn, which makes their holders wait for each
  // other but breaks nothing.
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<std::int64_t>(h);
}

void setStatementObserver(StatementObserver o) {
  observer = std::move(o);
}

Db::Db(std::shared_ptr<detail::Pool> pool) : pool_(std::move(pool)) {}
Db::~Db() = default;

std::unique_ptr<Db> Db::open(std::string_view url, const Options& options) {
  if (url.starts_with("sqlite:")) {
    std::string path(url.substr(7));
    if (path.starts_with("//")) path.erase(0, 2);
    if (path.empty()) throw Error(Error::Kind::Connection, "sqlite: needs a file path");
    return std::unique_ptr<Db>(new Db(detail::openSqlite(path, options)));
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
    return std::unique_ptr<Db>(new Db(detail::openPostgres(std::string(url), options)));
  throw Error(Error::Kind::Connection,
              "unknown database URL (expected sqlite:PATH or postgresql://...)");
}

Dialect Db::dialect() const {
  return pool_->dialect();
}
std::string Db::describe() const {
  return pool_->describe();
}

Transaction Db::begin(Mode mode) {
  return begin(mode, {});
}

Transaction Db::begin(Mode mode, std::vector<std::int64_t> turns) {
  // Always taken in one order, so that two writers wanting the same two never wait on each
  // other.
  std::sort(turns.begin(), turns.end());
  // std::unique removes only neighbouring duplicates, so it relies on the sort above.
  turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
  // An idle pooled connection may have died meanwhile (a database restart, a proxy's idle
  // timeout): nothing has run on it yet, so it is dropped and the next one tried.
  for (int attempt = 0;; ++attempt) {
    auto conn = pool_->acquire(mode);
    bool taken = false;
    try {
      if (!turns.empty()) {
        // Taken before the transaction begins, so whatever the previous holder committed is there
        // to be seen when it starts.
        conn->takeTurns(turns);
        taken = true;
      }
      conn->begin(mode);
      observe(StatementEvent::Kind::Begin, mode);
      // The turns are moved away only on success; a retry still has the full list.
      return Transaction(pool_, std::move(conn), mode, std::move(turns));
    } catch (const Error& e) {
      if (taken) conn->endTurns();
      // Must be worked out before the release below, which gives conn away.
      bool lost = e.kind() == Error::Kind::Connection && !conn->healthy();
      pool_->release(std::move(conn), mode);
      // Only a lost connection is retried; another error, or a loss on the 65th attempt, goes to
      // the caller. Release has already discarded the dead connection, so each retry gets a
      // different one.
      if (!lost || attempt >= kMaxReconnects) throw;
    } catch (...) {
      if (taken) conn->endTurns();
      pool_->release(std::move(conn), mode);
      throw;
    }
  }
}

}  // namespace server::storage
