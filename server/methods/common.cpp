/*
 * Turns client arguments and packet rows into checked C++ values, and gives accounts payable
 * methods their shared database steps. Arguments pass through arg or plainArg to the value
 * converters, which raise Fault with a Portuguese message when input cannot be read. The database
 * helpers work inside the caller's Transaction: they draw numbers, insert rows in blocks, find the
 * companies behind a key, and test periods and date blocks. The Read builders return SQL with its
 * parameters unexecuted, and a sibling function runs the pair.
 */
#include "server/methods/common.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "server/auth/auth.hpp"

namespace server::methods {

namespace {
// Namespace-scope objects, so that arg and RowReader::value can return a const reference when the
// position or field asked for does not exist.
const wire::Node kNull;
const wire::Value kNullValue;
}  // namespace

app::Method method(std::string name, app::Access access, app::Handler handler,
                   std::vector<app::CompanyRef> companies, app::CompanyResolver resolver) {
  app::Method m;
  m.name = std::move(name);
  m.access = access;
  m.handler = std::move(handler);
  m.companies = std::move(companies);
  m.resolveCompanies = std::move(resolver);
  return m;
}

app::CompanyRef companyArg(int arg, std::string field, app::CompanyRef::Kind kind, bool optional) {
  app::CompanyRef c;
  c.arg = arg;
  c.field = std::move(field);
  c.kind = kind;
  c.optional = optional;
  return c;
}

app::CompanyRef branchArg(int arg, std::string field, bool optional) {
  return companyArg(arg, std::move(field), app::CompanyRef::Kind::Branch, optional);
}

// Takes and returns the method by value, so it can wrap a call to method() directly in a
// registration expression.
app::Method withPackets(app::Method m, std::vector<app::PacketArg> packets) {
  m.packets = std::move(packets);
  return m;
}

// A position past the end reads as the shared null node, so callers may leave out trailing
// arguments without a bounds check here.
const wire::Node& arg(const Args& args, std::size_t i) {
  return i < args.size() ? args[i] : kNull;
}

// Null becomes an empty string, booleans become "S" or "N", and dates take their ISO form.
std::string valueText(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Null:
      return {};
    case wire::Type::Text:
      return v.text();
    case wire::Type::Integer:
      return std::to_string(v.integer());
    case wire::Type::Number: {
      double d = v.number();
      // Whole numbers print without decimals, so 12.0 gives "12" while 12.5 gives "12.500000". The
      // finite test and the 1e15 bound keep the cast to int64 within range.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<std::int64_t>(d));
      return std::to_string(d);
    }
    case wire::Type::Boolean:
      return v.boolean() ? "S" : "N";
    case wire::Type::Date:
      return v.date().iso();
  }
  return {};
}

// Null, boolean and date values count as 0, as does blank text; text that is not wholly a number
// raises Fault.
double valueNumber(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Number:
      return v.number();
    case wire::Type::Integer:
      return static_cast<double>(v.integer());
    case wire::Type::Text: {
      std::string t = trim(v.text());
      if (t.empty()) return 0;
      // Brazilian form first ("1.234,56"), then the plain one.
      std::string plain;
      // Dots are thousands separators only when a comma is present: "1.234,56" becomes "1234.56",
      // but "1.234" stays 1.234.
      bool comma = t.find(',') != std::string::npos;
      for (char c : t) {
        if (comma && c == '.') continue;
        plain += (comma && c == ',') ? '.' : c;
      }
      try {
        std::size_t used = 0;
        double d = std::stod(plain, &used);
        // stod stops at the first character it cannot use, so "12abc" would pass as 12 without
        // this length check. Partial reads and stod's own exceptions both end in the Fault below.
        if (used == plain.size()) return d;
      } catch (const std::exception&) {
      }
      throw Fault("Valor inválido: " + t);
    }
    default:
      return 0;
  }
}

