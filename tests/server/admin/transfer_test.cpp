// The CSV import and export of the reference and contract tables, on both databases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/admin/catalog.hpp"
#include "server/admin/csv.hpp"
#include "server/admin/transfer.hpp"
#include "server/app/registry.hpp"
#include "server/demo/demo.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace server::admin;
using server::storage::Dialect;
using server::storage::Mode;

// Runs the CSV import and export against a real test database and judges them by three things: the
// returned result, the problem messages gathered through a callback, and the rows read back
// afterwards. Small helpers feed the import either from text held in memory or from the example
// folder. Tests that check single rows import the example set first, so that the companies,
// branches and classifications those rows refer to exist. Others begin with the demo data and go
// through an exported folder. The last test exercises the amount functions and the CSV reader and
// writer alone, with no database.
const std::filesystem::path kExample = std::filesystem::path(PAG_SOURCE_DIR) / "docs" / "example";

// Owns one directory under the system's temporary folder and removes it when the test ends, passed
// or failed. Copying is disabled because two owners would delete the same path.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's in place, so the template has to be a string
    // of its own that can be modified.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-csv-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  // Deletes the contents too, and accepts a directory that is already gone, as after the tests
  // that call remove_all on it themselves.
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Binary mode keeps the CRLF line ends as they are, so comparing two exports compares their bytes.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table name is joined into the SQL because a placeholder can bind only values, not
// identifiers; callers pass names of known tables. The read transaction ends on return.
std::int64_t count(server::storage::Db& db, const std::string& table) {
  auto tx = db.begin(Mode::Read);
  return tx.query("SELECT COUNT(*) FROM " + table)[0].integer(0);
}

// Every table's rows, to tell that nothing was written.
std::map<std::string, std::int64_t> counts(server::storage::Db& db) {
  // Keyed by table name, so two snapshots can be compared with a single ==. It covers the tables
  // that catalog() lists, and holds numbers of rows, not their contents.
  std::map<std::string, std::int64_t> out;
  auto tx = db.begin(Mode::Read);
  for (const auto& t : catalog(tx))
    out[t.name] = tx.query("SELECT COUNT(*) FROM " + t.name)[0].integer(0);
  return out;
}

// The outcome of an import together with its messages, in the order they were reported.
struct Imported {
  ImportResult result;
  std::vector<std::string> problems;
};

// Imports each pair of table name and CSV text in one call. The source is named after the table,
// which is why the expected messages start with, for example, "FILIAL.csv:". With check set, the
// data is examined without being written.
Imported importText(server::storage::Db& db,
                    const std::vector<std::pair<std::string, std::string>>& files,
                    bool check = false) {
  std::vector<std::istringstream> streams;
  // Each Source keeps a pointer into this vector. Without the reservation, a growing vector would
  // move the streams and leave the earlier pointers dangling.
  streams.reserve(files.size());
  std::vector<Source> sources;
  for (const auto& [table, text] : files) {
    streams.emplace_back(text);
    sources.push_back(Source{table, table + ".csv", &streams.back()});
  }
  Imported out;
  out.result =
      importSources(db, sources, check, [&](const std::string& p) { out.problems.push_back(p); });
  return out;
}

Imported importExample(server::storage::Db& db) {
  Imported out;
  out.result =
      importPaths(db, {kExample}, false, [&](const std::string& p) { out.problems.push_back(p); });
  return out;
}

// Each test gets its own database of the dialect it is run for, so tests share no rows. GetParam()
// can already be used in the constructor, where t_ needs it.
class Transfer : public ::testing::TestWithParam<Dialect> {
 protected:
  Transfer() : t_(GetParam()) {}
  server::storage::Db& db() { return t_.db(); }
  server::testkit::TestDb t_;
};

