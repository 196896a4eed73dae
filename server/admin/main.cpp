// pag16000-admin: sets an installation up and keeps its data safe, beside pag16000-server.
//
//   pag16000-admin [--db URL] operator add CODE --name NAME [--companies 01,02] ...
//   pag16000-admin [--db URL] operator change CODE [--password] [--name NAME] ...
//   pag16000-admin [--db URL] operator disable|enable CODE
//   pag16000-admin [--db URL] operator list
//   pag16000-admin [--db URL] import [--check] PATH...
//   pag16000-admin [--db URL] export FOLDER [TABLE...]
//   pag16000-admin [--db URL] backup FILE
//   pag16000-admin [--db URL] restore FILE
//
// A password is never an argument: it is typed at the terminal without echo, or read as one
// line of standard input.

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/admin/backup.hpp"
#include "server/admin/error.hpp"
#include "server/admin/operators.hpp"
#include "server/admin/password.hpp"
#include "server/admin/transfer.hpp"
#include "server/app/embedded.hpp"
#include "server/storage/migrate.hpp"

namespace {

using namespace server::admin;

// Printed for --help, -h or a call without a command. A new option needs a line here as well as an
// entry in takesValue or isFlag.
const char* kUsage =
    "Uso: pag16000-admin [--db URL] COMANDO ...\n"
    "  --db URL   sqlite:CAMINHO ou postgresql://... (padrão: o banco SQLite do servidor)\n"
    "\n"
    "  operator add CODIGO --name NOME [--companies 01,02] [--block-module PAG]\n"
    "               [--block-dates DATA1:DATA2]\n"
    "      cria um operador; a senha é digitada sem eco (ou lida da entrada padrão)\n"
    "  operator change CODIGO [--password] [--name NOME] [--companies 01,02]\n"
    "               [--block-module M] [--unblock-module M] [--block-dates DATA1:DATA2]\n"
    "               [--unblock-dates DATA1]\n"
    "      altera um operador; --password pede a nova senha e encerra as sessões abertas\n"
    "  operator disable CODIGO | operator enable CODIGO\n"
    "  operator list\n"
    "\n"
    "  import [--check] CAMINHO...\n"
    "      importa arquivos CSV com o nome da tabela (FILIAL.csv) ou pastas deles, numa\n"
    "      transação; qualquer problema e nada é gravado; --check só verifica\n"
    "  export PASTA [TABELA...]\n"
    "      grava TABELA.csv de cada tabela (todas, se nenhuma for dada)\n"
    "  backup ARQUIVO     cópia consistente do banco SQLite, com o servidor no ar\n"
    "  restore ARQUIVO    verifica a cópia e a põe no lugar do banco (servidor parado)\n"
    "\n"
    "Tabelas, colunas e o caminho de uma instalação: docs/administration.md\n";

// The command line once sorted: words keep their order, with the command at words[0], and options
// keep theirs, repeats included. Since the two are apart, an option may stand before or after the
// command.
struct Args {
  std::vector<std::string> words;  // everything that is not an option
  std::vector<std::pair<std::string, std::string>> options;
  bool flag(const std::string& name) const {
    for (const auto& [n, v] : options)
      if (n == name) return true;
    return false;
  }
  // Every value of an option that may be repeated, in the order given, as for several
  // --block-module.
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : options)
      if (n == name) out.push_back(v);
    return out;
  }
  // The last one given wins: --db A --db B yields B. An option given with an empty value, as in
  // --name=, yields an empty string and not nullopt, so the caller can tell it from one left out.
  std::optional<std::string> one(const std::string& name) const {
    auto v = all(name);
    if (v.empty()) return std::nullopt;
    return v.back();
  }
};

// Options that take a value; the others are flags.
bool takesValue(const std::string& name) {
  static const char* const withValue[] = {
      "--db",          "--name",          "--companies", "--block-module", "--unblock-module",
      "--block-dates", "--unblock-dates", "--table"};
  for (const char* w : withValue)
    if (name == w) return true;
  return false;
}

bool isFlag(const std::string& name) {
  static const char* const flags[] = {"--password", "--check", "--help", "-h"};
  for (const char* f : flags)
    if (name == f) return true;
  return false;
}