namespace {
// A day count the databases can hold as a date (years 1 to 9999); anything else would fail
// inside the statement instead of being refused by name.
wire::Date dayCount(double days) {
  static const double first = wire::Date::fromCivil(1, 1, 1).serial();
  static const double last = wire::Date::fromCivil(9999, 12, 31).serial();
  if (!std::isfinite(days) || days < first || days > last) {
    char buf[32];
    // "%.0f" of a huge double can run to hundreds of digits; snprintf cuts it to the buffer, which
    // is enough for the message.
    std::snprintf(buf, sizeof buf, "%.0f", std::isfinite(days) ? days : 0.0);
    throw Fault("Data inválida: " + std::string(std::isfinite(days) ? buf : "não finita") + ".");
  }
  // Drops the time of day: 45000.75 becomes day 45000.
  return wire::Date(std::floor(days));
}
}  // namespace

// Blank text, null and booleans give a default Date rather than an error, so a caller that needs a
// date must test for it. Numbers go through the range check in dayCount.
wire::Date valueDate(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Date:
      return v.date();
    case wire::Type::Number:
      return dayCount(v.number());
    case wire::Type::Integer:
      return dayCount(static_cast<double>(v.integer()));
    case wire::Type::Text: {
      std::string t = trim(v.text());
      if (t.empty()) return {};
      // ISO is tried before the Brazilian form; text that neither parser accepts is refused.
      if (auto d = wire::Date::parseIso(t)) return *d;
      if (auto d = wire::Date::parseBr(t)) return *d;
      throw Fault("Data inválida: " + t);
    }
    default:
      return {};
  }
}

namespace {
// args[i] as a plain value; `kind` says what it must be when it is an array or a packet.
const wire::Value& plainArg(const Args& args, std::size_t i, const char* kind) {
  const auto& n = arg(args, i);
  // Messages count arguments from one, so index 0 is reported as "Argumento 1".
  if (!n.isValue()) throw Fault("Argumento " + std::to_string(i + 1) + " deve ser " + kind + ".");
  return n.value();
}
}  // namespace

std::string argText(const Args& args, std::size_t i) {
  return valueText(plainArg(args, i, "um valor"));
}

double argNumber(const Args& args, std::size_t i) {
  return valueNumber(plainArg(args, i, "um valor"));
}

wire::Date argDate(const Args& args, std::size_t i) {
  return valueDate(plainArg(args, i, "uma data"));
}

// Unlike the other readers, an array or packet here is false instead of a Fault. Text must match
// one of the listed spellings exactly after trimming, so "s" or "TRUE" is false.
bool argBool(const Args& args, std::size_t i) {
  const auto& n = arg(args, i);
  if (!n.isValue()) return false;
  const auto& v = n.value();
  if (v.type() == wire::Type::Boolean) return v.boolean();
  if (v.type() == wire::Type::Integer) return v.integer() != 0;
  if (v.type() == wire::Type::Number) return v.number() != 0;
  std::string t = trim(valueText(v));
  return t == "S" || t == "T" || t == "1" || t == "true" || t == "True";
}

// Keeps two cases apart: a null argument is nullopt, while an argument of another shape is a
// Fault.
std::optional<wire::Packet> argPacket(const Args& args, std::size_t i) {
  const auto& n = arg(args, i);
  if (n.isNull()) return std::nullopt;
  if (!n.isPacket())
    throw Fault("Argumento " + std::to_string(i + 1) + " deve ser um pacote de dados.");
  return n.packet();
}

// A deleted row is read from its original values when the packet carries them; other rows, and
// deleted ones without originals, come from rows. There at() throws std::out_of_range for an index
// past the end.
RowReader::RowReader(const wire::Packet& p, std::size_t row)
    : p_(p),
      row_(row < p.states.size() && p.states[row] == wire::RowState::Deleted &&
                   row < p.originals.size() && !p.originals[row].empty()
               ? p.originals[row]
               : p.rows.at(row)) {}

