/*
 * Imports tables from CSV files and exports them again in text forms the import reads. An import
 * opens the files, sorts them into catalog order and runs them through one importer inside a
 * single write transaction. Each row that passes its checks is written at once, so later rows and
 * files can refer to it. Problems are reported and counted without stopping the reading, and a
 * single one prevents the commit, as does a check-only run. After a clean import the database's
 * counters are moved past the imported numbers.
 */
#include "server/admin/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <unordered_set>

#include "server/admin/csv.hpp"
#include "server/admin/error.hpp"

namespace server::admin {

using storage::Dialect;
using storage::Param;
using storage::Params;
using storage::Transaction;

namespace {

// In reais the limit is 9.999.999.999.999,99: thirteen digits and two decimals.
constexpr std::int64_t kMaxCents = 999'999'999'999'999;  // NUMERIC(15,2)
constexpr std::int64_t kIntMin = -2'147'483'648LL, kIntMax = 2'147'483'647LL;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lowerName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool allDigits(std::string_view s) {
  // Empty is not a number, which is what makes splitNumber refuse "5,".
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "1.234,56", "1234,56", "1234.56", "-5": digits with one decimal mark; with a comma, dots
// group the thousands. Returns the integer part and the decimals, or nothing.
bool splitNumber(std::string_view t, bool& negative, std::string& whole, std::string& decimals) {
  negative = false;
  whole.clear();
  decimals.clear();
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::string_view intPart = t, decPart;
  bool hasDecimals = false;
  if (auto comma = t.find(','); comma != std::string_view::npos) {
    intPart = t.substr(0, comma);
    decPart = t.substr(comma + 1);
    hasDecimals = true;
    // Thousands: 1.234.567 — groups of three after the first.
    if (intPart.find('.') != std::string_view::npos) {
      std::size_t first = intPart.find('.');
      if (first == 0 || first > 3) return false;
      // Each step expects a dot and three digits: in "1.234.567" the dots at 1 and 5 pass, while
      // "1.23" before a comma fails because i + 4 runs past the end.
      for (std::size_t i = first; i < intPart.size(); i += 4)
        if (intPart[i] != '.' || i + 4 > intPart.size() || !allDigits(intPart.substr(i + 1, 3)))
          return false;
      for (char c : intPart)
        if (c != '.') whole.push_back(c);
    } else {
      whole = std::string(intPart);
    }
  } else if (auto dot = t.find('.'); dot != std::string_view::npos) {
    // Without a comma the dot is the decimal mark, so "1.234" is 1 with the decimals 234, not a
    // thousand. "1.234.567" fails below, as its decimals would contain a dot.
    intPart = t.substr(0, dot);
    decPart = t.substr(dot + 1);
    hasDecimals = true;
    whole = std::string(intPart);
  } else {
    whole = std::string(intPart);
  }
  if (whole.empty() && !hasDecimals) return false;
  // ",5" is read as 0,5; an empty text or a lone sign was refused just before.
  if (whole.empty()) whole = "0";
  if (!allDigits(whole)) return false;
  if (hasDecimals && !allDigits(decPart)) return false;
  decimals = std::string(decPart);
  return true;
}

std::string formatReal(double v) {
  char buf[64];
  // to_chars gives the shortest text that reads back as the same double: 0.1 becomes "0,1". Very
  // large or small values come out with an exponent, which parseReal accepts.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? end : buf);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::optional<double> parseReal(std::string_view t) {
  std::string s(t);
  bool exp = s.find_first_of("eE") != std::string::npos;
  // Without an exponent splitNumber settles the marks, so "1.234,5" becomes "1234.5" for
  // from_chars. With one, a comma simply turns into a dot and no thousands are expected.
  if (!exp) {
    bool negative;
    std::string whole, decimals;
    if (!splitNumber(t, negative, whole, decimals)) return std::nullopt;
    s = (negative ? "-" : "") + whole + (decimals.empty() ? "" : "." + decimals);
  } else {
    std::replace(s.begin(), s.end(), ',', '.');
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so trailing characters are an error rather than ignored.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Joins the parts of a composite key with '/'. The result serves for finding repeated keys, for
// the cache of references and in the messages.
std::string joinKey(const std::vector<std::string>& parts) {
  std::string k;
  for (const auto& p : parts) {
    if (!k.empty()) k += '/';
    k += p;
  }
  return k;
}

std::string orderBy(const TableInfo& t, Dialect d) {
  std::string s;
  for (const auto& k : t.key) {
    const ColumnInfo* c = t.column(k);
    s += (s.empty() ? "" : ", ") + k;
    // Sorts text keys by byte on PostgreSQL, so the export's order does not depend on the
    // database's locale.
    if (d == Dialect::Postgresql && c && c->kind == Kind::Text) s += " COLLATE \"C\"";
  }
  return s;
}

// One value of a row, read from its field.
struct Value {
  // What gets bound to the statements; left as constructed when the field is empty.
  Param param;
  std::string text;  // its normalised text (the key, the messages)
  bool null = true;
  // False when the field was refused. A refused value may have null set or not, so code that uses
  // a value tests both flags.
  bool ok = true;
};

// One instance serves all the sources of an import: the staged keys, the problem count and the
// cache of references carry over from file to file. It keeps references to the transaction and the
// sink, so both must outlive it.
class Importer {
 public:
  Importer(Transaction& tx, const ProblemSink& sink) : tx_(tx), sink_(sink) {
    // The primary key of this temporary table is what detects a key that appears twice in the
    // input. Creating it is part of the transaction, so a rollback removes it too.
    tx_.exec(tx_.dialect() == Dialect::Sqlite
                 ? "CREATE TEMP TABLE PAG_IMPORTACAO (DSCHAVE TEXT NOT NULL PRIMARY KEY, "
                   "NMARQUIVO TEXT NOT NULL, NRLINHA INTEGER NOT NULL)"
                 : "CREATE TEMP TABLE PAG_IMPORTACAO (DSCHAVE TEXT NOT NULL PRIMARY KEY, "
                   "NMARQUIVO TEXT NOT NULL, NRLINHA INTEGER NOT NULL) ON COMMIT DROP");
  }

  std::int64_t problems() const { return problems_; }

  TableCount run(const TableInfo& t, const Source& src);
  // Called before the commit. SQLite has no ON COMMIT DROP, and its temporary table would
  // otherwise last as long as the connection.
  void finish() { tx_.exec("DROP TABLE PAG_IMPORTACAO"); }

 private:
  void problem(const std::string& label, std::size_t line, const std::string& column,
               const std::string& text) {
    // Only counts and reports; the caller decides whether to go on. The message reads like "x.csv:
    // linha 3, coluna NOME: ...".
    ++problems_;
    std::string m = label + ": linha " + std::to_string(line);
    if (!column.empty()) m += ", coluna " + column;
    sink_(m + ": " + text);
  }
  Value read(const ColumnInfo& c, const CsvField& f, std::string& error) const;
  bool exists(const std::string& table, const std::vector<std::string>& cols, const Params& values);

  Transaction& tx_;
  const ProblemSink& sink_;
  // Runs over all files and never goes back. run() compares it with a value saved earlier to tell
  // whether a header or a row was clean.
  std::int64_t problems_ = 0;
  // Rows found present in another table: most rows name the same few codes. Bounded.
  std::unordered_set<std::string> known_;
};

// Turns a field into a bound value plus its normalised text. On refusal it fills error and clears
// ok, and the caller adds the line and the column.
Value Importer::read(const ColumnInfo& c, const CsvField& f, std::string& error) const {
  Value v;
  const std::string& raw = f.text;
  if (raw.find('\0') != std::string::npos) {
    error = "caractere nulo não é aceito";
    v.ok = false;
    return v;
  }
  if (!validUtf8(raw)) {
    error = "o texto não está em UTF-8";
    v.ok = false;
    return v;
  }
  // Spaces around text are kept as data; around numbers and dates they are dropped.
  std::string t = c.kind == Kind::Text ? raw : trimmed(raw);
  // For text, a quoted empty field is an empty string and an unquoted one is NULL. For the other
  // kinds both are NULL.
  bool empty = c.kind == Kind::Text ? (t.empty() && !f.quoted) : t.empty();
  if (empty) {
    if (c.notNull) {
      error = "valor obrigatório";
      v.ok = false;
    }
    return v;
  }
  v.null = false;
  switch (c.kind) {
    case Kind::Text: {
      // Filled before the width and the list of allowed values are checked, so these and the key
      // see the stored form: with zeroFill 2, "7" becomes "07". Text with a non-digit stays as it
      // is.
      if (c.zeroFill > 0 && allDigits(t) && static_cast<int>(t.size()) < c.zeroFill)
        t = std::string(static_cast<std::size_t>(c.zeroFill) - t.size(), '0') + t;
      if (c.width > 0 && utf8Length(t) > static_cast<std::size_t>(c.width)) {
        error = "\"" + t + "\" tem mais de " + std::to_string(c.width) + " caracteres";
        v.ok = false;
        return v;
      }
      if (!c.allowed.empty() &&
          std::find(c.allowed.begin(), c.allowed.end(), t) == c.allowed.end()) {
        std::string list;
        for (const auto& a : c.allowed) list += (list.empty() ? "" : ", ") + a;
        error = "valor \"" + t + "\" não aceito (" + list + ")";
        v.ok = false;
        return v;
      }
      v.param = Param(t);
      v.text = std::move(t);
      return v;
    }
    case Kind::Integer: {
      std::int64_t n = 0;
      // from_chars does not take a leading '+', so it is skipped. t[0] exists because empty fields
      // have returned already.
      auto [p, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), t.data() + t.size(), n);
      if (ec != std::errc() || p != t.data() + t.size() || n < kIntMin || n > kIntMax) {
        error = "número inteiro inválido: \"" + t + "\"";
        v.ok = false;
        return v;
      }
      if ((c.min && n < *c.min) || (c.max && n > *c.max)) {
        error = "valor " + std::to_string(n) + " fora do intervalo" +
                (c.min ? " de " + std::to_string(*c.min) : "") +
                (c.max ? " a " + std::to_string(*c.max) : "");
        v.ok = false;
        return v;
      }
      v.param = Param(n);
      v.text = std::to_string(n);
      return v;
    }
    case Kind::Money: {
      auto cents = parseCents(t);
      if (!cents) {
        error = "valor inválido: \"" + t + "\" (use 1.234,56 ou 1234.56, até duas casas)";
        v.ok = false;
        return v;
      }
      // The minimum of a money column is in cents: with a min of 1, "0,00" is refused as below
      // 0,01.
      if (c.min && *cents < *c.min) {
        error = "valor " + formatCents(*cents) + " abaixo de " + formatCents(*c.min);
        v.ok = false;
        return v;
      }
      v.param = Param(storage::Money{*cents});
      v.text = formatCents(*cents);
      return v;
    }
    case Kind::Real: {
      auto d = parseReal(t);
      if (!d) {
        error = "número inválido: \"" + t + "\"";
        v.ok = false;
        return v;
      }
      v.param = Param(*d);
      v.text = formatReal(*d);
      return v;
    }
    case Kind::Date: {
      auto d = wire::Date::parseBr(t);
      if (!d) d = wire::Date::parseIso(t);
      if (!d) {
        error = "data inválida: \"" + t + "\" (use dd/mm/aaaa ou aaaa-mm-dd)";
        v.ok = false;
        return v;
      }
      int y = d->civil().year;
      if (y < 1900 || y > 2199) {
        error = "data " + d->br() + " fora do intervalo de 01/01/1900 a 31/12/2199";
        v.ok = false;
        return v;
      }
      v.param = Param(*d);
      // Both date formats end in the same text, so 2024-03-05 and 05/03/2024 count as the same
      // key.
      v.text = d->br();
      return v;
    }
  }
  return v;
}

// Columns and values pair up by position. The names go into the SQL as they are, so they must come
// from the catalog and not from a file; the values are bound.
bool Importer::exists(const std::string& table, const std::vector<std::string>& cols,
                      const Params& values) {
  std::string sql = "SELECT 1 FROM " + table + " WHERE ";
  for (std::size_t i = 0; i < cols.size(); ++i) sql += (i ? " AND " : "") + cols[i] + " = ?";
  return !tx_.query(sql, values).empty();
}

// Checks the header, builds the statements once and then takes the rows one by one. A problem in
// the header ends this file only, so the remaining files are still checked.
TableCount Importer::run(const TableInfo& t, const Source& src) {
  TableCount count{t.name, 0, 0, 0};
  CsvReader reader(*src.in);
  std::vector<CsvField> fields;
  if (!reader.next(fields)) {
    problem(src.label, 1, "", "arquivo vazio (falta a linha de cabeçalho)");
    return count;
  }
  // The header: the table's column names, in any order.
  std::vector<const ColumnInfo*> cols;
  std::size_t before = static_cast<std::size_t>(problems_);
  for (const auto& f : fields) {
    std::string name = upper(trimmed(f.text));
    const ColumnInfo* c = t.column(name);
    if (!c) {
      problem(src.label, 1, name.empty() ? "(sem nome)" : name,
              "coluna desconhecida na tabela " + t.name);
    } else if (std::find(cols.begin(), cols.end(), c) != cols.end()) {
      problem(src.label, 1, name, "coluna repetida");
    }
    // An unknown column is pushed as a null pointer. The loops that dereference cols rely on the
    // return below, since an unknown column has already counted as a problem.
    cols.push_back(c);
  }
  for (const auto& c : t.columns)
    if (c.required() && std::find(cols.begin(), cols.end(), &c) == cols.end())
      problem(src.label, 1, c.name, "coluna obrigatória ausente");
  if (static_cast<std::size_t>(problems_) != before) return count;

  // The statements of this header.
  std::string insert = "INSERT INTO " + t.name + " (";
  std::string values, update;
  // The history's rows as they stand: what one already there holds, column by column, NULLs
  // alike.
  std::string same = "SELECT 1 FROM " + t.name + " WHERE ";
  // A plain "=" with NULL is never true, so a stored row with an empty column would not match its
  // own copy.
  const char* isSame = tx_.dialect() == Dialect::Sqlite ? " IS ?" : " IS NOT DISTINCT FROM ?";
  bool numbered = false;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    insert += (i ? ", " : "") + cols[i]->name;
    values += i ? ", ?" : "?";
    same += (i ? " AND " : "") + cols[i]->name + isSame;
    // True when the file itself carries the identity column. OVERRIDING SYSTEM VALUE is then
    // needed to store the file's number where the column is GENERATED ALWAYS.
    numbered = numbered || cols[i]->name == t.identity;
    // Only columns in the header are updated, so a replaced row keeps its stored values in the
    // columns the file leaves out. A file with key columns alone has nothing to update and gets DO
    // NOTHING.
    if (!cols[i]->key)
      update += (update.empty() ? "" : ", ") + cols[i]->name + " = excluded." + cols[i]->name;
  }
  std::string keyList;
  for (const auto& k : t.key) keyList += (keyList.empty() ? "" : ", ") + k;
  // A number the database would give is the file's own here (the counters follow at the end).
  insert += std::string(")") + (numbered ? " OVERRIDING SYSTEM VALUE" : "") + " VALUES (" + values +
            ") ON CONFLICT (" + keyList + ") DO " +
            (update.empty() || t.appendOnly ? "NOTHING" : "UPDATE SET " + update);

  // Reused for each line. The loop below refills every entry before it is used, which is why the
  // values may be moved out at the end.
  std::vector<Value> row(cols.size());
  std::map<std::string, std::size_t> at;  // column name -> index in the row
  for (std::size_t i = 0; i < cols.size(); ++i) at[cols[i]->name] = i;

  while (reader.next(fields)) {
    const std::size_t line = reader.line();
    const std::int64_t rowStart = problems_;
    if (!reader.problem().empty()) problem(src.label, line, "", reader.problem());
    // Without the right number of fields the values cannot be matched to columns by position, so
    // the row gets no further checks.
    if (fields.size() != cols.size()) {
      problem(src.label, line, "",
              std::to_string(fields.size()) + " campos, e o cabeçalho tem " +
                  std::to_string(cols.size()));
      continue;
    }
    // Goes on after a refused field, so one run reports all the bad fields of the row.
    for (std::size_t i = 0; i < cols.size(); ++i) {
      std::string error;
      row[i] = read(*cols[i], fields[i], error);
      if (!row[i].ok) problem(src.label, line, cols[i]->name, error);
    }
    // Null when the header lacks the column. The checks below then treat the value as absent, as
    // they do a refused or empty one.
    auto valueOf = [&](const std::string& col) -> const Value* {
      auto it = at.find(col);
      return it == at.end() ? nullptr : &row[it->second];
    };
    // A blocked range ends on or after its start (the schema's check).
    if (t.name == "BLOQDTPROC") {
      const Value* from = valueOf("DTINIBLOQ");
      const Value* to = valueOf("DTFINBLOQ");
      if (from && to && from->ok && to->ok && !from->null && !to->null &&
          std::get<wire::Date>(to->param.storage()) < std::get<wire::Date>(from->param.storage()))
        problem(src.label, line, "DTFINBLOQ", "o fim do bloqueio é anterior ao início");
    }

    // The key: unique in the file.
    bool keyOk = true;
    std::vector<std::string> keyParts;
    Params keyParams;
    for (const auto& k : t.key) {
      const Value* v = valueOf(k);
      if (!v || !v->ok || v->null) {
        keyOk = false;
        break;
      }
      keyParts.push_back(v->text);
      keyParams.push_back(v->param);
    }
    std::string key = joinKey(keyParts);
    if (keyOk) {
      // One staging table serves all tables, so the table name leads the key, set apart by a
      // control character. Two files for the same table share their keys here.
      std::string staged = t.name + "\x1f" + key;
      // No row inserted means the key was staged before. It is staged even when the row has other
      // problems, so a repetition is found although the first row was refused.
      if (tx_.exec("INSERT INTO PAG_IMPORTACAO (DSCHAVE, NMARQUIVO, NRLINHA) VALUES (?, ?, ?) "
                   "ON CONFLICT (DSCHAVE) DO NOTHING",
                   {staged, src.label, static_cast<std::int64_t>(line)}) == 0) {
        // Fetches where the key was first seen; the file is named only if it is another one.
        auto first =
            tx_.query("SELECT NMARQUIVO, NRLINHA FROM PAG_IMPORTACAO WHERE DSCHAVE = ?", {staged});
        std::string where = first.empty()
                                ? ""
                                : (first[0].text(0) == src.label ? "" : first[0].text(0) + ", ") +
                                      "linha " + std::to_string(first[0].integer(1));
        problem(src.label, line, t.key.back(),
                fmt::format("chave {} repetida no arquivo (já na {})", key, where));
      }
    }

    // The rows it names elsewhere.
    for (const auto& r : t.references) {
      Params refValues;
      std::vector<std::string> parts;
      bool complete = true;
      for (const auto& c : r.columns) {
        const Value* v = valueOf(c);
        if (!v || !v->ok || v->null) {
          complete = false;
          break;
        }
        parts.push_back(v->text);
        refValues.push_back(v->param);
      }
      // A reference with an empty or refused part is not looked up, much as SQL skips a foreign
      // key containing NULL.
      if (!complete) continue;
      std::string value = joinKey(parts);
      // One value, joined with '/' if there are several columns, may be exempt from having a row
      // behind it.
      if (!r.except.empty() && value == r.except) continue;
      std::string cacheKey = r.table + "\x1f" + value;
      if (known_.contains(cacheKey)) continue;
      // Sees rows written earlier in this transaction, so a row that names a new one of its own
      // table must come after it. If the new row was refused, the rows naming it are reported too.
      if (exists(r.table, r.target, refValues)) {
        // Only rows that were found are remembered, and the import deletes none of them. Emptying
        // the set costs repeated queries but changes no result, and keeps it at about 100,000
        // entries.
        if (known_.size() > 100'000) known_.clear();
        known_.insert(cacheKey);
      } else {
        problem(src.label, line, r.columns.back(), missing(r.table, value));
      }
    }
    // Other unique columns.
    if (keyOk) {
      // Needs a complete key, because that is how a stored row with the same values is told apart
      // from this row's own earlier version.
      for (const auto& u : t.uniques) {
        Params uv;
        std::string sql = "SELECT " + keyList + " FROM " + t.name + " WHERE ";
        bool complete = true;
        for (std::size_t i = 0; i < u.columns.size(); ++i) {
          const Value* v = valueOf(u.columns[i]);
          if (!v || !v->ok || v->null) {
            complete = false;
            break;
          }
          sql += (i ? " AND " : "") + u.columns[i] + " = ?";
          uv.push_back(v->param);
        }
        if (!complete) continue;
        for (auto other : tx_.query(sql, uv)) {
          std::vector<std::string> otherKey;
          for (int k = 0; k < static_cast<int>(t.key.size()); ++k) {
            // Must give the same text as read() does for the key, dates as dd/mm/yyyy and integers
            // without padding, or a row would clash with itself.
            const ColumnInfo* kc = t.column(t.key[static_cast<std::size_t>(k)]);
            otherKey.push_back(kc->kind == Kind::Date      ? other.date(k).br()
                               : kc->kind == Kind::Integer ? std::to_string(other.integer(k))
                                                           : other.text(k));
          }
          if (joinKey(otherKey) != key)
            problem(src.label, line, u.columns.back(),
                    "valor já usado em " + t.noun + " " + joinKey(otherKey));
        }
      }
    }

    // A row with a problem is not written, but reading continues to find the others.
    if (problems_ != rowStart || !keyOk) continue;
    // Written at once, inside the transaction: what later rows and files name is there.
    if (exists(t.name, t.key, keyParams)) {
      // An append-only row already stored is either identical in the file's columns and counted as
      // kept, or a problem. It is never updated.
      if (t.appendOnly) {
        Params p;
        p.reserve(row.size());
        for (const auto& v : row) p.push_back(v.param);
        if (tx_.query(same, p).empty())
          problem(src.label, line, t.key.back(),
                  t.noun + " " + key + (t.feminine ? " já gravada" : " já gravado") +
                      " com outro conteúdo: o histórico não é alterado por importação");
        else
          ++count.kept;
        continue;
      }
      // Told apart by the lookup above, since the upsert affects one row in either case.
      ++count.replaced;
    } else {
      ++count.added;
    }
    Params p;
    p.reserve(row.size());
    for (auto& v : row) p.push_back(std::move(v.param));
    try {
      tx_.exec(insert, p);
    } catch (const storage::Error& e) {
      // A rule of the schema the checks above do not know: the transaction is spoilt, so the
      // import ends here.
      problem(src.label, line, "", std::string("o banco recusou a linha: ") + e.what());
      // Caught in importSources, which returns without committing.
      throw;
    }
  }
  return count;
}

// After contracts come in, the counters that number new ones go past the numbers there are.
void advanceCounters(Transaction& tx) {
  struct Counter {
    const char* name;
    const char* table;
    const char* number;
    const char* branch;  // nullptr: one counter for all
  };
  static const Counter counters[] = {
      {"NF", "DOCUMENTOPAG", "NRLANCTONF", "CDFILIAL"},
      {"EMP", "EMPRESTIMO", "NRSEQUENCIALEMP", "CDFILIPROC"},
      {"BOL", "BOLETOPAG", "NRLANBOLPAG", "CDFILIBPAG"},
      {"MOVBANC", "MOVBANCO", "NRMOVBANC", nullptr},
      {"MOVCRED", "CREDITOEMP", "NRMOVICRED", nullptr},
      {"MOVDEBI", "DEBITOEMP", "NRMOVIDEBI", nullptr},
      {"LANCTB", "LANCCONTABIL", "NRLANCTB", nullptr},
  };
  for (const auto& c : counters) {
    // Here the counters are rows of SEQUENCIA, one per branch or a single one under '*'. GLOB
    // leaves only numbers made of digits: from "000120" and "A15" the maximum is 120. A counter at
    // 100 goes to 120, and one at 150 stays.
    if (tx.dialect() == Dialect::Sqlite) {
      std::string inner = fmt::format(
          "SELECT {0} AS K, MAX(CAST({1} AS INTEGER)) AS M FROM {2} "
          "WHERE {1} NOT GLOB '*[^0-9]*' AND {1} <> ''{3}",
          c.branch ? c.branch : "'*'", c.number, c.table,
          c.branch ? fmt::format(" GROUP BY {}", c.branch) : "");
      // Without a GROUP BY an empty table still yields one row with a null M, which the WHERE
      // drops. SQLite also needs a WHERE there to parse ON CONFLICT after a SELECT without
      // ambiguity.
      tx.exec(fmt::format(
          "INSERT INTO SEQUENCIA (NMSEQUENCIA, CDCHAVE, NRULTIMO) SELECT '{}', K, M FROM ({}) "
          "WHERE M IS NOT NULL ON CONFLICT (NMSEQUENCIA, CDCHAVE) DO UPDATE SET "
          "NRULTIMO = MAX(SEQUENCIA.NRULTIMO, excluded.NRULTIMO)",
          c.name, inner));
    } else {
      // On PostgreSQL each counter is one sequence, whatever the branch. Before its first use
      // last_value has not been handed out, so it counts as 0. After setval the next number is M +
      // 1, and a sequence already at M or beyond is left alone.
      tx.query(fmt::format(
          "SELECT setval('SEQ_{0}', M) FROM (SELECT MAX(CAST({1} AS BIGINT)) AS M FROM {2} "
          "WHERE {1} ~ '^[0-9]+$') X WHERE M IS NOT NULL AND M > (SELECT CASE WHEN is_called "
          "THEN last_value ELSE 0 END FROM SEQ_{0})",
          c.name, c.number, c.table));
    }
  }
}

}  // namespace

std::optional<std::int64_t> parseCents(std::string_view text, int maxDecimals) {
  bool negative;
  std::string whole, decimals;
  if (!splitNumber(text, negative, whole, decimals)) return std::nullopt;
  // Extra decimals are refused, not rounded.
  if (static_cast<int>(decimals.size()) > maxDecimals) return std::nullopt;
  while (decimals.size() < 2) decimals.push_back('0');
  // Drops leading zeros but keeps the last digit, so "007" becomes "7" and "000" becomes "0".
  // Otherwise padding would count towards the 13 digits.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  if (whole.size() > 13) return std::nullopt;
  // With the decimals padded to two digits, "12,5" gives 12 * 100 + 50 = 1250. Thirteen digits
  // times 100 fit well within 64 bits.
  std::int64_t cents = std::stoll(whole) * 100 + std::stoll(decimals);
  if (cents > kMaxCents) return std::nullopt;
  return negative ? -cents : cents;
}

std::string formatCents(std::int64_t cents) {
  bool negative = cents < 0;
  // Adding 1 before negating avoids overflow at the smallest 64-bit value. For -5 it gives 4 + 1 =
  // 5, printed as "-0,05".
  std::uint64_t a =
      negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
  std::string d = std::to_string(a % 100);
  if (d.size() < 2) d = "0" + d;
  return (negative ? "-" : "") + std::to_string(a / 100) + "," + d;
}

// Runs all sources in one transaction and returns the counts. Except at the commit at the end,
// each return leaves written unset and the database unchanged.
ImportResult importSources(storage::Db& db, std::vector<Source> sources, bool checkOnly,
                           const ProblemSink& problems) {
  ImportResult out;
  auto tx = db.begin(storage::Mode::Write);
  auto tables = catalog(tx);
  auto order = [&](const std::string& name) -> std::size_t {
    for (std::size_t i = 0; i < tables.size(); ++i)
      if (tables[i].name == upper(name)) return i;
    throw Error("tabela desconhecida: " + name + " (veja docs/administration.md)");
  };
  // An unknown table is refused before any row is read.
  for (const auto& s : sources) (void)order(s.table);
  // References are looked up as rows arrive, so the catalog's order decides which tables can be
  // named by which. Files for the same table keep the order given, since the sort is stable.
  std::stable_sort(sources.begin(), sources.end(), [&](const Source& a, const Source& b) {
    return order(a.table) < order(b.table);
  });
  Importer importer(tx, problems);
  try {
    for (const auto& s : sources) out.tables.push_back(importer.run(tables[order(s.table)], s));
  } catch (const storage::Error&) {
    // At least 1, because a query other than the insert can also fail, without a problem having
    // been reported for it.
    out.problems = std::max<std::int64_t>(importer.problems(), 1);
    return out;  // rolled back
  }
  out.problems = importer.problems();
  // A check-only run has done the same writes and stops here. The counters must stay after this
  // point: PostgreSQL does not undo setval on rollback.
  if (out.problems > 0 || checkOnly) return out;
  bool contracts = false;
  for (const auto& s : sources) contracts = contracts || tables[order(s.table)].contracts;
  if (contracts) advanceCounters(tx);
  // The numbers the database gives itself (the history's) go on past the numbers imported.
  for (const auto& s : sources) {
    const TableInfo& t = tables[order(s.table)];
    if (t.identity.empty() || tx.dialect() != Dialect::Postgresql) continue;
    // PostgreSQL stores unquoted names in lower case, and this function takes the column name
    // literally. It returns NULL when the column has no sequence.
    auto seq =
        tx.query("SELECT pg_get_serial_sequence(?, ?)", {lowerName(t.name), lowerName(t.identity)});
    if (seq.empty() || seq[0].isNull(0)) continue;
    const std::string name = seq[0].text(0);
    // A sequence not used yet has no last value and counts as 0. With 500 as the highest number
    // imported, one at 320 moves on to 500 and one at 800 stays.
    tx.query(fmt::format("SELECT setval(CAST(? AS regclass), M) FROM (SELECT MAX({0}) AS M FROM "
                         "{1}) X WHERE M IS NOT NULL AND M > "
                         "COALESCE(pg_sequence_last_value(CAST(? AS regclass)), 0)",
                         t.identity, t.name),
             {Param(name), Param(name)});
  }
  importer.finish();
  tx.commit();
  out.written = true;
  return out;
}

// Accepts files and folders; a folder contributes its .csv files, in any letter case, but not
// those of its subfolders.
ImportResult importPaths(storage::Db& db, const std::vector<std::filesystem::path>& paths,
                         bool checkOnly, const ProblemSink& problems) {
  std::vector<std::filesystem::path> files;
  for (const auto& p : paths) {
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> inFolder;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file() && upper(e.path().extension().string()) == ".CSV")
          inFolder.push_back(e.path());
      // The directory iterator has no fixed order; sorting makes the order of files and messages
      // repeatable.
      std::sort(inFolder.begin(), inFolder.end());
      if (inFolder.empty()) throw Error("nenhum arquivo .csv na pasta " + p.string());
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else if (std::filesystem::is_regular_file(p)) {
      files.push_back(p);
    } else {
      throw Error("arquivo não encontrado: " + p.string());
    }
  }
  std::vector<std::ifstream> streams;
  // The sources point at elements of this vector, so it must not reallocate while they are added.
  streams.reserve(files.size());
  std::vector<Source> sources;
  for (const auto& f : files) {
    streams.emplace_back(f, std::ios::binary);
    if (!streams.back()) throw Error("não foi possível ler " + f.string());
    // The name without its extension is the table, in any letter case: empresa.csv goes into
    // EMPRESA.
    sources.push_back(Source{f.stem().string(), f.filename().string(), &streams.back()});
  }
  return importSources(db, std::move(sources), checkOnly, problems);
}

std::int64_t exportTable(Transaction& tx, const TableInfo& t, std::ostream& out) {
  CsvWriter w(out);
  // The header and the column list come from the same loop, so the indexes used on each row below
  // match the order of t.columns.
  std::string select = "SELECT ";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    select += (i ? ", " : "") + t.columns[i].name;
    w.field(t.columns[i].name);
  }
  w.endRecord();
  select += " FROM " + t.name + " ORDER BY " + orderBy(t, tx.dialect());
  std::int64_t rows = 0;
  tx.each(select, {}, [&](storage::Result& r) {
    auto row = r[0];
    for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) {
      const ColumnInfo& c = t.columns[static_cast<std::size_t>(i)];
      if (row.isNull(i)) {
        // Flagged to the writer as different from empty text, since the import reads the two
        // apart.
        w.field("", true);
        continue;
      }
      switch (c.kind) {
        case Kind::Text:
          w.field(row.text(i));
          break;
        case Kind::Integer:
          w.field(std::to_string(row.integer(i)));
          break;
        case Kind::Money:
          w.field(formatCents(row.money(i)));
          break;
        case Kind::Real:
          w.field(formatReal(row.number(i)));
          break;
        case Kind::Date:
          w.field(row.date(i).br());
          break;
      }
    }
    w.endRecord();
    ++rows;
  });
  return rows;
}