TEST_P(Transfer, TheExampleSetImportsIntoAnEmptyDatabaseAndAgainAsReplacements) {
  auto first = importExample(db());
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(first.problems.empty()) << first.problems.front();
  ASSERT_TRUE(first.result.written);
  // Indexing a table missing from the result gives 0, so the expectations below fail plainly
  // instead of crashing.
  std::map<std::string, std::int64_t> added;
  for (const auto& t : first.result.tables) {
    added[t.table] = t.added;
    EXPECT_EQ(t.replaced, 0) << t.table;
  }
  EXPECT_EQ(added["EMPRESA"], 1);
  EXPECT_EQ(added["FILIAL"], 2);
  EXPECT_EQ(added["FORNECEDOR"], 3);
  EXPECT_EQ(added["CONTCORR"], 1);
  EXPECT_EQ(count(db(), "FILIAL"), 2);
  {
    // The block ends this read transaction before the second import starts to write.
    auto tx = db().begin(Mode::Read);
    // Codes stay text, with their zeros; the empty field is a NULL.
    auto r = tx.query("SELECT CDFORNECED, CDTPBAIXAPAG FROM FORNECEDOR ORDER BY CDFORNECED");
    EXPECT_EQ(r[0].text(0), "000000000000000000001");
    EXPECT_TRUE(r[1].isNull(1));
    EXPECT_EQ(tx.query("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = '0002'")[0].date(0),
              wire::Date::fromCivil(2026, 12, 14));
  }
  auto again = importExample(db());
  ASSERT_TRUE(again.result.written);
  // The same keys are now present, so each table's rows count as replaced and none as added.
  for (const auto& t : again.result.tables) {
    EXPECT_EQ(t.added, 0) << t.table;
    EXPECT_GT(t.replaced, 0) << t.table;
  }
  EXPECT_EQ(count(db(), "FILIAL"), 2);
}

TEST_P(Transfer, TheFormsOfASpreadsheetAreRead) {
  // The rows below name company 01 and classification 210001, which must be registered for the
  // import to accept them.
  ASSERT_TRUE(importExample(db()).result.written);
  // A byte-order mark, ',' as separator, quotes holding the separator, a quote and a line
  // break, columns in another order, ISO and Brazilian dates, amounts in both forms, codes whose
  // zeros a spreadsheet dropped.
  auto r = importText(
      db(),
      {{"FORNECEDOR",
        "\xEF\xBB\xBFnmfantforn,CDFORNECED,NRINSJURFORN,IDTPIJURFORN,NMRAZSOCFORN,"
        "CDTPCTPAGAR\r\n"
        "\"Banco \"\"Quatro\"\", Ltda\",4,12345678000195,J,\"Banco Quatro\nS.A.\",10\r\n"
        "Quinto,000000000000000000005,12345678909,F,Quinto da Silva,\r\n"},
       {"ORCAMENTO",
        "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n"
        "1;210001;2027;1;1.234.567,89\n"
        "01;210001;2027;2;1234.5\n"
        "01;210001;2027;3;\"500\"\n"},
       {"BLOQDTPROC", "CDMODULO;CDOPERADOR;DTINIBLOQ;DTFINBLOQ\nPAG;*;2025-01-01;31/10/2026\n"}});
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  ASSERT_TRUE(r.result.written);
  auto tx = db().begin(Mode::Read);
  // The file gives this supplier as 4 and its account type as 10; they are stored padded with
  // zeros to the width of their columns, so the lookup needs the full code and the type reads back
  // as 000010.
  auto s =
      tx.query("SELECT NMFANTFORN, NMRAZSOCFORN, CDTPCTPAGAR FROM FORNECEDOR WHERE CDFORNECED = ?",
               {"000000000000000000004"});
  ASSERT_EQ(s.size(), 1U);
  EXPECT_EQ(s[0].text(0), "Banco \"Quatro\", Ltda");
  EXPECT_EQ(s[0].text(1), "Banco Quatro\nS.A.");
  EXPECT_EQ(s[0].text(2), "000010");
  // The first budget row wrote the company as 1 and the other two as 01; finding all three under
  // 01 shows that the padding also applies to a code that is part of the key.
  auto b = tx.query("SELECT VRORCADO FROM ORCAMENTO WHERE CDEMPRESA = '01' ORDER BY NRMES");
  ASSERT_EQ(b.size(), 3U);
  // Money is held in cents: 1.234.567,89 becomes 123456789, 1234.5 becomes 123450 and the quoted
  // 500 becomes 50000.
  EXPECT_EQ(b[0].money(0), 123456789);
  EXPECT_EQ(b[1].money(0), 123450);
  EXPECT_EQ(b[2].money(0), 50000);
  EXPECT_EQ(tx.query("SELECT DTINIBLOQ FROM BLOQDTPROC")[0].date(0),
            wire::Date::fromCivil(2025, 1, 1));
}