// A field the packet lacks, or one beyond the end of a short row, reads as null. A misspelled
// field name therefore raises no error here.
const wire::Value& RowReader::value(std::string_view field) const {
  int i = p_.fieldIndex(field);
  if (i < 0 || static_cast<std::size_t>(i) >= row_.size()) return kNullValue;
  return row_[i];
}

std::string RowReader::code(std::string_view field) const {
  return trim(text(field));
}

std::int64_t RowReader::cents(std::string_view field) const {
  return toCents(number(field));
}

// Strips spaces and tabs only; line breaks stay in the result.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Pads on the left with zeros after trimming: "7" at width 3 gives "007", and blank text gives
// "000". Text already at or over the width is returned trimmed but never cut.
std::string ajusta(std::string_view s, std::size_t width) {
  std::string t = trim(s);
  if (t.size() >= width) return t;
  return std::string(width - t.size(), '0') + t;
}

std::string zeroFill(std::int64_t n, std::size_t width) {
  return ajusta(std::to_string(n), width);
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Nine digits at most, because 999999999 fits a 32-bit int and stoi then cannot overflow. Leading
// zeros are accepted, so "007" gives 7; blank or signed text gives nullopt.
std::optional<int> codeNumber(std::string_view s) {
  std::string t = trim(s);
  if (!allDigits(t) || t.size() > 9) return std::nullopt;
  return std::stoi(t);
}

// "ção" is five bytes but counts as three characters.
std::size_t characters(std::string_view s) {
  // UTF-8 (the decoder lets nothing else in): every byte but a continuation byte starts one.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Refuses text that is too long instead of cutting it, and returns accepted text unchanged,
// without trimming. The width is in characters, not bytes.
std::string fit(std::string_view s, std::size_t width, std::string_view field) {
  if (s.find('\0') != std::string_view::npos)
    throw Fault("Campo " + std::string(field) + " contém um caractere nulo.");
  if (characters(s) > width)
    throw Fault("Campo " + std::string(field) + " excede " + std::to_string(width) +
                " caracteres.");
  return std::string(s);
}

// Turns the out_of_range of the conversion into a Fault, so an oversized amount is refused like
// other bad input.
std::int64_t toCents(double amount) {
  try {
    return storage::centsFromDouble(amount);
  } catch (const std::out_of_range&) {
    throw Fault("Valor fora dos limites.");
  }
}

double fromCents(std::int64_t cents) {
  return storage::doubleFromCents(cents);
}

namespace {
// The counters there are: their names are pasted into the sequence name, so only these.
std::string sequenceOf(std::string_view counter) {
  static const char* const known[] = {"EMP",     "NF",      "BOL",    "MOVBANC",
                                      "MOVCRED", "MOVDEBI", "LANCTB", "NFPAG"};
  for (const char* k : known)
    if (counter == k) return std::string("SEQ_") + k;
  // A logic_error rather than a Fault: counter names come from the code, so an unknown one is a
  // programming mistake.
  throw std::logic_error("unknown counter " + std::string(counter));
}
}  // namespace

std::int64_t nextNumber(Transaction& tx, std::string_view counter, std::string_view key) {
  return reserveNumbers(tx, counter, key, 1).at(0);
}

// PostgreSQL draws from one sequence per counter and does not use the key there; the numbers are
// ascending, but concurrent sessions can leave gaps between them. Other dialects keep one row per
// counter and key, which yields a contiguous range. A count of zero or less returns an empty list
// without touching the database.
std::vector<std::int64_t> reserveNumbers(Transaction& tx, std::string_view counter,
                                         std::string_view key, std::int64_t count) {
  std::vector<std::int64_t> out;
  if (count <= 0) return out;
  if (tx.dialect() == storage::Dialect::Postgresql) {
    auto r = tx.query("SELECT nextval('" + sequenceOf(counter) +
                          "') FROM generate_series(1, CAST(? AS INTEGER)) ORDER BY 1",
                      {Param(count)});
    for (auto row : r) out.push_back(row.integer(0));
    return out;
  }
  // One upsert both creates and advances the counter, so no separate read is needed. A new key
  // starts with NRULTIMO equal to count, which makes its first range 1 to count.
  auto r = tx.query(
      "INSERT INTO SEQUENCIA (NMSEQUENCIA, CDCHAVE, NRULTIMO) VALUES (?, ?, ?) "
      "ON CONFLICT (NMSEQUENCIA, CDCHAVE) DO UPDATE SET NRULTIMO = SEQUENCIA.NRULTIMO + ? "
      "RETURNING NRULTIMO",
      {Param(counter), Param(key), Param(count), Param(count)});
  std::int64_t last = r.at(0).integer(0);
  // RETURNING gives the last number of the range: with 10 stored and a count of 3, last is 13 and
  // the result is 11, 12, 13.
  for (std::int64_t n = last - count + 1; n <= last; ++n) out.push_back(n);
  return out;
}

// Prepares one INSERT for each block size, from kBlock rows halving down to one, so blocks_[k]
// takes kBlock >> k rows. Table, column and returning text is pasted into the SQL as is and must
// come from code; row values are bound.
RowsInsert::RowsInsert(std::string_view table, const std::vector<std::string>& columns,
                       std::string_view returning)
    : width_(columns.size()), returning_(!returning.empty()) {
  std::string head = "INSERT INTO " + std::string(table) + " (";
  std::string one = "(";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    head += (c ? ", " : "") + columns[c];
    one += c ? ", ?" : "?";
  }
  head += ") VALUES ";
  one += ")";
  for (std::size_t n = kBlock; n > 0; n /= 2) {
    std::string sql = head;
    for (std::size_t i = 0; i < n; ++i) sql += (i ? ", " : "") + one;
    if (returning_) sql += " RETURNING " + std::string(returning);
    blocks_.push_back(std::make_unique<storage::Statement>(sql));
  }
}

// Takes a flat list of values, row after row, and moves them out, so the caller must not reuse
// rows afterwards. The result holds one entry per block in row order, or nothing when the
// statement has no RETURNING.
std::vector<std::shared_ptr<const storage::Result>> RowsInsert::run(Transaction& tx,
                                                                    Params&& rows) const {
  std::vector<std::shared_ptr<const storage::Result>> out;
  // The zero test comes first because the remainder by a zero width would be undefined.
  if (width_ == 0 || rows.size() % width_ != 0) throw std::logic_error("RowsInsert: row width");
  const std::size_t count = rows.size() / width_;
  Params block;
  block.reserve(std::min(count, kBlock) * width_);
  for (std::size_t at = 0; at < count;) {
    // Picks the largest prepared block that fits the rows left. With a kBlock of 8, 13 rows would
    // go as 8, 4 and 1; the one-row block ensures the loop ends.
    std::size_t k = 0;
    while ((kBlock >> k) > count - at) ++k;
    const std::size_t n = kBlock >> k;
    block.clear();
    auto first = rows.begin() + static_cast<std::ptrdiff_t>(at * width_);
    block.insert(block.end(), std::make_move_iterator(first),
                 std::make_move_iterator(first + static_cast<std::ptrdiff_t>(n * width_)));
    if (returning_)
      out.push_back(tx.deferQuery(*blocks_[k], block));
    else
      tx.defer(*blocks_[k], block);
    at += n;
  }
  return out;
}

// out[i] always answers draws[i], even when it is empty. PostgreSQL serves all draws in a single
// query; other dialects reserve them one by one in the order given.
std::vector<std::vector<std::int64_t>> reserveAll(Transaction& tx, const std::vector<Draw>& draws) {
  std::vector<std::vector<std::int64_t>> out(draws.size());
  if (tx.dialect() != storage::Dialect::Postgresql) {
    for (std::size_t i = 0; i < draws.size(); ++i)
      out[i] = reserveNumbers(tx, draws[i].counter, draws[i].key, draws[i].count);
    return out;
  }
  std::string sql;
  Params params;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    // Skipped draws keep their index: with counts 2, 0 and 1, K takes the values 0 and 2, and
    // out[1] stays empty.
    if (draws[i].count <= 0) continue;
    if (!sql.empty()) sql += " UNION ALL ";
    sql += "SELECT " + std::to_string(i) + " AS K, nextval('" + sequenceOf(draws[i].counter) +
           "') AS N FROM generate_series(1, CAST(? AS INTEGER))";
    params.emplace_back(draws[i].count);
  }
  if (sql.empty()) return out;
  for (auto row : tx.query(sql + " ORDER BY 1, 2", params))
    out[static_cast<std::size_t>(row.integer(0))].push_back(row.integer(1));
  return out;
}