// Accepts both --name=Ana and --name Ana. Throws Error for an unknown option, a missing value, or
// a value given to an option that takes none; the last case also turns away --password=..., which
// keeps passwords off the command line.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    // A lone "-" is too short to be an option and counts as a word.
    if (w.size() > 1 && w[0] == '-') {
      std::string name = w, value;
      // Cut at the first '=' only, so a database URL holding further '=' signs in its parameters
      // stays whole.
      if (auto eq = w.find('='); eq != std::string::npos) {
        name = w.substr(0, eq);
        value = w.substr(eq + 1);
        if (!takesValue(name)) throw Error("a opção " + name + " não leva valor");
      } else if (takesValue(name)) {
        if (i + 1 >= argc) throw Error("a opção " + name + " precisa de um valor");
        // Moving i on keeps the value from being read again as a word. It is taken as it stands,
        // even when it begins with '-'.
        value = argv[++i];
      } else if (!isFlag(name)) {
        throw Error("opção desconhecida: " + name);
      }
      a.options.emplace_back(name, value);
    } else {
      a.words.push_back(w);
    }
  }
  return a;
}

// Separators in a row give no empty items: "01, 02;;03" becomes 01, 02 and 03, and an empty text
// becomes an empty list.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',' || c == ';' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Migrates before handing the database over, because the commands rely on the current schema;
// catalog(), for one, throws when a declared table is absent. The commands check their words
// first, so a mistyped call neither opens nor migrates anything.
std::unique_ptr<server::storage::Db> openDb(const Args& a) {
  std::string url = a.one("--db").value_or(server::app::defaultDatabaseUrl());
  auto db = server::storage::Db::open(url);
  server::storage::migrate(*db);
  return db;
}

// Turns the options into a change without touching the database, so a bad date is refused before
// openDb runs. What was not given stays unset: companies is assigned only when --companies is
// present, and an empty list there differs from no option at all.
OperatorChange operatorOptions(const Args& a) {
  OperatorChange c;
  c.name = a.one("--name");
  if (auto companies = a.one("--companies")) c.companies = splitList(*companies);
  c.barModules = a.all("--block-module");
  c.unbarModules = a.all("--unblock-module");
  for (const auto& r : a.all("--block-dates")) {
    auto range = parseDateRange(r);
    if (!range) throw Error("período inválido: \"" + r + "\" (use DATA1:DATA2, dd/mm/aaaa)");
    c.blockDates.push_back(*range);
  }
  for (const auto& d : a.all("--unblock-dates")) {
    auto day = parseDate(d);
    if (!day) throw Error("data inválida: \"" + d + "\" (use dd/mm/aaaa)");
    c.unblockDates.push_back(*day);
  }
  return c;
}

// Called after the change has been made, so an unknown company is only a warning and does not undo
// it. Warnings go to standard error, apart from the results on standard output.
void report(const std::string& code, const OperatorResult& r) {
  for (const auto& c : r.unknownCompanies)
    std::cerr << "aviso: a empresa " << c << " ainda não está cadastrada\n";
  if (r.sessionsEnded > 0)
    std::cout << "Sessões encerradas do operador " << code << ": " << r.sessionsEnded << "\n";
}

// An empty list prints as "-", so its column in the listing is never blank.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out.empty() ? "-" : out;
}

// Expects words as operator, subcommand, code. list is dealt with first because it takes no code,
// and the test for exactly three words would refuse it.
int operatorCommand(const Args& a) {
  if (a.words.size() < 2) throw Error("falta o subcomando de operator (add, change, list, ...)");
  const std::string& what = a.words[1];
  if (what == "list") {
    auto db = openDb(a);
    for (const auto& o : listOperators(*db)) {
      std::string dates;
      for (const auto& r : o.blockedDates)
        dates += (dates.empty() ? "" : ",") + r.from.br() + ":" + r.to.br();
      std::cout << o.code << "\t" << o.name << "\t" << (o.active ? "ativo" : "desativado")
                << "\tempresas " << joined(o.companies) << "\tbloqueio " << joined(o.barredModules)
                << "\tdatas " << (dates.empty() ? "-" : dates) << "\n";
    }
    return 0;
  }
  if (a.words.size() != 3) throw Error("informe um código de operador");
  const std::string code = operatorCode(a.words[2]);
  if (what == "add") {
    OperatorChange c = operatorOptions(a);
    if (!c.name) throw Error("informe o nome do operador (--name)");
    // Opened before the password is asked for, so a wrong URL or a failed migration shows up
    // before anyone types one.
    auto db = openDb(a);
    c.password = readPassword(code);
    auto r = addOperator(*db, code, c);
    wipe(*c.password);
    report(code, r);
    std::cout << "Operador " << code << " cadastrado.\n";
    return 0;
  }
  if (what == "change" || what == "disable" || what == "enable") {
    // disable and enable start from an empty change and set only active, so options such as --name
    // have no effect on them; change leaves active untouched.
    OperatorChange c = what == "change" ? operatorOptions(a) : OperatorChange{};
    if (what != "change") c.active = what == "enable";
    auto db = openDb(a);
    if (a.flag("--password")) c.password = readPassword(code);
    auto r = changeOperator(*db, code, c);
    if (c.password) wipe(*c.password);
    report(code, r);
    std::cout << "Operador " << code
              << (what == "disable"  ? " desativado.\n"
                  : what == "enable" ? " ativado.\n"
                                     : " alterado.\n");
    return 0;
  }
  throw Error("subcomando desconhecido: operator " + what);
}