// With no names wanted, exports every table of the catalog. All files are filled from one read
// transaction, and an existing file of the same name is overwritten.
std::vector<std::pair<std::string, std::int64_t>> exportFolder(
    storage::Db& db, const std::filesystem::path& folder, const std::vector<std::string>& wanted) {
  std::filesystem::create_directories(folder);
  auto tx = db.begin(storage::Mode::Read);
  auto tables = catalog(tx);
  // All names are checked first, so a misspelt one stops the export before a file is written.
  for (const auto& w : wanted) {
    bool found = false;
    for (const auto& t : tables) found = found || t.name == upper(w);
    if (!found) throw Error("tabela desconhecida: " + w);
  }
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& t : tables) {
    if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(),
                                        [&](const auto& w) { return upper(w) == t.name; }))
      continue;
    std::filesystem::path file = folder / (t.name + ".csv");
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) throw Error("não foi possível gravar " + file.string());
    // A byte-order mark, so that spreadsheets read the accents as UTF-8.
    f.write("\xEF\xBB\xBF", 3);
    out.emplace_back(t.name, exportTable(tx, t, f));
    // Closing flushes what is still buffered, so a failure such as a full disk may only show now;
    // hence the check after it.
    f.close();
    if (!f) throw Error("falha ao gravar " + file.string());
  }
  return out;
}

}  // namespace server::admin