// Each kind of bad row, alone in an otherwise good file: the whole import is refused, the
// problem names its line and column, and no table changes.
TEST_P(Transfer, EachBadRowRefusesTheWholeImportNamingItsLineAndColumn) {
  // With the example set in place, company 01 and branch 0001 resolve, so each case fails for its
  // own reason and not for a missing reference.
  ASSERT_TRUE(importExample(db()).result.written);
  // One snapshot serves all cases: a refused import changes nothing, so each case starts from the
  // same state whatever its order.
  const auto before = counts(db());
  const std::string filial = "CDFILIAL;NMFILIAL;CDEMPRESA\n0003;Nova;01\n";
  struct Case {
    const char* what;
    // The problem field is the expected start of the first message, not necessarily all of it.
    std::string table, text, problem;
  } cases[] = {
      {"company not registered", "FILIAL", filial + "0004;Outra;07\n",
       "FILIAL.csv: linha 3, coluna CDEMPRESA: empresa 07 não cadastrada"},
      {"unknown column", "FILIAL", "CDFILIAL;NMFILIAL;CDEMPRESA;CDCOR\n0003;Nova;01;azul\n",
       "FILIAL.csv: linha 1, coluna CDCOR: coluna desconhecida na tabela FILIAL"},
      {"required column left out", "FILIAL", "CDFILIAL;CDEMPRESA\n0003;01\n",
       "FILIAL.csv: linha 1, coluna NMFILIAL: coluna obrigatória ausente"},
      {"required value empty", "FILIAL", filial + "0004;;01\n",
       "FILIAL.csv: linha 3, coluna NMFILIAL: valor obrigatório"},
      {"too wide", "FILIAL", filial + "0004;" + std::string(31, 'x') + ";01\n",
       "FILIAL.csv: linha 3, coluna NMFILIAL: \"" + std::string(31, 'x') +
           "\" tem mais de 30 caracteres"},
      {"key twice in the file", "FILIAL", filial + "3;De novo;01\n",
       "FILIAL.csv: linha 3, coluna CDFILIAL: chave 0003 repetida no arquivo (já na linha 2)"},
      {"not an integer", "FILIAL", "CDFILIAL;NMFILIAL;CDEMPRESA;NRTAMNUMNFUTDFE\n0003;Nova;01;9a\n",
       "FILIAL.csv: linha 2, coluna NRTAMNUMNFUTDFE: número inteiro inválido: \"9a\""},
      {"no such day", "DTPROCFILIAL", "CDFILIAL;DTPROCESSA\n0001;31/02/2027\n",
       "DTPROCFILIAL.csv: linha 2, coluna DTPROCESSA: data inválida: \"31/02/2027\""},
      {"date out of range", "DTPROCFILIAL", "CDFILIAL;DTPROCESSA\n0001;31/12/1899\n",
       "DTPROCFILIAL.csv: linha 2, coluna DTPROCESSA: data 31/12/1899 fora do intervalo"},
      {"branch not registered", "DTPROCFILIAL", "CDFILIAL;DTPROCESSA\n0009;01/12/2026\n",
       "DTPROCFILIAL.csv: linha 2, coluna CDFILIAL: filial 0009 não cadastrada"},
      {"three decimals", "ORCAMENTO",
       "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n01;210001;2027;1;10,005\n",
       "ORCAMENTO.csv: linha 2, coluna VRORCADO: valor inválido"},
      {"misplaced thousands", "ORCAMENTO",
       "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n01;210001;2027;1;12.34,00\n",
       "ORCAMENTO.csv: linha 2, coluna VRORCADO: valor inválido"},
      {"month past 12", "ORCAMENTO",
       "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n01;210001;2027;13;10\n",
       "ORCAMENTO.csv: linha 2, coluna NRMES: valor 13 fora do intervalo de 1 a 12"},
      {"negative budget", "ORCAMENTO",
       "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n01;210001;2027;1;-1,00\n",
       "ORCAMENTO.csv: linha 2, coluna VRORCADO: valor -1,00 abaixo de 0,00"},
      {"classification not registered", "ORCAMENTO",
       "CDEMPRESA;CDCLASSFINA;NRANO;NRMES;VRORCADO\n01;999999;2027;1;10\n",
       "ORCAMENTO.csv: linha 2, coluna CDCLASSFINA: classificação financeira 999999 não "
       "cadastrada"},
      {"value a check refuses", "FORNECEDOR",
       "CDFORNECED;NRINSJURFORN;IDTPIJURFORN;NMRAZSOCFORN;NMFANTFORN\n9;123;X;Nome;Nome\n",
       "FORNECEDOR.csv: linha 2, coluna IDTPIJURFORN: valor \"X\" não aceito (F, J)"},
      {"document number of another supplier", "FORNECEDOR",
       "CDFORNECED;NRINSJURFORN;IDTPIJURFORN;NMRAZSOCFORN;NMFANTFORN\n"
       "9;11223344000186;J;Nome;Nome\n",
       "FORNECEDOR.csv: linha 2, coluna NRINSJURFORN: valor já usado em fornecedor "
       "000000000000000000001"},
      {"NUL", "FILIAL", filial + "0004;Nu" + std::string(1, '\0') + "l;01\n",
       "FILIAL.csv: linha 3, coluna NMFILIAL: caractere nulo não é aceito"},
      {"not UTF-8", "FILIAL", filial + "0004;S\xE3o Paulo;01\n",
       "FILIAL.csv: linha 3, coluna NMFILIAL: o texto não está em UTF-8"},
      {"fields short", "FILIAL", filial + "0004;Outra\n",
       "FILIAL.csv: linha 3: 2 campos, e o cabeçalho tem 3"},
      {"blocked range backwards", "BLOQDTPROC",
       "CDMODULO;CDOPERADOR;DTINIBLOQ;DTFINBLOQ\nPAG;*;01/02/2027;01/01/2027\n",
       "BLOQDTPROC.csv: linha 2, coluna DTFINBLOQ: o fim do bloqueio é anterior ao início"},
      {"operator not registered", "BLOQDTPROC",
       "CDMODULO;CDOPERADOR;DTINIBLOQ;DTFINBLOQ\nPAG;NINGUEM;01/01/2027;01/02/2027\n",
       "BLOQDTPROC.csv: linha 2, coluna CDOPERADOR: operador NINGUEM não cadastrado"},
      {"unclosed quote", "FILIAL", filial + "0004;\"Outra;01\n",
       "FILIAL.csv: linha 3: aspas abertas até o fim do arquivo"},
  };
  for (const auto& c : cases) {
    auto r = importText(db(), {{c.table, c.text}});
    EXPECT_FALSE(r.result.written) << c.what;
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_FALSE(r.problems.empty()) << c.what;
    // Compares only the prefix, so a message may go on with details the case does not spell out. A
    // message shorter than expected fails the comparison.
    EXPECT_EQ(r.problems[0].substr(0, c.problem.size()), c.problem) << c.what;
    EXPECT_EQ(counts(db()), before) << c.what;
  }
}