namespace {
// Columns are read by position, so each query passed here must select the same four in the order
// of ContractKey's members. Only the first row is used.
std::optional<ContractKey> contractFrom(const storage::Result& r) {
  if (r.empty()) return std::nullopt;
  auto row = r[0];
  return ContractKey{row.text(0), row.text(1), row.text(2), row.text(3)};
}
}  // namespace

std::optional<ContractKey> findContract(Transaction& tx, std::string_view branch,
                                        std::string_view sequence) {
  return contractFrom(
      tx.query("SELECT CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF, CDEMPRESA FROM EMPRESTIMO "
               "WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
               {Param(branch), Param(sequence)}));
}

std::optional<ContractKey> findContractByDocument(Transaction& tx, std::string_view branch,
                                                  std::string_view entry) {
  return contractFrom(
      tx.query("SELECT CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF, CDEMPRESA FROM EMPRESTIMO "
               "WHERE CDFILIPROC = ? AND NRLANCTONF = ?",
               {Param(branch), Param(entry)}));
}

// A single row with IDSTATPAG 'B' is enough; a document without rows in CONTAPAGAR gives false.
bool anyWrittenOff(Transaction& tx, std::string_view branch, std::string_view entry) {
  return !tx.query(
                "SELECT 1 FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? "
                "AND IDSTATPAG = 'B'",
                {Param(branch), Param(entry)})
              .empty();
}

