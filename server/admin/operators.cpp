/*
 * Adds, changes and lists operators in the database. An add and a change each open a write
 * transaction, look the operator up in it and hand over to one shared routine that checks the
 * values and writes them step by step. The commit comes last, so an Error thrown halfway leaves
 * the stored data as it was. What deserves a warning rather than a refusal goes back in the
 * result.
 */
#include "server/admin/operators.hpp"

#include <cctype>

#include "server/admin/error.hpp"
#include "server/auth/auth.hpp"

namespace server::admin {
namespace {

using storage::Transaction;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ção" is 3 characters in 5
// bytes.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Company codes are stored zero-filled to two digits, as the screens send them.
std::string companyCode(std::string_view typed) {
  std::string c(typed);
  // Empty, longer than two or with a non-digit is refused; "7" then becomes "07", while "07"
  // stays.
  bool digits = !c.empty() && c.size() <= 2;
  for (char ch : c) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
  if (!digits) throw Error("código de empresa inválido: \"" + c + "\" (até dois dígitos)");
  return c.size() == 1 ? "0" + c : c;
}

std::string moduleCode(std::string_view typed) {
  std::string m;
  // Upper-cased before the check and the write, so "pag" and "PAG" name the same row of
  // BLOQOPERMOD.
  for (char ch : typed)
    m.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  bool ok = !m.empty() && m.size() <= 4;
  for (char ch : m) ok = ok && std::isalnum(static_cast<unsigned char>(ch));
  if (!ok) throw Error("código de módulo inválido: \"" + std::string(typed) + "\" (até 4 letras)");
  return m;
}

// With adding set, name and password must both be present, since they are dereferenced unchecked;
// addOperator sees to that. The caller owns the transaction and commits.
void apply(Transaction& tx, const std::string& code, const OperatorChange& c, bool adding,
           OperatorResult& out) {
  if (c.name) {
    if (c.name->empty()) throw Error("o nome do operador não pode ficar vazio");
    if (characters(*c.name) > 40) throw Error("o nome do operador tem mais de 40 caracteres");
    if (c.name->find('\0') != std::string::npos) throw Error("o nome contém caracteres nulos");
  }
  if (adding) {
    auth::createOperator(tx, code, *c.name, *c.password);
  } else {
    if (c.name) tx.exec("UPDATE OPERADOR SET NMOPERADOR = ? WHERE CDOPERADOR = ?", {*c.name, code});
    if (c.password)
      tx.exec("UPDATE OPERADOR SET DSSENHAHASH = ? WHERE CDOPERADOR = ?",
              {auth::hashPassword(*c.password), code});
  }
  // Also runs for an add, so an operator can be created already disabled.
  if (c.active) auth::setActive(tx, code, *c.active);
  // A new password or a disabled operator: whoever holds a token of the old one is out.
  if (!adding && (c.password || (c.active && !*c.active)))
    out.sessionsEnded =
        static_cast<int>(tx.exec("DELETE FROM OPERADOR_TOKEN WHERE CDOPERADOR = ?", {code}));

  // Unset leaves the relations alone; a list that is set but empty removes them all.
  if (c.companies) {
    tx.exec("DELETE FROM OPERADOR_EMPRESA WHERE CDOPERADOR = ?", {code});
    for (const auto& typed : *c.companies) {
      std::string company = companyCode(typed);
      // An unregistered company is related all the same and only reported to the caller.
      if (tx.query("SELECT 1 FROM EMPRESA WHERE CDEMPRESA = ?", {company}).empty())
        out.unknownCompanies.push_back(company);
      auth::relateCompany(tx, code, company);
    }
  }
  for (const auto& m : c.barModules)
    tx.exec(
        "INSERT INTO BLOQOPERMOD (CDOPERADOR, CDMODULO) VALUES (?, ?) "
        "ON CONFLICT (CDOPERADOR, CDMODULO) DO NOTHING",
        {code, moduleCode(m)});
  // Runs after the bars, so a module named in both lists ends up not barred. Lifting a bar that is
  // not there is no error.
  for (const auto& m : c.unbarModules)
    tx.exec("DELETE FROM BLOQOPERMOD WHERE CDOPERADOR = ? AND CDMODULO = ?", {code, moduleCode(m)});
  // A range of one day passes. The start date identifies the range: blocking 01/03 to 10/03 and
  // then 01/03 to 15/03 leaves one row, ending on 15/03.
  for (const auto& r : c.blockDates) {
    if (r.to < r.from)
      throw Error("período bloqueado com o fim antes do início: " + r.from.br() + " a " +
                  r.to.br());
    tx.exec(
        "INSERT INTO BLOQDTPROC (CDMODULO, CDOPERADOR, DTINIBLOQ, DTFINBLOQ) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (CDMODULO, CDOPERADOR, DTINIBLOQ) DO UPDATE SET DTFINBLOQ = "
        "excluded.DTFINBLOQ",
        {kModulePag, code, r.from, r.to});
  }
  // No row deleted means no range starts that day, and the Error abandons the whole change, unlike
  // the unbarring above.
  for (const auto& d : c.unblockDates) {
    if (tx.exec("DELETE FROM BLOQDTPROC WHERE CDMODULO = ? AND CDOPERADOR = ? AND DTINIBLOQ = ?",
                {kModulePag, code, d}) == 0)
      throw Error("o operador " + code + " não tem período bloqueado começando em " + d.br());
  }
}

bool exists(Transaction& tx, const std::string& code) {
  return !tx.query("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ?", {code}).empty();
}

}  // namespace

std::string operatorCode(std::string_view typed) {
  std::string code(typed);
  bool ok = !code.empty() && code.size() <= 12;
  for (char ch : code)
    ok =
        ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-');
  if (!ok)
    throw Error("código de operador inválido: \"" + std::string(typed) +
                "\" (de 1 a 12 letras, dígitos, '.', '_' ou '-')");
  return code;
}

std::optional<wire::Date> parseDate(std::string_view text) {
  if (auto d = wire::Date::parseBr(text)) return d;
  return wire::Date::parseIso(text);
}

// Splits at the first colon and takes either date format on each side. The order of the two dates
// is not checked here; apply refuses a reversed range.
std::optional<DateRange> parseDateRange(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto from = parseDate(text.substr(0, colon));
  auto to = parseDate(text.substr(colon + 1));
  if (!from || !to) return std::nullopt;
  return DateRange{*from, *to};
}

OperatorResult addOperator(storage::Db& db, const std::string& code, const OperatorChange& spec) {
  if (!spec.name) throw Error("informe o nome do operador (--name)");
  if (!spec.password) throw Error("o operador precisa de uma senha");
  OperatorResult out;
  auto tx = db.begin(storage::Mode::Write);
  // Looked up in the same write transaction that inserts.
  if (exists(tx, code)) throw Error("operador " + code + " já cadastrado (use operator change)");
  apply(tx, code, spec, true, out);
  tx.commit();
  return out;
}

OperatorResult changeOperator(storage::Db& db, const std::string& code,
                              const OperatorChange& change) {
  OperatorResult out;
  auto tx = db.begin(storage::Mode::Write);
  if (!exists(tx, code)) throw Error("operador " + code + " não cadastrado");
  apply(tx, code, change, false, out);
  tx.commit();
  return out;
}

std::vector<OperatorInfo> listOperators(storage::Db& db) {
  std::vector<OperatorInfo> out;
  auto tx = db.begin(storage::Mode::Read);
  // PostgreSQL gets the "C" collation to sort codes by byte rather than by the database's locale,
  // as SQLite does by default.
  for (auto r : tx.query(storage::DialectSql{
           "SELECT CDOPERADOR, NMOPERADOR, IDATIVO FROM OPERADOR ORDER BY CDOPERADOR",
           "SELECT CDOPERADOR, NMOPERADOR, IDATIVO FROM OPERADOR ORDER BY CDOPERADOR COLLATE "
           "\"C\""}))
    out.push_back(OperatorInfo{r.text(0), r.text(1), r.integer(2) == 1, {}, {}, {}});
  // The operators are collected first; three queries for each then fill in its lists, within the
  // same read transaction.
  for (auto& o : out) {
    for (auto r : tx.query("SELECT CDEMPRESA FROM OPERADOR_EMPRESA WHERE CDOPERADOR = ? "
                           "ORDER BY CDEMPRESA",
                           {o.code}))
      o.companies.push_back(r.text(0));
    for (auto r : tx.query(
             "SELECT CDMODULO FROM BLOQOPERMOD WHERE CDOPERADOR = ? ORDER BY CDMODULO", {o.code}))
      o.barredModules.push_back(r.text(0));
    for (auto r : tx.query("SELECT DTINIBLOQ, DTFINBLOQ FROM BLOQDTPROC "
                           "WHERE CDMODULO = ? AND CDOPERADOR = ? ORDER BY DTINIBLOQ",
                           {kModulePag, o.code}))
      o.blockedDates.push_back(DateRange{r.date(0), r.date(1)});
  }
  return out;
}

}  // namespace server::admin