TEST_P(Transfer, EveryProblemIsReportedAndAFolderIsOneTransaction) {
  TempDir dir;
  // Copies the files into the directory that already exists; one of them is then overwritten.
  std::filesystem::copy(kExample, dir.path());
  // The companies' file is good; the branches' file has three bad rows and one good one.
  {
    // The enclosing block closes the stream, so the rows are flushed to disk before the import
    // opens the file.
    std::ofstream f(dir.path() / "FILIAL.csv", std::ios::binary | std::ios::trunc);
    f << "CDFILIAL;NMFILIAL;CDEMPRESA\n0001;Matriz;01\n0002;;01\n0003;Outra;07\n0004;Mais;02\n";
  }
  const auto before = counts(db());
  std::vector<std::string> problems;
  auto r =
      importPaths(db(), {dir.path()}, false, [&](const std::string& p) { problems.push_back(p); });
  EXPECT_FALSE(r.written);
  ASSERT_EQ(problems.size(), 4U) << problems.front();
  EXPECT_EQ(problems[0], "FILIAL.csv: linha 3, coluna NMFILIAL: valor obrigatório");
  EXPECT_EQ(problems[1], "FILIAL.csv: linha 4, coluna CDEMPRESA: empresa 07 não cadastrada");
  EXPECT_EQ(problems[2], "FILIAL.csv: linha 5, coluna CDEMPRESA: empresa 02 não cadastrada");
  // A later file of the folder names the branch that was refused.
  EXPECT_EQ(problems[3], "DTPROCFILIAL.csv: linha 3, coluna CDFILIAL: filial 0002 não cadastrada");
  EXPECT_EQ(counts(db()), before);  // the companies of the good file are not there either

  // --check: the same checks, nothing written even when all is well.
  std::filesystem::remove_all(dir.path());
  // The directory was just removed, and the copy creates it again with the untouched example
  // files.
  std::filesystem::copy(kExample, dir.path());
  r = importPaths(db(), {dir.path()}, true, [&](const std::string& p) { problems.push_back(p); });
  // Looks at the result's own counter, because the problems vector still holds the four messages
  // of the first import.
  EXPECT_EQ(r.problems, 0);
  EXPECT_FALSE(r.written);
  // The per-table results are filled in for a check as well, though nothing was written.
  EXPECT_EQ(r.tables.size(), 20U);
  EXPECT_EQ(counts(db()), before);
}

