/*
 * Describes every table that can be imported or exported by joining two sources: the hand-written
 * list in declared() and the columns the connected database reports. catalog() walks that list in
 * order, reads each table's columns with the reader for the transaction's dialect, then marks key
 * columns, zero-filled codes and CHECK limits on them by column name. Names are kept in upper
 * case, and both readers convert what the database returns, because the matches in catalog() are
 * exact comparisons. missing() reads the same list without a database, only to word a message.
 */
#include "server/admin/catalog.hpp"

#include <fmt/format.h>

#include <cctype>
#include <map>
#include <stdexcept>

namespace server::admin {
namespace {

// One table as written by hand in declared(), copied field by field into a TableInfo. The texts
// are string literals, so the bare pointers stay valid for the whole run. appendOnly comes last
// and has a default, so only the history tables spell it out.
struct Declared {
  const char* name;
  bool contracts;
  const char* noun;
  bool feminine;
  std::vector<std::string> key;
  std::vector<Reference> references;
  std::vector<Unique> uniques;
  bool appendOnly = false;
};

// The general form, for several columns or an exempt value. cols and target pair up by position:
// EMPRESTIMO's {CDFILIPROC, NRLANCTONF} against {CDFILIAL, NRLANCTONF} names the DOCUMENTOPAG row
// whose CDFILIAL equals the contract's CDFILIPROC.
Reference ref(std::vector<std::string> cols, const char* table, std::vector<std::string> target,
              const char* except = "") {
  return Reference{std::move(cols), table, std::move(target), except};
}
// The short form for one column. Without target the column has the same name in both tables, so
// ref("CDBANCO", "BANCO") points at BANCO.CDBANCO.
Reference ref(const char* col, const char* table, const char* target = nullptr) {
  return Reference{{col}, table, {target ? target : col}, ""};
}

// In the order the references need: a table only names tables above it.
const std::vector<Declared>& declared() {
  // Built once, on the first call, and shared from then on. Each entry follows the field order of
  // Declared, so the last braces are the unique sets: PARAMGERAL has the key CDPARGERAL, and its
  // {{"CDFILIAL"}} adds that no two rows share a CDFILIAL.
  static const std::vector<Declared> d = {
      {"EMPRESA", false, "empresa", true, {"CDEMPRESA"}, {}, {}},
      {"FILIAL", false, "filial", true, {"CDFILIAL"}, {ref("CDEMPRESA", "EMPRESA")}, {}},
      {"CLASSFINA", false, "classificação financeira", true, {"CDCLASSFINA"}, {}, {}},
      {"TIPOBAIXAPAG", false, "tipo de baixa", false, {"CDTPBAIXAPAG"}, {}, {}},
      {"TIPOCTPAGAR",
       false,
       "tipo de conta",
       false,
       {"CDTPCTPAGAR"},
       {ref("CDCLASSFINA", "CLASSFINA")},
       {}},
      {"FORNECEDOR",
       false,
       "fornecedor",
       false,
       {"CDFORNECED"},
       {ref("CDTPCTPAGAR", "TIPOCTPAGAR"), ref("CDTPBAIXAPAG", "TIPOBAIXAPAG")},
       {{{"NRINSJURFORN"}}}},
      {"TIPOOPERAC", false, "tipo de operação", false, {"CDTIPOOPER"}, {}, {}},
      {"SERIEENTR", false, "série", true, {"CDSERIEENTR"}, {}, {}},
      {"BANCO", false, "banco", false, {"CDBANCO"}, {}, {}},
      {"CONTCORR",
       false,
       "conta corrente",
       true,
       {"CDREDUCONT"},
       {ref("CDEMPRESA", "EMPRESA"), ref("CDBANCO", "BANCO")},
       {}},
      {"TPCREDBANC",
       false,
       "tipo de crédito",
       false,
       {"CDTPCREDBANC"},
       {ref("CDCLASSFINA", "CLASSFINA")},
       {}},
      {"TPDEBIBANC",
       false,
       "tipo de débito",
       false,
       {"CDTPDEBIBANC"},
       {ref("CDCLASSFINA", "CLASSFINA")},
       {}},
      {"TIPOAJPAGAR", false, "tipo de ajuste", false, {"CDAJUCTPAG"}, {}, {}},
      {"MOTIVOPARC", false, "motivo", false, {"CDMOTIPARC"}, {}, {}},
      {"TIPOGARANTIAEMP", false, "tipo de garantia", false, {"CDTPGARANTIAEMP"}, {}, {}},
      {"GERAL_PAG", false, "parâmetro", false, {"CDGERALPAG"}, {}, {}},
      {"PARAMGERAL",
       false,
       "parâmetro geral",
       false,
       {"CDPARGERAL"},
       {ref("CDFILIAL", "FILIAL")},
       {{{"CDFILIAL"}}}},
      {"DTPROCFILIAL",
       false,
       "data de processamento",
       true,
       {"CDFILIAL"},
       {ref("CDFILIAL", "FILIAL")},
       {}},
      {"BLOQDTPROC",
       false,
       "bloqueio",
       false,
       {"CDMODULO", "CDOPERADOR", "DTINIBLOQ"},
       {ref({"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}, "*")},
       {}},
      {"PERIODOCONTABIL",
       false,
       "período contábil",
       false,
       {"CDEMPRESA", "NRANO", "NRMES"},
       {ref("CDEMPRESA", "EMPRESA")},
       {}},
      {"ORCAMENTO",
       false,
       "orçamento",
       false,
       {"CDEMPRESA", "CDCLASSFINA", "NRANO", "NRMES"},
       {ref("CDEMPRESA", "EMPRESA"), ref("CDCLASSFINA", "CLASSFINA")},
       {}},
      {"CTBLEMPRESTIMO",
       false,
       "conta de transferência",
       true,
       {"CDEMPRESA"},
       {ref("CDEMPRESA", "EMPRESA")},
       {}},

      {"DOCUMENTOPAG",
       true,
       "documento",
       false,
       {"CDFILIAL", "NRLANCTONF"},
       {ref("CDFILIAL", "FILIAL"), ref("CDEMPRESA", "EMPRESA"), ref("CDFORNECED", "FORNECEDOR"),
        ref("CDSERIEENTR", "SERIEENTR"), ref("CDTIPOOPER", "TIPOOPERAC"),
        ref("CDTPCTPAGAR", "TIPOCTPAGAR")},
       {{{"CDFORNECED", "CDSERIEENTR", "NRDOCUMENTO"}}}},
      {"EMPRESTIMO",
       true,
       "contrato",
       false,
       {"CDFILIPROC", "NRSEQUENCIALEMP"},
       {ref("CDEMPRESA", "EMPRESA"),
        ref({"CDFILIPROC", "NRLANCTONF"}, "DOCUMENTOPAG", {"CDFILIAL", "NRLANCTONF"})},
       {{{"CDFILIPROC", "NRLANCTONF"}}}},
      {"BOLETOPAG", true, "boleto", false, {"CDFILIBPAG", "NRLANBOLPAG"}, {}, {}},
      {"AJUSTEBOLPAG",
       true,
       "ajuste",
       false,
       {"CDFILIAL", "NRLANBOLPAG", "NRSEQAJUSTE"},
       {ref({"CDFILIAL", "NRLANBOLPAG"}, "BOLETOPAG", {"CDFILIBPAG", "NRLANBOLPAG"})},
       {}},
      {"CONTAPAGAR",
       true,
       "conta",
       true,
       {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG"},
       {ref({"CDFILIAL", "NRLANCTONF"}, "DOCUMENTOPAG", {"CDFILIAL", "NRLANCTONF"}),
        ref({"CDFILIBPAG", "NRLANBOLPAG"}, "BOLETOPAG", {"CDFILIBPAG", "NRLANBOLPAG"})},
       {}},
      {"MOVBANCO",
       true,
       "movimento bancário",
       false,
       {"NRMOVBANC"},
       {ref("CDREDUCONT", "CONTCORR")},
       {}},
      {"CREDITOEMP",
       true,
       "crédito",
       false,
       {"NRMOVICRED"},
       {ref("NRMOVBANC", "MOVBANCO"),
        ref({"CDFILIPROC", "NRSEQUENCIALEMP"}, "EMPRESTIMO", {"CDFILIPROC", "NRSEQUENCIALEMP"})},
       {{{"CDFILIPROC", "NRSEQUENCIALEMP"}}}},
      {"DEBITOEMP",
       true,
       "débito",
       false,
       {"NRMOVIDEBI"},
       {ref("NRMOVBANC", "MOVBANCO"),
        ref({"CDFILIPROC", "NRSEQUENCIALEMP"}, "EMPRESTIMO", {"CDFILIPROC", "NRSEQUENCIALEMP"})},
       {{{"CDFILIPROC", "NRSEQUENCIALEMP"}}}},
      {"BOLETOREC",
       true,
       "boleto a receber",
       false,
       {"CDFILIAL", "NRLANBOLREC"},
       {ref("NRMOVICRED", "CREDITOEMP")},
       {}},
      {"LANCCONTABIL", true, "lançamento", false, {"NRLANCTB", "NRSEQITEM"}, {}, {}},
      // The history outlives its contracts: it names none of them.
      {"HISTEMPRESTIMO", true, "registro de histórico", false, {"NRHISTORICO"}, {}, {}, true},
      {"HISTEMPRESTIMOITEM",
       true,
       "alteração de histórico",
       true,
       {"NRHISTORICO", "NRITEM"},
       {ref("NRHISTORICO", "HISTEMPRESTIMO")},
       {},
       true},
  };
  return d;
}

// SQLite keeps money as INTEGER cents; PostgreSQL's NUMERIC(15,2) says it by itself.
bool moneyOnSqlite(const std::string& column) {
  // Matched by column name alone, whatever the table. A SQLite money column absent from this list
  // is taken for a plain integer, so 12.34 stored as 1234 would pass for the number 1234; a
  // migration that adds such a column must add its name here.
  static const char* const money[] = {
      "VRORCADO",    "VRNOTAFISC", "VRTOTALEMP", "VRLIQUIDOEMP", "VRTOTALAJUSTEMP", "VRBOLETO",
      "VRFINALBPAG", "VRAJBOLPAG", "VRORIGPAG",  "VRATUAPAG",    "VRAJUSTE",        "VRMOVBANC",
      "VRMOVICRED",  "VRMOVIDEBI", "VRBOLREC",   "VRLANCTB"};
  for (const char* m : money)
    if (column == m) return true;
  return false;
}

// Codes the screens send zero-filled to their width; a spreadsheet drops the zeros of "01".
bool zeroFilledCode(const std::string& column) {
  // Also matched by name alone. No width is given here: catalog() takes it from the column's
  // declared type, so a VARCHAR(2) code gets a fill width of 2.
  static const char* const codes[] = {
      "CDEMPRESA",    "CDFILIAL",        "CDFILIORIGEM", "CDFILIPROC",  "CDFILIBPAG",
      "CDFIMOVFLPAG", "CDFILIPADRAO",    "CDFORNECED",   "CDTPCTPAGAR", "CDCLASSFINA",
      "CDTPBAIXAPAG", "CDTIPOOPER",      "CDBANCO",      "CDAJUCTPAG",  "CDMOTIPARC",
      "CDMOTIPROR",   "CDTPGARANTIAEMP", "CDTPCREDBANC", "CDTPDEBIBANC"};
  for (const char* c : codes)
    if (column == c) return true;
  return false;
}

// Either a list of texts or numeric bounds. An empty list or an unset bound means no limit of that
// kind.
struct Check {
  std::vector<std::string> allowed;
  std::optional<std::int64_t> min, max;
};

// The CHECKs of the schema, which neither database lists alike.
std::optional<Check> checkOf(const std::string& table, const std::string& column) {
  // Keyed by table and column, so NRMES needs one entry for PERIODOCONTABIL and another for
  // ORCAMENTO. {{}, 1, 12} is no list and the range 1 to 12; {{}, 0, {}} on VRORCADO bars negative
  // values and sets no upper bound. A CHECK changed by a migration must be changed here too, since
  // nothing reads it from the database.
  static const std::map<std::string, Check> checks = {
      {"FORNECEDOR.IDTPIJURFORN", {{"F", "J"}, {}, {}}},
      {"FORNECEDOR.IDSITUCADA", {{"A", "I"}, {}, {}}},
      {"TIPOOPERAC.IDENTRSAIDOP", {{"E", "S"}, {}, {}}},
      {"TIPOAJPAGAR.IDAJUCTPAG", {{"A", "D"}, {}, {}}},
      {"PERIODOCONTABIL.IDSITUPERIODO", {{"A", "F"}, {}, {}}},
      {"PERIODOCONTABIL.NRMES", {{}, 1, 12}},
      {"ORCAMENTO.NRMES", {{}, 1, 12}},
      {"ORCAMENTO.VRORCADO", {{}, 0, {}}},
      {"EMPRESTIMO.IDTIPOEMP", {{"O", "S", "P"}, {}, {}}},
      {"CONTAPAGAR.IDSTATPAG", {{"A", "E", "V", "B"}, {}, {}}},
      {"MOVBANCO.IDCREDDEB", {{"C", "D"}, {}, {}}},
      {"LANCCONTABIL.IDORIGEM", {{"P", "C", "D"}, {}, {}}},
  };
  auto it = checks.find(table + "." + column);
  if (it == checks.end()) return std::nullopt;
  return it->second;
}

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, and a byte above 127 is negative
  // where char is signed, hence the inner cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "VARCHAR(20)" -> 20.
int widthOf(const std::string& type) {
  // A type without a parenthesis, such as TEXT, gives 0, which ColumnInfo reads as no limit.
  auto open = type.find('(');
  if (open == std::string::npos) return 0;
  try {
    // std::stoi stops at the first character that is no digit, so "20)" gives 20 without trimming
    // the parenthesis. It throws when there is no number or the number does not fit an int, and
    // the width is then 0 as well.
    return std::stoi(type.substr(open + 1));
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<ColumnInfo> sqliteColumns(storage::Transaction& tx, const std::string& table) {
  std::vector<ColumnInfo> out;
  for (auto r :
       tx.query("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?)", {table})) {
    ColumnInfo c;
    c.name = upper(r.text(0));
    // SQLite reports the type as the schema wrote it, so case is evened out first. Text types are
    // tested by prefix because they may carry a width, as VARCHAR(20) does, while INTEGER or DATE
    // must match whole.
    std::string type = upper(r.text(1));
    if (type.starts_with("VARCHAR") || type.starts_with("CHAR") || type.starts_with("TEXT")) {
      c.kind = Kind::Text;
      c.width = widthOf(type);
    } else if (type == "INTEGER" || type == "SMALLINT" || type == "BIGINT") {
      c.kind = moneyOnSqlite(c.name) ? Kind::Money : Kind::Integer;
    } else if (type == "REAL" || type.starts_with("DOUBLE")) {
      c.kind = Kind::Real;
    } else if (type == "DATE") {
      c.kind = Kind::Date;
    } else {
      // Stops instead of guessing a kind: a migration that brings in a new type needs a branch
      // here before the catalog can be built on SQLite.
      throw std::runtime_error(fmt::format("column {}.{} of unknown type {}", table, c.name, type));
    }
    c.notNull = r.integer(2) != 0;
    c.hasDefault = !r.isNull(3);
    out.push_back(std::move(c));
  }
  return out;
}

// Fills the same fields as sqliteColumns from the standard information schema. PostgreSQL folds
// unquoted names to lower case, hence lower(?) in the query and upper() on the names that come
// back. current_schema() keeps out a table of the same name in another schema.
std::vector<ColumnInfo> postgresColumns(storage::Transaction& tx, const std::string& table) {
  std::vector<ColumnInfo> out;
  for (auto r : tx.query("SELECT column_name, data_type, character_maximum_length, is_nullable, "
                         "column_default, numeric_scale FROM information_schema.columns "
                         "WHERE table_schema = current_schema() AND table_name = lower(?) "
                         "ORDER BY ordinal_position",
                         {table})) {
    ColumnInfo c;
    c.name = upper(r.text(0));
    std::string type = r.text(1);
    if (type == "character varying" || type == "character" || type == "text") {
      c.kind = Kind::Text;
      // The length is NULL for text and for a varchar declared without one; both become 0, no
      // limit.
      c.width = r.isNull(2) ? 0 : static_cast<int>(r.integer(2));
    } else if (type == "integer" || type == "smallint" || type == "bigint") {
      c.kind = Kind::Integer;
    } else if (type == "numeric") {
      // Any numeric column counts as money here, whatever its name, so moneyOnSqlite plays no part
      // on this side.
      c.kind = Kind::Money;
    } else if (type == "double precision" || type == "real") {
      c.kind = Kind::Real;
    } else if (type == "date") {
      c.kind = Kind::Date;
    } else {
      throw std::runtime_error(fmt::format("column {}.{} of unknown type {}", table, c.name, type));
    }
    c.notNull = r.text(3) == "NO";
    // An identity column has no column_default, so it shows as having no default although the
    // database can number it; TableInfo::identity is what tells it apart.
    c.hasDefault = !r.isNull(4);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// The result points into columns, so it lasts only while this TableInfo lives and its columns are
// not changed. An unknown name gives nullptr.
const ColumnInfo* TableInfo::column(std::string_view wanted) const {
  std::string w = upper(std::string(wanted));
  for (const auto& c : columns)
    if (c.name == w) return &c;
  return nullptr;
}

// Queries the schema for each table on every call, once on SQLite and twice on PostgreSQL, so
// callers do better to keep the result than to ask again for each row.
std::vector<TableInfo> catalog(storage::Transaction& tx) {
  std::vector<TableInfo> out;
  for (const auto& d : declared()) {
    TableInfo t;
    t.name = d.name;
    t.contracts = d.contracts;
    t.noun = d.noun;
    t.feminine = d.feminine;
    t.key = d.key;
    t.references = d.references;
    t.uniques = d.uniques;
    t.appendOnly = d.appendOnly;
    t.columns = tx.dialect() == storage::Dialect::Sqlite ? sqliteColumns(tx, t.name)
                                                         : postgresColumns(tx, t.name);
    // identity stays empty on SQLite and for a PostgreSQL table that has no such column.
    if (tx.dialect() == storage::Dialect::Postgresql) {
      auto id = tx.query(
          "SELECT column_name FROM information_schema.columns WHERE table_schema = "
          "current_schema() AND table_name = lower(?) AND is_identity = 'YES'",
          {t.name});
      if (!id.empty()) t.identity = upper(id[0].text(0));
    }
    // Both readers return nothing for an unknown table, so this is where a schema lacking one is
    // noticed. The whole catalog fails then, rather than going on without that table.
    if (t.columns.empty()) throw std::runtime_error("table " + t.name + " is not in the schema");
    for (auto& c : t.columns) {
      // Runs after the columns are loaded, since it marks them in place. A composite key marks
      // several columns, as with CDEMPRESA, NRANO and NRMES in PERIODOCONTABIL.
      for (const auto& k : t.key)
        if (k == c.name) c.key = true;
      // Only text can keep leading zeros, so a code stored as a number is left alone. A text code
      // without a declared width gets 0, which means no filling.
      if (c.kind == Kind::Text && zeroFilledCode(c.name)) c.zeroFill = c.width;
      if (auto check = checkOf(t.name, c.name)) {
        c.allowed = check->allowed;
        c.min = check->min;
        c.max = check->max;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The noun's gender picks the ending: BANCO with "001" gives "banco 001 não cadastrado", while
// FILIAL with "01" ends in "cadastrada".
std::string missing(const std::string& table, const std::string& value) {
  for (const auto& d : declared())
    if (table == d.name)
      return std::string(d.noun) + " " + value +
             (d.feminine ? " não cadastrada" : " não cadastrado");
  // BLOQDTPROC refers to OPERADOR, which is not in declared(), so its wording is given here. Any
  // other table outside the list appears under its bare name.
  if (table == "OPERADOR") return "operador " + value + " não cadastrado";
  return table + " " + value + " não cadastrado";
}

}  // namespace server::admin
