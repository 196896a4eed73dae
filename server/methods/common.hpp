#pragma once
// Helpers shared by the remote methods: reading arguments and packet cells leniently (the
// client's record sets send what their fields hold), codes in their stored form, money in
// cents, counters, and the small lookups several methods repeat.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/app/registry.hpp"
#include "server/storage/db.hpp"
#include "wire/call.hpp"

namespace server::methods {

using app::Args;
using app::Fault;
using app::Operator;
using storage::Money;
using storage::Param;
using storage::Params;
using storage::Transaction;

// --- registration ----------------------------------------------------------------------
app::Method method(std::string name, app::Access access, app::Handler handler,
                   std::vector<app::CompanyRef> companies = {}, app::CompanyResolver resolver = {});
// args[arg] (or its packet field, checked in every row) names a company or a branch.
app::CompanyRef companyArg(int arg, std::string field = {},
                           app::CompanyRef::Kind kind = app::CompanyRef::Kind::Company,
                           bool optional = false);
app::CompanyRef branchArg(int arg, std::string field = {}, bool optional = false);
// The method with the layouts its packet arguments must have (layout:: lists).
app::Method withPackets(app::Method m, std::vector<app::PacketArg> packets);
// The company of the stored document that args[branchArg] and args[entryArg] name (branch and
// entry number), and of the stored bill that args[branchArg] and args[billArg] name; none when
// nothing is stored under those keys.
app::CompanyResolver documentOf(int branchArg, int entryArg);
app::CompanyResolver billOf(int branchArg, int billArg);

inline wire::Reply answer(wire::Node n) {
  wire::Reply r;
  r.result = std::move(n);
  return r;
}

// --- arguments ---------------------------------------------------------------------------
// A missing argument reads as null. Texts accept numbers (written in decimal); numbers accept
// integers; dates accept a day number too; null gives "", 0 or the empty date.
const wire::Node& arg(const Args& args, std::size_t i);
std::string argText(const Args& args, std::size_t i);
double argNumber(const Args& args, std::size_t i);
wire::Date argDate(const Args& args, std::size_t i);
bool argBool(const Args& args, std::size_t i);
// A packet argument; nullopt when the argument is null. Throws Fault for another kind.
std::optional<wire::Packet> argPacket(const Args& args, std::size_t i);

// --- values and packet cells -------------------------------------------------------------
std::string valueText(const wire::Value& v);
double valueNumber(const wire::Value& v);
wire::Date valueDate(const wire::Value& v);

// Reads one row of a packet by field name; an absent field reads as null. For a deleted row
// of a delta the original values are what the row was.
class RowReader {
 public:
  RowReader(const wire::Packet& p, std::size_t row);
  const wire::Value& value(std::string_view field) const;
  std::string text(std::string_view field) const { return valueText(value(field)); }
  // Trimmed of blanks on both sides.
  std::string code(std::string_view field) const;
  double number(std::string_view field) const { return valueNumber(value(field)); }
  std::int64_t cents(std::string_view field) const;
  wire::Date date(std::string_view field) const { return valueDate(value(field)); }
  bool has(std::string_view field) const { return p_.fieldIndex(field) >= 0; }

 private:
  const wire::Packet& p_;
  const wire::Row& row_;
};

// --- codes, texts and amounts -------------------------------------------------------------
std::string trim(std::string_view s);
// The stored form of a code: blanks trimmed, right-aligned and zero-filled to the width. A
// longer text is left as it is (it then matches nothing).
std::string ajusta(std::string_view s, std::size_t width);
// Zero-filled decimal number.
std::string zeroFill(std::int64_t n, std::size_t width);
// The integer a numeric code stands for ("002" -> 2); nullopt when it is not all digits.
std::optional<int> codeNumber(std::string_view s);
bool allDigits(std::string_view s);
// A text the client sent for a column of the given width; longer texts are refused, so that
// both databases keep exactly what was sent.
std::string fit(std::string_view s, std::size_t width, std::string_view field);
// Client amount -> cents, refusing what is not a finite amount of NUMERIC(15,2).
std::int64_t toCents(double amount);
double fromCents(std::int64_t cents);

// --- counters ----------------------------------------------------------------------------
// The next number of a counter (1 the first time). SQLite: a counter row per kind and key,
// taken inside the caller's transaction (writers run one at a time there, and a rollback gives
// the number back). PostgreSQL: a sequence per kind, so that concurrent saves never conflict
// over a counter; numbers are unique across keys and a rollback leaves a gap.
std::int64_t nextNumber(Transaction& tx, std::string_view counter, std::string_view key);

// Takes `count` numbers of a counter at once, in ascending order.
std::vector<std::int64_t> reserveNumbers(Transaction& tx, std::string_view counter,
                                         std::string_view key, std::int64_t count);

// Inserts many rows into one table with few statements (one round trip per block of rows, which
// matters on a networked database), each block size's statement made once for the program: make
// it a static object.
//
//   static const RowsInsert kBills("BOLETOPAG", {"CDFILIBPAG", "NRLANBOLPAG", ...});
//   Params rows;
//   for (...) kBills.add(rows, Param::borrowed(branch), std::move(number), ...);
//   kBills.run(tx, std::move(rows));
class RowsInsert {
 public:
  // With `returning` (a column list), each block's statement returns those columns of the rows
  // it stored.
  RowsInsert(std::string_view table, const std::vector<std::string>& columns,
             std::string_view returning = {});
  std::size_t width() const { return width_; }
  // Appends one row to `rows`: one value a column, each made into a Param where it is.
  template <class... V>
  void add(Params& rows, V&&... values) const {
    if (sizeof...(V) != width_) throw std::logic_error("RowsInsert: row width");
    (rows.emplace_back(std::forward<V>(values)), ...);
  }
  // Inserts the rows made by add() (their values moved into the statements, not copied), deferred
  // (storage::Transaction::defer: they go with the next statement that waits for an answer);
  // with `returning`, answers what each block's statement returns, once sent.
  std::vector<std::shared_ptr<const storage::Result>> run(Transaction& tx, Params&& rows) const;