// The demo database, exported, imported into an empty one and exported again, gives the same
// files; the counters of the imported contracts go on past their numbers.
TEST_P(Transfer, AnExportImportedIntoAnEmptyDatabaseGivesTheSameExport) {
  // The final 1 replaces a value already set in the environment, so the test does not depend on
  // where it is run.
  setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes", 1);
  server::demo::load(db(), {});
  TempDir first;
  TempDir second;
  auto exported = exportFolder(db(), first.path(), {});
  std::int64_t rows = 0, history = 0;
  for (const auto& [table, n] : exported) {
    rows += n;
    // Kept for the end of the loop, where a new history record must get a number above it.
    if (table == "HISTEMPRESTIMO") history = n;
  }
  // A lower bound, so that the comparison of files below cannot succeed on nearly empty exports.
  EXPECT_GT(rows, 1000);
  // The contracts' history goes with them.
  EXPECT_GE(history, 50);

  // Together with the test's own parameter this covers each pair of source and target: with two
  // dialects, four combinations, including an export from one database imported into the other.
  for (Dialect target : server::testkit::dialects()) {
    server::testkit::TestDb empty(target);
    std::vector<std::string> problems;
    auto r = importPaths(empty.db(), {first.path()}, false,
                         [&](const std::string& p) { problems.push_back(p); });
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_TRUE(r.written);
    // Clears what the previous target exported, so an old file cannot pass for one that this
    // export failed to write. The export then has to create the folder itself.
    std::filesystem::remove_all(second.path());
    exportFolder(empty.db(), second.path(), {});
    for (const auto& [table, n] : exported)
      EXPECT_EQ(slurp(second.path() / (table + ".csv")), slurp(first.path() / (table + ".csv")))
          << table << " into " << server::storage::dialectName(target);

    // The next contract of branch 0001 takes a number none of the imported ones has.
    auto tx = empty.db().begin(Mode::Write);
    // The contract numbers are compared as integers, because MAX over text would put 9 above 10.
    std::int64_t last =
        tx.query("SELECT MAX(CAST(NRSEQUENCIALEMP AS INTEGER)) FROM EMPRESTIMO")[0].integer(0);
    // The two databases number contracts differently. SQLite keeps a row per branch in SEQUENCIA
    // holding the last number used, so the next is that plus one; PostgreSQL has the single
    // sequence SEQ_EMP, asked directly with nextval.
    std::int64_t next =
        target == Dialect::Sqlite
            ? tx.query(
                    "SELECT NRULTIMO + 1 FROM SEQUENCIA WHERE NMSEQUENCIA = 'EMP' AND "
                    "CDCHAVE = '0001'")[0]
                  .integer(0)
            : tx.query("SELECT nextval('SEQ_EMP')")[0].integer(0);
    std::int64_t lastOf0001 = tx.query(
                                    "SELECT MAX(CAST(NRSEQUENCIALEMP AS INTEGER)) FROM EMPRESTIMO "
                                    "WHERE CDFILIPROC = '0001'")[0]
                                  .integer(0);
    // The bound follows the numbering: on SQLite the counter belongs to branch 0001 and must pass
    // only that branch's highest number, while the PostgreSQL sequence must pass the highest of
    // all branches.
    EXPECT_GT(next, target == Dialect::Sqlite ? lastOf0001 : last);
    // So does the next history record.
    EXPECT_GT(tx.query("INSERT INTO HISTEMPRESTIMO (CDEMPRESA, CDFILIPROC, NRSEQUENCIALEMP, "
                       "DTHISTORICO, CDOPERADOR, NMMETODO, DSHISTORICO) VALUES ('01', '0001', "
                       "'1', '2026-12-19T12:00:00Z', 'DEMO', 'GeraContas', 'Inclusão do "
                       "contrato') RETURNING NRHISTORICO")[0]
                  .integer(0),
              history);
  }
}