// Returns 1 when any problem was found and 0 otherwise, with or without --check, so a script can
// run the check first and go by the exit code.
int importCommand(const Args& a) {
  if (a.words.size() < 2) throw Error("informe os arquivos ou pastas a importar");
  std::vector<std::filesystem::path> paths(a.words.begin() + 1, a.words.end());
  bool check = a.flag("--check");
  auto db = openDb(a);
  // The callback prints the text of each problem to standard error, while the result carries only
  // their number, used for the closing line.
  auto result = importPaths(*db, paths, check,
                            [](const std::string& problem) { std::cerr << problem << "\n"; });
  if (result.problems > 0) {
    std::cerr << result.problems << (result.problems == 1 ? " problema" : " problemas")
              << "; nada foi gravado.\n";
    return 1;
  }
  // Only a count of 1 takes the singular, so zero reads "0 incluídas". The kept part appears only
  // when there is something to tell: 0 added, 0 replaced and 5 kept gives "HISTEMPRESTIMO: 0
  // incluídas, 0 substituídas, 5 mantidas (já gravadas)".
  for (const auto& t : result.tables)
    std::cout << t.table << ": " << t.added << (t.added == 1 ? " incluída, " : " incluídas, ")
              << t.replaced << (t.replaced == 1 ? " substituída" : " substituídas")
              << (t.kept > 0
                      ? ", " + std::to_string(t.kept) +
                            (t.kept == 1 ? " mantida (já gravada)" : " mantidas (já gravadas)")
                      : std::string())
              << "\n";
  std::cout << (check ? "Verificação sem problemas; nada foi gravado (--check).\n"
                      : "Importação gravada.\n");
  return 0;
}

int exportCommand(const Args& a) {
  if (a.words.size() < 2) throw Error("informe a pasta onde gravar");
  // The size check above makes begin() + 2 valid; with a folder and nothing else the list is
  // empty, which stands for all tables.
  std::vector<std::string> tables(a.words.begin() + 2, a.words.end());
  auto db = openDb(a);
  for (const auto& [table, rows] : exportFolder(*db, a.words[1], tables))
    std::cout << table << ".csv: " << rows << (rows == 1 ? " linha\n" : " linhas\n");
  return 0;
}

// Serves both backup and restore, which take the same single file. It passes the URL on instead of
// calling openDb: nothing is migrated first, and no connection of this function is open while
// restore needs the database free.
int backupCommand(const Args& a) {
  if (a.words.size() != 2) throw Error("informe o arquivo da cópia");
  std::string url = a.one("--db").value_or(server::app::defaultDatabaseUrl());
  if (a.words[0] == "backup") {
    auto info = backupSqlite(url, a.words[1]);
    std::cout << "Cópia gravada em " << a.words[1] << " (esquema versão " << info.schemaVersion
              << ").\n";
  } else {
    auto info = restoreSqlite(url, a.words[1]);
    std::cout << "Cópia " << a.words[1] << " restaurada (esquema versão " << info.schemaVersion
              << ").\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Log lines go to standard error, and only from warning level up, so standard output holds just
  // what the command prints, such as the operator listing.
  spdlog::set_default_logger(spdlog::stderr_color_mt("admin"));
  spdlog::set_level(spdlog::level::warn);
  try {
    Args a = parse(argc, argv);
    if (a.flag("--help") || a.flag("-h") || a.words.empty()) {
      std::cout << kUsage;
      // Exit code 2 means no command was given, even if --db was; help that was asked for returns
      // 0. Failures further on return 1.
      return a.words.empty() && !a.flag("--help") && !a.flag("-h") ? 2 : 0;
    }
    const std::string& command = a.words[0];
    if (command == "operator") return operatorCommand(a);
    if (command == "import") return importCommand(a);
    if (command == "export") return exportCommand(a);
    if (command == "backup" || command == "restore") return backupCommand(a);
    throw Error("comando desconhecido: " + command);
  } catch (const Error& e) {
    // Error derives from std::runtime_error, so its handler has to come before the general one, or
    // refusals would be printed with the "erro:" prefix meant for unexpected failures.
    std::cerr << "pag16000-admin: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Exceptions that are not an Error end here, such as the std::runtime_error catalog() throws
    // for a column of unknown type.
    std::cerr << "pag16000-admin: erro: " << e.what() << "\n";
    return 1;
  }
}