std::optional<std::string> documentCompany(Transaction& tx, std::string_view branch,
                                           std::string_view entry) {
  auto r = tx.query("SELECT CDEMPRESA FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                    {Param(branch), Param(entry)});
  if (r.empty()) return std::nullopt;
  return r[0].text(0);
}

namespace {

// The company of a key's branch joins the stored row's: a key of a company the operator does
// not reach is refused whether or not the row exists, so the answer never tells which.
void addBranchCompany(Transaction& tx, std::string_view branch, std::vector<std::string>& out) {
  auto c = auth::companyOfBranch(tx, branch);
  // Adds a company once, so a document stored under its own branch's company yields one entry, not
  // two. A branch without a known company adds nothing.
  if (c && std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
}

}  // namespace

std::vector<std::string> documentKeyCompanies(Transaction& tx, std::string_view branch,
                                              std::string_view entry) {
  std::vector<std::string> out;
  if (auto c = documentCompany(tx, branch, entry)) out.push_back(*c);
  addBranchCompany(tx, branch, out);
  return out;
}

// Captures only the argument positions; the values are read and the queries run when the resolver
// is called with a request's arguments.
app::CompanyResolver documentOf(int branchArg, int entryArg) {
  return [=](const Args& args, Transaction& tx) {
    return documentKeyCompanies(tx, trim(argText(args, branchArg)), trim(argText(args, entryArg)));
  };
}

// Same rule as documentOf for a key in BOLETOPAG: the stored row's company, if there is one, then
// the branch's.
app::CompanyResolver billOf(int branchArg, int billArg) {
  return [=](const Args& args, Transaction& tx) {
    std::vector<std::string> out;
    const std::string branch = trim(argText(args, branchArg));
    auto r = tx.query("SELECT CDEMPRESA FROM BOLETOPAG WHERE CDFILIBPAG = ? AND NRLANBOLPAG = ?",
                      {Param(branch), Param(trim(argText(args, billArg)))});
    if (!r.empty()) out.push_back(r[0].text(0));
    addBranchCompany(tx, branch, out);
    return out;
  };
}

Read periodOpenRead(std::string_view company, wire::Date date) {
  auto c = date.civil();
  return {
      "SELECT IDSITUPERIODO FROM PERIODOCONTABIL WHERE CDEMPRESA = ? AND NRANO = ? "
      "AND NRMES = ?",
      {Param(company), Param(c.year), Param(c.month)}};
}

// Closed is the default: an empty date, a month without a row, or any status other than "A" gives
// false.
bool periodOpen(Transaction& tx, std::string_view company, wire::Date date) {
  if (date.empty()) return false;
  auto [sql, params] = periodOpenRead(company, date);
  auto r = tx.query(sql, params);
  return !r.empty() && r[0].text(0) == "A";
}

wire::Date today() {
  auto now = std::chrono::system_clock::now();
  // Flooring system_clock to days gives the calendar day in UTC, not in the server's time zone.
  auto days = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day ymd{days};
  return wire::Date::fromCivil(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                               static_cast<unsigned>(ymd.day()));
}

}  // namespace server::methods

namespace server::methods {

namespace {
constexpr std::string_view kModule = "PAG";  // CDMODULO of accounts payable
}  // namespace

Read processingDateRead(std::string_view branch) {
  return {"SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = ?", {Param(branch)}};
}

// Falls back to today when the branch has no row or its date is null.
wire::Date processingDate(Transaction& tx, std::string_view branch) {
  auto [sql, params] = processingDateRead(branch);
  auto r = tx.query(sql, params);
  if (r.empty() || r[0].isNull(0)) return today();
  return r[0].date(0);
}

// Returns the refusal text instead of throwing, and nullopt when work may go on. A row for
// operator '*' blocks everyone, and both ends of the interval are included. An empty date is not
// checked.
std::optional<std::string> dateBlocked(Transaction& tx, const Operator& op, wire::Date date) {
  if (date.empty()) return std::nullopt;
  auto r = tx.query(
      "SELECT 1 FROM BLOQDTPROC WHERE CDMODULO = ? AND (CDOPERADOR = ? OR CDOPERADOR = '*') "
      "AND DTINIBLOQ <= ? AND DTFINBLOQ >= ?",
      {Param(kModule), Param(op.code), Param(date), Param(date)});
  if (r.empty()) return std::nullopt;
  return std::string(text::kDataBloqueada);
}

Read includeBlockedRead(const Operator& op) {
  return {"SELECT 1 FROM BLOQOPERMOD WHERE CDOPERADOR = ? AND CDMODULO = ?",
          {Param(op.code), Param(kModule)}};
}

// The existence of a BLOQOPERMOD row alone decides the refusal; kind only chooses the wording. "V"
// is named Previsto, "A" and "E" Real, and other kinds get the general sentence.
std::optional<std::string> includeBlocked(Transaction& tx, const Operator& op,
                                          std::string_view action, std::string_view kind) {
  auto [sql, params] = includeBlockedRead(op);
  auto r = tx.query(sql, params);
  if (r.empty()) return std::nullopt;
  const std::string k = trim(kind);
  const std::string a(action);
  if (k == "A" || k == "E" || k == "V")
    return "Operação bloqueada! Operador não possui permissão para " + a + " conta do tipo " +
           (k == "V" ? "Previsto" : "Real") + ".";
  return "Operação bloqueada! Operador não possui permissão para " + a + " o tipo de conta.";
}

// Returns the date that was checked, so the caller can go on with that same date instead of
// reading it again.
wire::Date requireMayWork(Transaction& tx, const Operator& op, std::string_view branch) {
  wire::Date date = processingDate(tx, branch);
  if (auto refusal = dateBlocked(tx, op, date)) throw Fault(*refusal);
  return date;
}

}  // namespace server::methods