// The history is never changed, an import neither: imported again, its records are kept as
// they stand while the contracts are replaced; a record changed in the file is refused whole.
TEST_P(Transfer, TheHistoryIsKeptAsItStandsByAnImportAndNeverReplaced) {
  setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes", 1);
  server::demo::load(db(), {});
  TempDir folder;
  // The folder is imported back into the database it came from, so each record in it meets its
  // identical stored row.
  exportFolder(db(), folder.path(), {});
  const std::int64_t history = count(db(), "HISTEMPRESTIMO");
  const std::int64_t changes = count(db(), "HISTEMPRESTIMOITEM");
  ASSERT_GE(history, 50);

  std::vector<std::string> problems;
  auto again = importPaths(db(), {folder.path()}, false,
                           [&](const std::string& p) { problems.push_back(p); });
  ASSERT_TRUE(problems.empty()) << problems.front();
  ASSERT_TRUE(again.written);
  std::map<std::string, TableCount> by;
  // Indexed by table because the assertions look up a few tables by name.
  for (const auto& t : again.tables) by[t.table] = t;
  EXPECT_EQ(by["EMPRESTIMO"].replaced, 50);
  for (const char* table : {"HISTEMPRESTIMO", "HISTEMPRESTIMOITEM"}) {
    SCOPED_TRACE(table);
    // Every stored history record must be counted as kept, which also shows that the file held all
    // of them.
    EXPECT_EQ(by[table].kept, count(db(), table));
    // Neither count can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(by[table].added + by[table].replaced, 0);
  }
  EXPECT_EQ(count(db(), "HISTEMPRESTIMO"), history);
  EXPECT_EQ(count(db(), "HISTEMPRESTIMOITEM"), changes);

  // The first record's description altered in the file: refused, nothing written.
  std::string text = slurp(folder.path() / "HISTEMPRESTIMO.csv");
  const auto at = text.find("Inclusão do contrato");
  ASSERT_NE(at, std::string::npos);
  // The length is taken from the string in bytes, as replace() needs: the accented letter takes
  // two in UTF-8, so counting characters by hand would leave a stray byte.
  text.replace(at, std::string("Inclusão do contrato").size(), "Inclusão retificada");
  const auto before = counts(db());
  // Only the history file is given; the contracts its records belong to are already stored.
  auto altered = importText(db(), {{"HISTEMPRESTIMO", text}});
  EXPECT_FALSE(altered.result.written);
  // Exactly one problem: the other records of the file match what is stored and raise none.
  ASSERT_EQ(altered.problems.size(), 1u);
  EXPECT_NE(altered.problems[0].find("HISTEMPRESTIMO.csv: linha 2, coluna NRHISTORICO: "
                                     "registro de histórico 1 já gravado com outro conteúdo"),
            std::string::npos)
      << altered.problems[0];
  EXPECT_EQ(counts(db()), before);
  auto tx = db().begin(Mode::Read);
  // Row counts would not reveal a description changed in place, so the altered text is searched
  // for as well.
  EXPECT_EQ(
      tx.query("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE DSHISTORICO = 'Inclusão retificada'")[0]
          .integer(0),
      0);
}