 private:
  std::size_t width_;
  bool returning_;
  // Blocks of a fixed size keep the statement texts few: 64 rows, then the tail in halving
  // blocks (32, 16, ... 1).
  static constexpr std::size_t kBlock = 64;
  std::vector<std::unique_ptr<storage::Statement>> blocks_;  // [k]: kBlock >> k rows
};

// What the idle writers of the contract list in frames keep for the next list, in bytes.
std::size_t keptListBuffers();

// Numbers of several counters at once, each in ascending order: one statement on PostgreSQL.
struct Draw {
  std::string counter, key;
  std::int64_t count = 1;
};
std::vector<std::vector<std::int64_t>> reserveAll(Transaction& tx, const std::vector<Draw>& draws);

// A read as a value (its text and parameters), for Transaction::prefetch: the functions below
// that read the same thing ask exactly this.
using Read = std::pair<std::string, Params>;

// --- lookups -----------------------------------------------------------------------------
struct ContractKey {
  std::string branch;    // CDFILIPROC
  std::string sequence;  // NRSEQUENCIALEMP
  std::string entry;     // NRLANCTONF of its document
  std::string company;   // CDEMPRESA
};
// By processing branch and sequence; nullopt when not stored.
std::optional<ContractKey> findContract(Transaction& tx, std::string_view branch,
                                        std::string_view sequence);
// By the document (branch, entry number).
std::optional<ContractKey> findContractByDocument(Transaction& tx, std::string_view branch,
                                                  std::string_view entry);
// Whether any installment of the document is written off.
bool anyWrittenOff(Transaction& tx, std::string_view branch, std::string_view entry);

// The company of a stored document; nullopt when it does not exist.
// The companies a document key names for the company check: the stored document's and its
// branch's (the latter also when the document does not exist).
std::vector<std::string> documentKeyCompanies(Transaction& tx, std::string_view branch,
                                              std::string_view entry);
std::optional<std::string> documentCompany(Transaction& tx, std::string_view branch,
                                           std::string_view entry);

// Whether the accounting period of the company that holds the date is open.
bool periodOpen(Transaction& tx, std::string_view company, wire::Date date);
Read periodOpenRead(std::string_view company, wire::Date date);

// The current date of the server's clock (dates only; the time of day is not kept).
wire::Date today();

// --- what the screen asks before it lets the operator in, asked again by every write -------
// The processing date stored for the branch (DTPROCFILIAL); the server's day when it has none.
wire::Date processingDate(Transaction& tx, std::string_view branch);
Read processingDateRead(std::string_view branch);
// The refusal's text for an operator whose work in the payables module is blocked on the date;
// nullopt when it is not.
std::optional<std::string> dateBlocked(Transaction& tx, const Operator& op, wire::Date date);
// The refusal's text for an operator barred from including accounts in the payables module;
// `action` ("Incluir", "Excluir") and the account kind (IDSTATPAG) word it as the screen does.
Read includeBlockedRead(const Operator& op);
std::optional<std::string> includeBlocked(Transaction& tx, const Operator& op,
                                          std::string_view action, std::string_view kind);
// The date check with the processing date of the stored processing branch of what is written
// (never a date the client sends): returns that date, or throws Fault with the refusal.
wire::Date requireMayWork(Transaction& tx, const Operator& op, std::string_view branch);

// Operator texts the methods answer with (the screen shows them as they stand).
namespace text {
inline constexpr std::string_view kDocExcluido = "Documento foi excluído por outro usuário.";
inline constexpr std::string_view kParcelaBaixada =
    "Alteração não permitida! Alguma parcela do emprestimo já foi baixada.";
inline constexpr std::string_view kForaPeriodo = "Data do lançamento fora do período contábil.";
inline constexpr std::string_view kForaPeriodoCred =
    "Data do lançamento de crédito fora do período contábil.";
inline constexpr std::string_view kForaPeriodoDeb =
    "Data do lançamento de débito fora do período contábil.";
inline constexpr std::string_view kDataBloqueada =
    "Operações do módulo de contas a pagar estão bloqueadas para a data de processamento.";
inline constexpr std::string_view kConciliado =
    "Exclusão não permitida! Movimento bancário do lançamento já foi conciliado.";
}  // namespace text

}  // namespace server::methods