// Runs each test above once per dialect that the test kit reports, and puts the dialect in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Db, Transfer, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

TEST(Csv, AmountsAndRecords) {
  struct Amount {
    const char* text;
    // The expected amount in cents; an empty optional means the text must be refused. A comma
    // makes the dots thousands marks, so 1.234,56 is 123456 while 12.34,5 has a group of the wrong
    // size. 9999999999999,99 is still accepted, and one cent more is not.
    std::optional<std::int64_t> cents;
  } amounts[] = {{"1.234,56", 123456},
                 {"1234,56", 123456},
                 {"1234.56", 123456},
                 {"-0,05", -5},
                 {"12", 1200},
                 {",5", 50},
                 {"1.234", std::nullopt},  // a dot alone is the decimal mark
                 {"1,234,5", std::nullopt},
                 {"12.34,5", std::nullopt},
                 {"abc", std::nullopt},
                 {"9999999999999,99", 999999999999999},
                 {"10000000000000", std::nullopt}};
  for (const auto& a : amounts) EXPECT_EQ(parseCents(a.text), a.cents) << a.text;
  // The whole part of -5 cents is 0, which has no sign of its own, so the minus must be written
  // separately.
  EXPECT_EQ(formatCents(-5), "-0,05");
  // Thousands marks are accepted on reading but not written.
  EXPECT_EQ(formatCents(123456), "1234,56");

  // Four physical lines: a header, a record with a quoted separator and doubled quotes, a blank
  // line, and a last record with no line break after it.
  std::istringstream in("a,b\r\n\"x,\"\"y\"\"\",\r\n\r\n\"\",z");
  CsvReader r(in);
  std::vector<CsvField> f;
  ASSERT_TRUE(r.next(f));
  // The separator is known once the first record has been read.
  EXPECT_EQ(r.separator(), ',');
  ASSERT_TRUE(r.next(f));
  // The comma at the end of the line opens a second field, which is empty.
  ASSERT_EQ(f.size(), 2U);
  EXPECT_EQ(f[0].text, "x,\"y\"");
  EXPECT_TRUE(f[1].text.empty());
  EXPECT_FALSE(f[1].quoted);  // NULL
  ASSERT_TRUE(r.next(f));
  EXPECT_EQ(r.line(), 4U);
  EXPECT_TRUE(f[0].quoted);  // the empty text
  // The unterminated last record was delivered before the end is reported.
  EXPECT_FALSE(r.next(f));

  std::ostringstream out;
  CsvWriter w(out);
  w.field("a;b");
  // The second argument marks a NULL, written as nothing at all, while the empty text on the next
  // line becomes a pair of quotes. This mirrors the reader's quoted flag, so the difference
  // survives a round trip.
  w.field("", true);
  w.field("");
  // A leading space makes the writer quote the field, as the separator inside the first one did.
  w.field(" x");
  w.endRecord();
  EXPECT_EQ(out.str(), "\"a;b\";;\"\";\" x\"\r\n");
}

}  // namespace
