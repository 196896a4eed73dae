/*
 * Stores a new loan contract with its document, installments, bills, bank movements and accounting
 * entries in one transaction, and later edits the contract's header, credit or debit. A new
 * contract runs in a fixed order: the request is read and checked, the accounting parts are
 * settled, the numbers are reserved together, and then rows are written under those numbers. Bad
 * input throws a Fault, while a refusal the caller should react to marks the transaction for
 * rollback and answers a code. Credit and debit share one path that takes its table and column
 * names from a constant, and the later edits reuse the same reading, settling and writing steps.
 * The save hook is shared by concurrent calls and guarded by a mutex.
 */
#include "server/methods/save.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "server/methods/history.hpp"
#include "server/methods/packets.hpp"
#include "wire/account_number.hpp"

namespace server::methods {

namespace {

using app::Access;
using app::RegisterMethod;

// Guards saveHook, which setSaveHook may replace while saves on other threads are calling stage.
std::mutex hookMutex;
SaveHook saveHook;

// Copies the hook under the lock and calls the copy after releasing it. A hook that blocks
// therefore does not hold up other saves, and one that calls setSaveHook does not deadlock. An
// exception thrown by the hook travels up into the save that reached the stage.
void stage(std::string_view name) {
  SaveHook h;
  {
    std::lock_guard lock(hookMutex);
    h = saveHook;
  }
  if (h) h(name);
}

bool exists(Transaction& tx, std::string_view sql, const Params& params) {
  return !tx.query(sql, params).empty();
}

// ----- accounting entries -----------------------------------------------------------------

struct Line {
  // The two ledger accounts of one entry. Either may be empty in a proposal, which is how an
  // incomplete configuration shows itself to complete().
  std::string debit, credit;
  // Whole cents, so that sums can be compared for exact equality.
  std::int64_t cents = 0;
  std::string history;
};

// One booked part of a save: the document ('P'), the credit ('C') or the debit ('D').
struct Part {
  // A default Part is not booked and carries the code "OK". Absent movements and successful
  // answers rely on these defaults, so a new default here changes what codes() reports for them.
  char origin = 'P';
  bool booked = false;
  wire::Date date;
  // The amount the lines must add up to, in cents. Entries sent back by the operator are measured
  // against this and not against the proposed lines.
  std::int64_t total = 0;
  std::vector<Line> lines;
  std::string code = "OK";  // "OK", an error key, or a text of its own
  wire::Node proposal;      // entries sent back with an accounting error
};

// A blank account counts as missing because both sides are trimmed first. An empty list is
// complete, since there is no line to fail.
bool complete(const std::vector<Line>& lines) {
  for (const auto& l : lines)
    if (trim(l.debit).empty() || trim(l.credit).empty()) return false;
  return true;
}

// Builds the packet that carries a proposal back to the caller. The values are placed by position,
// so their order has to follow the columns of layout::entries(). Lines are numbered from 1, and
// settle passes an empty number because a proposal has not been stored yet.
wire::Packet entriesPacket(const Part& p, std::string_view company, std::string_view number) {
  wire::Packet out = emptyPacket(layout::entries());
  int seq = 0;
  for (const auto& l : p.lines)
    out.rows.push_back(
        {wire::Value(std::string(number)), wire::Value(++seq), wire::Value(std::string(company)),
         wire::Value(p.date), wire::Value(std::string(1, p.origin)), wire::Value(l.debit),
         wire::Value(l.credit), wire::Value(fromCents(l.cents)), wire::Value(l.history)});
  return out;
}

// Entries the operator corrected: every line needs both accounts and a positive amount, and
// together they must book exactly the part's amount (the operator chooses accounts, not sums).
std::optional<std::vector<Line>> corrected(const wire::Packet& p, std::int64_t total) {
  std::vector<Line> lines;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    RowReader r(p, i);
    Line l{r.code("CDCONTADEB"), r.code("CDCONTACRED"), r.cents("VRLANCTB"), r.text("DSHISTORICO")};
    // Texts over the limits (20 characters for an account, 100 for the history) make the whole set
    // unusable instead of being cut. One bad line is enough to reject everything.
    if (l.debit.empty() || l.credit.empty() || l.cents <= 0 || l.debit.size() > 20 ||
        l.credit.size() > 20 || l.history.size() > 100)
      return std::nullopt;
    sum += l.cents;
    lines.push_back(std::move(l));
  }
  // The match is exact to the cent. For a total of 105000, lines of 100000 and 5000 are accepted,
  // while 100000 and 4999 are not. An empty packet is rejected here too, although settle does not
  // pass one in.
  if (lines.empty() || sum != total) return std::nullopt;
  return lines;
}

// Settles a booked part: corrected entries from a resend replace the proposal; an incomplete
// proposal answers the error code with the proposal; a closed period answers its text. A
// resend whose corrections are still unusable is a failure of the call itself.
void settle(Transaction& tx, Part& part, const Args& args, std::size_t entriesArg,
            std::string_view company, std::string_view errorKey, std::string_view errorText,
            std::string_view periodText) {
  // A part that is not booked keeps its "OK", and entries sent for it are ignored without being
  // checked.
  if (!part.booked) return;
  auto sent = argPacket(args, entriesArg);
  if (sent && !sent->rows.empty()) {
    auto lines = corrected(*sent, part.total);
    // The proposal is not offered a second time: once corrections were sent, an unusable set ends
    // the call with an exception.
    if (!lines) throw Fault(std::string(errorText));
    part.lines = std::move(*lines);
  } else if (!complete(part.lines)) {
    // Returning here puts the accounting error ahead of the closed period, so a part with both
    // problems reports the missing accounts first. The code has to be one the caller recognises as
    // "proposal follows".
    part.code = errorKey;
    part.proposal = entriesPacket(part, company, "");
    return;
  }
  // Reached by complete proposals and by accepted corrections alike, so correcting the accounts
  // does not get an entry into a closed period.
  if (!periodOpen(tx, company, part.date)) part.code = periodText;
}

// The part's entries under a number of their own (`drawn`, or the counter's next).
std::string writeEntries(Transaction& tx, const Part& part, std::string_view company,
                         std::optional<std::int64_t> drawn = std::nullopt) {
  // All lines of the part share this number and differ in their sequence, which starts at 1. A
  // drawn value of 345 becomes "000000000345". The counter is touched only when no number was
  // drawn beforehand. The inserts are deferred, but the number is returned at once so that other
  // rows can refer to it.
  std::string number = zeroFill(drawn ? *drawn : nextNumber(tx, "LANCTB", "*"), 12);
  int seq = 0;
  for (const auto& l : part.lines)
    tx.defer(
        "INSERT INTO LANCCONTABIL (NRLANCTB, NRSEQITEM, CDEMPRESA, DTLANCTB, IDORIGEM, "
        "CDCONTADEB, CDCONTACRED, VRLANCTB, DSHISTORICO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Param(number), Param(++seq), Param(company), Param(part.date),
         Param(std::string(1, part.origin)), Param(l.debit), Param(l.credit), Param(Money{l.cents}),
         Param(l.history)});
  return number;
}

// ----- bank movements -----------------------------------------------------------------------

struct MovementKind {
  char origin;  // 'C' credit, 'D' debit
  // The names from here to `number`, apart from typeName, serve both as field names in the request
  // packet and as column names in the movement table, so the two must stay identical. They are
  // joined into SQL text, which is why they are compile-time constants while the values travel as
  // parameters.
  const char* date;
  const char* value;
  const char* description;
  const char* type;
  // A column of both the type table and the movement table: the type's name is copied into the
  // movement when it is saved.
  const char* typeName;
  const char* number;
  const char* typeTable;
  // The type table's column that decides whether a movement of that type produces accounting
  // entries; "S" means it does.
  const char* bookedFlag;
  const char* table;
  const char* counter;
  const char* missingType;
  const char* missingValue;
};

// The initialisers are matched by position and are nearly all plain strings, so two swapped
// entries would still compile and then build statements over the wrong columns.
const MovementKind kCredit{'C',
                           "DTMOVICRED",
                           "VRMOVICRED",
                           "DSMOVICRED",
                           "CDTPCREDBANC",
                           "DSTPCREDBANC",
                           "NRMOVICRED",
                           "TPCREDBANC",
                           "IDCTBLCRBANC",
                           "CREDITOEMP",
                           "MOVCRED",
                           "Tipo de Crédito não cadastrado.",
                           "Valor do crédito deve ser informado."};
// Must list its names in the same order as kCredit; both feed the same statements.
const MovementKind kDebit{'D',
                          "DTMOVIDEBI",
                          "VRMOVIDEBI",
                          "DSMOVIDEBI",
                          "CDTPDEBIBANC",
                          "DSTPDEBIBANC",
                          "NRMOVIDEBI",
                          "TPDEBIBANC",
                          "IDCTBLDBBANC",
                          "DEBITOEMP",
                          "MOVDEBI",
                          "Tipo de Débito não cadastrado.",
                          "Valor do débito deve ser informado."};

struct Movement {
  // `number` is the movement number claimed by the packet and may be empty. updateMovement
  // compares it with the stored one before it writes anything.
  std::string account, type, typeName, description, document, history, classFina, accountKind,
      number;
  wire::Date date;
  std::int64_t cents = 0;
  // The ledger accounts of the bank account and of the movement type. movementPart puts them on
  // opposite sides of the entry, in an order that depends on the direction.
  std::string bankLedger, typeLedger;
  bool booked = false;
};

// What readMovement reads for the movement of packet `p`: its bank account, then its type.
std::array<Read, 2> movementReads(const MovementKind& k, const wire::Packet& p) {
  // Built in one place so that the prefetch in geraContas and the queries in readMovement use the
  // same text and parameters. The packet must have at least one row. readMovement takes the
  // columns by position, so a changed SELECT list has to be matched there.
  RowReader r(p, 0);
  return {Read{"SELECT CDEMPRESA, CDCONTCTBL, IDTIPOCCORR FROM CONTCORR WHERE CDREDUCONT = ?",
               {Param(ajusta(r.text("CDREDUCONT"), 3))}},
          Read{std::string("SELECT ") + k.typeName + ", CDHISTPADR, CDCLASSFINA, CDCONTCTBL, " +
                   k.bookedFlag + " FROM " + k.typeTable + " WHERE " + k.type + " = ?",
               {Param(ajusta(r.text(k.type), 4))}}};
}

// Turns the packet's first row into a checked movement, completed from the bank account and the
// movement type. It throws on the first problem found: an unknown account comes before an unknown
// type, and both come before a missing amount or date. The caller makes sure that the packet has a
// row.
Movement readMovement(Transaction& tx, const MovementKind& k, const wire::Packet& p,
                      std::string_view company) {
  RowReader r(p, 0);
  Movement m;
  m.account = ajusta(r.text("CDREDUCONT"), 3);
  m.type = ajusta(r.text(k.type), 4);
  const auto reads = movementReads(k, p);
  m.description = fit(r.text(k.description), 40, k.description);
  m.document = fit(ajusta(r.text("NRDOCMBANC"), 10), 10, "NRDOCMBANC");
  // Blankness is judged on the text as it was sent, so a blank document number is stored empty
  // whatever ajusta made of it.
  if (trim(r.text("NRDOCMBANC")).empty()) m.document.clear();
  m.number = r.code(k.number);
  m.date = r.date(k.date);
  m.cents = r.cents(k.value);
  auto acc = tx.query(reads[0].first, reads[0].second);
  // An account of another company gets the same message as one that does not exist, so the answer
  // does not reveal which it was.
  if (acc.empty() || acc[0].text(0) != company)
    throw Fault("Conta corrente não cadastrada para a empresa informada.");
  m.bankLedger = acc[0].text(1);
  m.accountKind = acc[0].text(2);
  auto type = tx.query(reads[1].first, reads[1].second);
  if (type.empty()) throw Fault(k.missingType);
  m.typeName = type[0].text(0);
  m.history = type[0].text(1);
  m.classFina = type[0].text(2);
  m.typeLedger = type[0].text(3);
  m.booked = type[0].text(4) == "S";
  if (m.cents <= 0) throw Fault(k.missingValue);
  if (m.date.empty()) throw Fault("Data do movimento deve ser informada.");
  // A movement without a description takes the name of its type, cut to the same 40 characters
  // that a typed description is held to.
  if (m.description.empty()) m.description = m.typeName.substr(0, 40);
  return m;
}

// Proposes a single line for the whole amount, so the proposal always adds up to the part's total.
// Either account may be empty if the account or type has no ledger configured, and settle then
// reports it. The document is used only in the history text: "123/1" on a credit gives "CREDITO
// EMPRESTIMO DOC 123/1".
Part movementPart(const MovementKind& k, const Movement& m, std::string_view document) {
  Part p;
  p.origin = k.origin;
  p.booked = m.booked;
  p.date = m.date;
  p.total = m.cents;
  std::string history =
      (k.origin == 'C' ? "CREDITO EMPRESTIMO DOC " : "IOF EMPRESTIMO DOC ") + std::string(document);
  // The credit brings the loan into the bank account; the debit takes the IOF out of it.
  if (k.origin == 'C')
    p.lines.push_back({m.bankLedger, m.typeLedger, m.cents, history});
  else
    p.lines.push_back({m.typeLedger, m.bankLedger, m.cents, history});
  return p;
}

// Stores the movement (deferred) under the numbers drawn for it, or the counters' next, and
// answers its row with the columns of the contract's history once sent.
struct MovementNumbers {
  // Two numbers from separate counters: one for the row in MOVBANCO, the other for the row in the
  // credit or debit table that points to it.
  std::int64_t bank = 0, movement = 0;
};
std::shared_ptr<const storage::Result> insertMovement(
    Transaction& tx, const MovementKind& k, const Movement& m, std::string_view company,
    std::string_view branch, std::string_view sequence, std::string_view entry,
    std::optional<MovementNumbers> drawn = std::nullopt) {
  // The bank movement is numbered and queued first because the contract's movement row stores its
  // number.
  std::string bank = zeroFill(drawn ? drawn->bank : nextNumber(tx, "MOVBANC", "*"), 10);
  tx.defer(
      "INSERT INTO MOVBANCO (NRMOVBANC, CDEMPRESA, CDREDUCONT, IDCREDDEB, DTMOVBANC, "
      "VRMOVBANC, NRDOCMBANC, DSHISMBANC, CDHISTPADR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {Param(bank), Param(company), Param(m.account), Param(std::string(1, k.origin)),
       Param(m.date), Param(Money{m.cents}), Param(m.document), Param(m.description),
       Param(m.history)});
  std::string number = zeroFill(drawn ? drawn->movement : nextNumber(tx, k.counter, "*"), 10);
  // Columns, placeholders and parameters are matched by position, fifteen of each, so a new column
  // needs all three. An empty entry number is stored as NULL in LANCCONT, and updateMovement later
  // reads that as "no entries to replace".
  return tx.deferQuery(
      std::string("INSERT INTO ") + k.table + " (" + k.number +
          ", CDFILIPROC, NRSEQUENCIALEMP, NRMOVBANC, CDREDUCONT, " + k.type + ", " + k.typeName +
          ", " + k.description + ", " + k.date + ", " + k.value +
          ", NRDOCMBANC, CDHISTPADR, CDCLASSFINA, IDTIPOCCORR, LANCCONT) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING " +
          (k.origin == 'C' ? history::creditReturning() : history::debitReturning()),
      {Param(number), Param(branch), Param(sequence), Param(bank), Param(m.account), Param(m.type),
       Param(m.typeName), Param(m.description), Param(m.date), Param(Money{m.cents}),
       Param(m.document), Param(m.history), Param(m.classFina), Param(m.accountKind),
       entry.empty() ? Param() : Param(entry)});
}

// ----- the new contract ---------------------------------------------------------------------

// The reference reads of a new contract's save (prefetched together, then asked one by one).
constexpr const char* kBranchCompany = "SELECT CDEMPRESA FROM FILIAL WHERE CDFILIAL = ?";
// The status is fetched, not just tested for a row, because an inactive supplier gets a message of
// its own.
constexpr const char* kSupplier = "SELECT IDSITUCADA FROM FORNECEDOR WHERE CDFORNECED = ?";
constexpr const char* kOperation =
    "SELECT 1 FROM TIPOOPERAC WHERE CDTIPOOPER = ? AND IDENTRSAIDOP = 'E'";
constexpr const char* kSeries = "SELECT 1 FROM SERIEENTR WHERE CDSERIEENTR = ?";
// Read by position: the first column decides whether the document is booked, the second is the
// ledger account credited, and the third is the class that takes precedence over the header's.
constexpr const char* kAccountType =
    "SELECT IDCTBLCTPAG, CDCONTCTBL, CDCLASSFINA FROM TIPOCTPAGAR "
    "WHERE CDTPCTPAGAR = ? AND IDTPCTPAGAR = '3'";
constexpr const char* kAdjustment =
    "SELECT CDCONTCTBL FROM TIPOAJPAGAR WHERE CDAJUCTPAG = ? AND IDTPAJPAGAR = 'N' "
    "AND IDAJUCTPAG = 'A'";
constexpr const char* kWriteOff = "SELECT 1 FROM TIPOBAIXAPAG WHERE CDTPBAIXAPAG = ?";
constexpr const char* kGuarantee = "SELECT 1 FROM TIPOGARANTIAEMP WHERE CDTPGARANTIAEMP = ?";
// Gives the account debited with the principal. A company without a row here is not an error in
// itself; the proposal simply comes out incomplete.
constexpr const char* kClearing = "SELECT CDCONTTRANS FROM CTBLEMPRESTIMO WHERE CDEMPRESA = ?";
constexpr const char* kInscriptions =
    "SELECT CDINSCESTA, CDINSCMUNI FROM FILIAL WHERE CDFILIAL = ?";

// One installment accepted from the accounts packet, with its amounts in cents. The insert
// parameters later borrow these texts, so the list must not change once the rows are being built.
struct Account {
  std::string due, parcel, description;  // NRSEQVENPAG, NRPARCELAPAG
  wire::Date date;
  std::int64_t principal = 0, interest = 0, bill = 0;
  std::pair<int, int> number;  // the due date's and the installment's, for order and uniqueness
};

// The answer has six slots: code and proposal for the document, then for the credit, then for the
// debit. A proposal stays an empty node unless that part failed for missing accounts.
wire::Reply codes(const Part& p, const Part& c, const Part& d) {
  return answer(wire::Node::Array{wire::Node(p.code), p.proposal, wire::Node(c.code), c.proposal,
                                  wire::Node(d.code), d.proposal});
}

// Reports the code in the document's slot and leaves the other two "OK". The rollback mark
// discards whatever the transaction has written or queued by then, which matters for the refusal
// raised at the document insert.
wire::Reply refusal(Transaction& tx, std::string_view code) {
  tx.setRollbackOnly();
  Part ok;
  Part p;
  p.code = code;
  return codes(p, ok, ok);
}

}  // namespace

// An empty hook switches the calls off. A save that has already copied the previous hook still
// finishes that call with it.
void setSaveHook(SaveHook hook) {
  std::lock_guard lock(hookMutex);
  saveHook = std::move(hook);
}

// needBudgetTurn and budgetExceeded must arrive at the same text to wait for each other, so both
// build it here. The separator keeps pairs apart that would otherwise join alike, such as "1" with
// "23" and "12" with "3".
std::string budgetTurn(std::string_view company, std::string_view classFina) {
  return "ORCAMENTO|" + std::string(company) + "|" + std::string(classFina);
}

// Takes the turn for the budget a stored contract draws on, for callers that change a contract
// already saved. It looks for a budget of the contract's class in any month, which is broader than
// budgetExceeded, where only the months touched count. Without a budget no turn is taken.
void needBudgetTurn(Transaction& tx, const ContractKey& c) {
  if (tx.dialect() == storage::Dialect::Sqlite) return;  // one writer at a time anyway
  auto r = tx.query(
      "SELECT E.CDCLASSFINA FROM EMPRESTIMO E WHERE E.CDFILIPROC = ? AND E.NRSEQUENCIALEMP = ? "
      "AND EXISTS (SELECT 1 FROM ORCAMENTO O WHERE O.CDEMPRESA = E.CDEMPRESA "
      "AND O.CDCLASSFINA = E.CDCLASSFINA)",
      {Param(c.branch), Param(c.sequence)});
  if (!r.empty()) tx.needTurn(budgetTurn(c.company, r[0].text(0)));
}

// Answers the position in `amounts` of the first amount that breaks its month's budget, or -1 if
// none does. Each month is added up on its own, starting from what is already stored for the
// company and class. Months without a budget are unlimited.
int budgetExceeded(Transaction& tx, std::string_view company, std::string_view classFina,
                   const std::vector<std::pair<wire::Date, std::int64_t>>& amounts) {
  // Budgets are kept by class, so without a class there is nothing to compare with.
  if (trim(classFina).empty()) return -1;
  // Positions are stored instead of amounts, because the answer is a position in the caller's
  // list. Within a month they stay in ascending order.
  std::map<std::pair<int, int>, std::vector<std::size_t>> months;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    auto c = amounts[i].first.civil();
    months[{c.year, c.month}].push_back(i);
  }
  if (months.empty()) return -1;
  // One statement for every month touched (a long contract touches hundreds): the months as a
  // JSON list [[year, month, first day, last day], ...], answered with the budget and what is
  // stored of each month that has a budget.
  std::string list = "[";
  for (const auto& [month, indexes] : months) {
    auto [year, mon] = month;
    char item[64];
    // February 2024 gives [2024,2,"2024-02-01","2024-02-29"]. The comma is left out while the list
    // holds nothing but its opening bracket.
    std::snprintf(item, sizeof item, "%s[%d,%d,\"%04d-%02d-01\",\"%04d-%02d-%02d\"]",
                  list.size() > 1 ? "," : "", year, mon, year, mon, year, mon,
                  wire::Date::daysInMonth(year, mon));
    list += item;
  }
  list += "]";
  // Both texts must take the list, the company and the class in that order, and return year,
  // month, budget and stored sum in the same positions. The join drops months without a budget.
  // The sum is NULL when no account falls in the month.
  static const storage::DialectSql kBudgets{
      "SELECT O.NRANO, O.NRMES, O.VRORCADO, (SELECT SUM(C.VRATUAPAG) FROM CONTAPAGAR C "
      "WHERE C.CDEMPRESA = O.CDEMPRESA AND C.CDCLASSFINA = O.CDCLASSFINA "
      "AND C.DTATUAVENPAG >= json_extract(K.value, '$[2]') "
      "AND C.DTATUAVENPAG <= json_extract(K.value, '$[3]')) "
      "FROM json_each(?) K JOIN ORCAMENTO O ON O.CDEMPRESA = ? AND O.CDCLASSFINA = ? "
      "AND O.NRANO = json_extract(K.value, '$[0]') AND O.NRMES = json_extract(K.value, '$[1]')",
      "SELECT O.NRANO, O.NRMES, O.VRORCADO, (SELECT SUM(C.VRATUAPAG) FROM CONTAPAGAR C "
      "WHERE C.CDEMPRESA = O.CDEMPRESA AND C.CDCLASSFINA = O.CDCLASSFINA "
      "AND C.DTATUAVENPAG >= CAST(K.value->>2 AS date) "
      "AND C.DTATUAVENPAG <= CAST(K.value->>3 AS date)) "
      "FROM json_array_elements(CAST(? AS json)) K JOIN ORCAMENTO O ON O.CDEMPRESA = ? "
      "AND O.CDCLASSFINA = ? AND O.NRANO = CAST(K.value->>0 AS integer) "
      "AND O.NRMES = CAST(K.value->>1 AS integer)"};
  auto budgets = tx.query(kBudgets, {Param(list), Param(company), Param(classFina)});
  // Writes drawing on one budget take turns: each must see what the one before it stored, and
  // beside one another they would only fail each other's serialization.
  if (!budgets.empty()) tx.needTurn(budgetTurn(company, classFina));
  int first = -1;
  // The rows have no guaranteed order, so the smallest position is kept across months instead of
  // stopping at the first month exceeded.
  for (auto row : budgets) {
    auto it = months.find(
        std::pair<int, int>(static_cast<int>(row.integer(0)), static_cast<int>(row.integer(1))));
    if (it == months.end()) continue;
    const std::int64_t limit = row.money(2);
    std::int64_t sum = row.isNull(3) ? 0 : row.money(3);
    for (std::size_t i : it->second) {
      sum += amounts[i].second;
      // Reaching the limit exactly is allowed. With a budget of 1000.00 and 700.00 already stored,
      // new amounts of 200.00 and 200.00 bring the sum to 900.00 and then 1100.00, so the second
      // one is reported.
      if (sum > limit) {
        if (first < 0 || static_cast<int>(i) < first) first = static_cast<int>(i);
        // Later amounts of this month have higher positions and cannot improve the answer.
        break;
      }
    }
  }
  return first;
}

// Arguments by position: 0 is the header, 1 the accounts, 2 the credit, 3 to 5 the corrected
// entries for document, credit and debit, 6 the debit, and 7 and 8 the flags that switch credit
// and debit on. Nothing is written until all checks and the three accounting parts have passed.
wire::Reply geraContas(const Args& args, const Operator& op, Transaction& tx) {
  auto headerPacket = argPacket(args, 0);
  if (!headerPacket || headerPacket->rows.size() != 1)
    throw Fault("Pacote do empréstimo deve ter uma linha.");
  RowReader h(*headerPacket, 0);
  const std::string company = ajusta(h.text("CDEMPRESA"), 2);
  const std::string branch = ajusta(h.text("CDFILIPROC"), 4);
  const std::string origin = ajusta(h.text("CDFILIAL"), 4);
  const std::string supplier = h.code("CDFORNECED");
  const std::string operation = ajusta(h.text("CDTIPOOPER"), 2);
  const std::string accountType = ajusta(h.text("CDTPCTPAGAR"), 6);
  const std::string series = h.code("CDSERIEENTR");
  const std::string document = fit(h.code("DOCUMENTO"), 20, "DOCUMENTO");
  const std::string sequence = h.code("NRSEQUENCIALEMP");
  // The optional codes stay empty when not sent instead of going through ajusta, because emptiness
  // is tested below to skip the lookup and to store NULL.
  const std::string adjustmentType =
      h.code("CDAJUCTPAG").empty() ? "" : ajusta(h.text("CDAJUCTPAG"), 4);
  const std::string writeOff =
      h.code("CDTPBAIXAPAG").empty() ? "" : ajusta(h.text("CDTPBAIXAPAG"), 2);
  const std::string guarantee =
      h.code("CDTPGARANTIAEMP").empty() ? "" : ajusta(h.text("CDTPGARANTIAEMP"), 2);
  const std::string observation = fit(h.text("DSAJUSTEEMP"), 250, "DSAJUSTEEMP");
  const std::int64_t total = h.cents("VRTOTALEMP");
  const std::int64_t interest = h.cents("VRTOTALAJUSTEMP");
  const wire::Date contractDate = h.date("DTCONTRATOEMP");
  const wire::Date firstDue = h.date("DTPRIVENCEMP");
  std::string schedule = h.code("IDTIPOEMP");
  // Any other value, including an empty one, is treated as "P". This matters beyond the stored
  // column: "P" is the schedule whose last bill may differ from its principal plus interest.
  if (schedule != "O" && schedule != "S") schedule = "P";

  // A movement needs both its flag and at least one row. A flag without a row, or a row without
  // its flag, is passed over without an error.
  const bool creditSent =
      trim(argText(args, 7)) == "S" && argPacket(args, 2) && !argPacket(args, 2)->rows.empty();
  const bool debitSent =
      trim(argText(args, 8)) == "S" && argPacket(args, 6) && !argPacket(args, 6)->rows.empty();
  {
    // The reference reads below, all sent at once (one round trip on PostgreSQL).
    std::vector<Read> reads{includeBlockedRead(op),         {kBranchCompany, {Param(branch)}},
                            processingDateRead(branch),     {kBranchCompany, {Param(origin)}},
                            {kSupplier, {Param(supplier)}}, {kOperation, {Param(operation)}},
                            {kSeries, {Param(series)}},     {kAccountType, {Param(accountType)}},
                            {kClearing, {Param(company)}},  {kInscriptions, {Param(origin)}}};
    // The optional reads are added under the same conditions as the checks that use them. A lookup
    // changed further down has to be changed here as well to remain one of the prefetched reads.
    if (!adjustmentType.empty()) reads.push_back({kAdjustment, {Param(adjustmentType)}});
    if (!writeOff.empty()) reads.push_back({kWriteOff, {Param(writeOff)}});
    if (!guarantee.empty()) reads.push_back({kGuarantee, {Param(guarantee)}});
    if (!contractDate.empty()) reads.push_back(periodOpenRead(company, contractDate));
    // The period reads use the movement's own date, which may fall in a different period from the
    // contract date.
    for (auto [sent, arg, kind] : {std::tuple{creditSent, std::size_t{2}, &kCredit},
                                   std::tuple{debitSent, std::size_t{6}, &kDebit}}) {
      if (!sent) continue;
      const auto packet = argPacket(args, arg);
      const wire::Packet& p = *packet;
      for (auto& r : movementReads(*kind, p)) reads.push_back(std::move(r));
      const wire::Date date = RowReader(p, 0).date(kind->date);
      if (!date.empty()) reads.push_back(periodOpenRead(company, date));
    }
    tx.prefetch(std::move(reads));
  }

  // What the screen asks before it opens a new contract, asked again here: the operator may
  // include in the payables module, and the processing date of the branch is not blocked. The
  // document's entry date is that stored date, whatever the header says.
  if (auto refusal = includeBlocked(tx, op, "Incluir", "A")) throw Fault(*refusal);
  auto branchCompany = tx.query(kBranchCompany, {Param(branch)});
  if (branchCompany.empty()) throw Fault("Filial de processamento não cadastrada.");
  // The document, the contract and the branch's counters belong to one company.
  if (branchCompany[0].text(0) != company)
    throw Fault("Filial de processamento não pertence à empresa informada.");
  // The date returned becomes the document's entry date, so this call is more than a permission
  // check and cannot be dropped.
  const wire::Date entryDate = requireMayWork(tx, op, branch);

  // A header the screen checked is checked again: the database is the judge of what exists.
  if (!allDigits(document)) throw Fault("Documento deve ser informado.");
  // A branch of another company gets the same message as an unknown one.
  auto originRow = tx.query(kBranchCompany, {Param(origin)});
  if (originRow.empty() || originRow[0].text(0) != company)
    throw Fault("Filial de origem não cadastrada.");
  auto supplierRow = tx.query(kSupplier, {Param(supplier)});
  if (supplierRow.empty()) throw Fault("Fornecedor não cadastrado.");
  if (supplierRow[0].text(0) == "I")
    throw Fault("Conta não pode ser lançada para fornecedor inativo.");
  if (!exists(tx, kOperation, {Param(operation)})) throw Fault("Operação não cadastrada.");
  if (!exists(tx, kSeries, {Param(series)})) throw Fault("Série não cadastrada.");
  auto typeRow = tx.query(kAccountType, {Param(accountType)});
  if (typeRow.empty()) throw Fault("Tipo de conta do tipo empréstimo não cadastrado.");
  const bool docBooked = typeRow[0].text(0) == "S";
  const std::string payableLedger = typeRow[0].text(1);
  std::string classFina = typeRow[0].text(2);
  // The header's class is only a fallback for account types that have none. The result decides
  // which budget is checked and is stored on the contract and on each installment.
  if (classFina.empty()) classFina = h.code("CDCLASSFINA");
  std::string interestLedger;
  // Interest cannot be stored without an adjustment type, and a type that was sent is checked even
  // when there is no interest. The inserts further down count on the first half of this rule.
  if (interest > 0 || !adjustmentType.empty()) {
    if (adjustmentType.empty()) throw Fault("Tipo de ajuste de conta a pagar deve ser informado.");
    auto adj = tx.query(kAdjustment, {Param(adjustmentType)});
    if (adj.empty()) throw Fault("Tipo de ajuste de conta a pagar informado não cadastrado.");
    // An empty ledger account is not refused here. If the document is booked with interest, the
    // line comes out incomplete and settle sends the proposal back.
    interestLedger = adj[0].text(0);
  }
  if (!writeOff.empty() && !exists(tx, kWriteOff, {Param(writeOff)}))
    throw Fault("Tipo de Baixa não cadastrado.");
  if (!guarantee.empty() && !exists(tx, kGuarantee, {Param(guarantee)}))
    throw Fault("Tipo de garantia não cadastrado.");
  if (total <= 0) throw Fault("Valor das parcelas deve ser informado.");
  if (contractDate.empty()) throw Fault("Data do contrato deve ser informada.");

  // The accounts are stored as the screen sent them: principal, interest and the bill's net
  // value. Under "PRICE" the bill is the constant installment on every row, so the last row's
  // bill may differ from its principal plus interest by the principal's rounding remainder;
  // what the operator confirmed is what a reload shows. A packet without the interest (an older
  // client) has it derived from the net value, the remainder landing on the last account.
  auto accountsPacket = argPacket(args, 1);
  std::vector<Account> accounts;
  std::set<std::pair<int, int>> keys;
  std::int64_t principalSum = 0, interestSum = 0;
  // Decided once for the whole packet by whether the column exists, not row by row.
  const bool interestSent = accountsPacket && accountsPacket->fieldIndex("VRAJUSTE") >= 0;
  if (accountsPacket) {
    for (std::size_t i = 0; i < accountsPacket->rows.size(); ++i) {
      RowReader r(*accountsPacket, i);
      // Where the marker column exists, only rows marked "*" belong to the new contract. A packet
      // without the column has all its rows taken.
      if (r.has("IDCONTANOVA") && r.code("IDCONTANOVA") != "*") continue;
      Account a;
      a.due = r.code("NRSEQVENPAG");
      a.parcel = r.code("NRPARCELAPAG");
      a.description = fit(r.text("DSCONTAPAG"), 100, "DSCONTAPAG");
      a.date = r.date("DTATUAVENPAG");
      a.principal = r.cents("VRATUAPAG");
      a.bill = r.cents("VRLIQUIDO");
      // The value derived for an older packet is provisional. The difference from the header's
      // interest is placed on the last account after the loop.
      a.interest = interestSent ? r.cents("VRAJUSTE") : a.bill - a.principal;
      const auto dueNumber = wire::accountNumber(a.due);
      if (!dueNumber || !allDigits(a.parcel) || a.parcel.size() > 3)
        throw Fault("Número de conta ou parcela inválido.");
      // The length check above keeps std::stoi within range. Comparing numbers instead of text
      // catches repeats that are written differently: parcels "1" and "001" of the same due number
      // are the same account.
      a.number = {*dueNumber, std::stoi(a.parcel)};
      if (!keys.insert(a.number).second) throw Fault("Conta repetida no empréstimo.");
      if (a.date.empty()) throw Fault("Data de vencimento deve ser informada.");
      if (a.principal <= 0) throw Fault("Valor deve ser informado.");
      principalSum += a.principal;
      interestSum += a.interest;
      accounts.push_back(std::move(a));
    }
  }
  // Must come before the uses of accounts.back() and accounts.front() below, which need at least
  // one element. It also catches a packet whose rows were all skipped.
  if (accounts.empty()) throw Fault("Quantidade de parcelas deve ser maior que zero.");
  if (principalSum != total)
    throw Fault(
        "Operação bloqueada. A soma dos valores das contas difere do valor total do empréstimo.");
  constexpr const char* kInterestDiffers =
      "Operação bloqueada! A soma dos ajustes das contas difere do total de juros do "
      "empréstimo.";
  if (interestSent) {
    if (interestSum != interest) throw Fault(kInterestDiffers);
  } else {
    // If the header says 100.00 and the rows add up to 99.99, the last accepted row gains 0.01.
    // The bills are then rebuilt from principal and interest, so they agree by construction. A
    // correction that pushes the interest below zero is refused by the check further down.
    accounts.back().interest += interest - interestSum;
    for (auto& a : accounts) a.bill = a.principal + a.interest;
  }
  // Every bill is its principal plus interest, but for the last one of a "PRICE" contract: that
  // bill is the constant installment, whatever remainder of the principal its row took on.
  std::size_t lastIndex = 0;
  // The last installment is the one with the highest due number and then the highest parcel, which
  // need not be the last row sent: (2,1) comes after (1,3).
  for (std::size_t i = 1; i < accounts.size(); ++i)
    if (accounts[i].number > accounts[lastIndex].number) lastIndex = i;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    // Checked for each row because a negative value could hide behind a larger one while the sum
    // still matches the header.
    if (a.interest < 0) throw Fault(kInterestDiffers);
    const bool constantInstallment = schedule == "P" && i == lastIndex;
    // Under "P", a last row with principal 333.34 and interest 10.00 may carry a bill of 343.33.
    // The same row anywhere else, or under another schedule, is refused. The bill must be positive
    // in every case.
    if (a.bill <= 0 || (!constantInstallment && a.bill != a.principal + a.interest))
      throw Fault("Operação bloqueada! O valor do boleto da conta difere do valor mais os juros.");
  }

  // Refusals that leave nothing behind.
  if (!sequence.empty() && sequence != "TEMP") {
    // An empty sequence or "TEMP" stands for a contract not stored yet. A stored one answers
    // "ERRO4" if any of its installments has been written off and "ERRO1" otherwise. A contract
    // found under another company is ignored and the save goes on.
    if (auto stored = findContract(tx, branch, sequence); stored && stored->company == company)
      return refusal(tx, anyWrittenOff(tx, stored->branch, stored->entry) ? "ERRO4" : "ERRO1");
  }
  // DOCUMENTOPAG is searched and stored under this form, while EMPRESTIMO keeps the document as it
  // was sent.
  const std::string docKey = ajusta(document, 10);
  // On PostgreSQL the unique key alone answers it (at the insert below): a read of the
  // documents here would put every concurrent save in a serialization conflict with the others.
  if (tx.dialect() == storage::Dialect::Sqlite &&
      exists(tx,
             "SELECT 1 FROM DOCUMENTOPAG WHERE CDFORNECED = ? AND CDSERIEENTR = ? "
             "AND NRDOCUMENTO = ?",
             {Param(supplier), Param(series), Param(docKey)}))
    return refusal(tx, "ERRO1");
  {
    // The budget is charged with the principal alone, each amount in the month of its due date.
    // That matches what is summed from storage, since an installment's current value is saved as
    // its principal.
    std::vector<std::pair<wire::Date, std::int64_t>> amounts;
    for (const auto& a : accounts) amounts.emplace_back(a.date, a.principal);
    if (budgetExceeded(tx, company, classFina, amounts) >= 0) return refusal(tx, "ERRO2");
  }

  // Movements, when their flags say so and a row was sent.
  std::optional<Movement> credit, debit;
  if (creditSent) credit = readMovement(tx, kCredit, *argPacket(args, 2), company);
  if (debitSent) debit = readMovement(tx, kDebit, *argPacket(args, 6), company);

  // Accounting: the payable (principal against the company's loan clearing account, interest
  // against the adjustment type's account), the credit and the debit.
  const std::string docText = document + "/" + series;
  // "OK" unless settled otherwise; without booking it stays without lines and nothing is written
  // for it.
  Part docPart;
  docPart.booked = docBooked;
  docPart.date = contractDate;
  // Equals the sum of the lines proposed below. A loan of 1000.00 with 50.00 interest gives lines
  // of 100000 and 5000 cents, and corrected entries must also reach 105000.
  docPart.total = total + interest;
  if (docBooked) {
    auto clearing = tx.query(kClearing, {Param(company)});
    docPart.lines.push_back({clearing.empty() ? "" : clearing[0].text(0), payableLedger, total,
                             "EMPRESTIMO DOC " + docText});
    // A line of zero is left out. If it were proposed and sent back, corrected() would reject the
    // whole set for an amount that is not positive.
    if (interest > 0)
      docPart.lines.push_back(
          {interestLedger, payableLedger, interest, "JUROS EMPRESTIMO DOC " + docText});
  }
  // A movement that was not sent keeps its default part, which settle passes over and the answer
  // reports as "OK".
  Part creditPart, debitPart;
  if (credit) creditPart = movementPart(kCredit, *credit, docText);
  if (debit) debitPart = movementPart(kDebit, *debit, docText);
  // The three parts are settled before any code is looked at, so one answer can report problems in
  // all of them. Only unusable corrections cut this short, by throwing.
  settle(tx, docPart, args, 3, company, "ERRO3",
         "Conta a pagar não pode ser lançada com erros de contabilização.", text::kForaPeriodo);
  settle(tx, creditPart, args, 4, company, "ERRO3C",
         "Crédito não pode ser lançado com erros de contabilização.", text::kForaPeriodoCred);
  settle(tx, debitPart, args, 5, company, "ERRO5",
         "Movimentação de débito não pode ser lançado com erros de contabilização.",
         text::kForaPeriodoDeb);
  if (docPart.code != "OK" || creditPart.code != "OK" || debitPart.code != "OK") {
    tx.setRollbackOnly();
    return codes(docPart, creditPart, debitPart);
  }

  // Writing. Numbers first, all of them in one statement, so that every row written below
  // refers to them; then the rows, sent together but for the document (whose unique key
  // answers "already registered" right there).
  const bool creditBooked = credit && creditPart.booked, debitBooked = debit && debitPart.booked;
  // The result is read by position below, so entries must not be reordered. Counts of zero keep
  // the positions fixed when a movement is absent or not booked. Contract, document and bill
  // numbers are counted per branch, the others under the common key "*".
  const auto numbers =
      reserveAll(tx, {{"NF", branch, 1},
                      {"EMP", branch, 1},
                      {"BOL", branch, static_cast<std::int64_t>(accounts.size())},
                      {"LANCTB", "*", int{docBooked} + int{creditBooked} + int{debitBooked}},
                      {"MOVBANC", "*", int{credit.has_value()} + int{debit.has_value()}},
                      {"MOVCRED", "*", credit ? 1 : 0},
                      {"MOVDEBI", "*", debit ? 1 : 0}});
  const std::string entry = zeroFill(numbers[0].at(0), 10);
  const std::string contract = zeroFill(numbers[1].at(0), 10);
  const std::vector<std::int64_t>& billNumbers = numbers[2];
  // The entry and bank numbers are handed out in writing order: document, credit, debit. If the
  // document is not booked but both movements are, two entry numbers are reserved and the credit
  // takes the first. The order of the steps below must therefore agree with the counts above.
  std::size_t nextEntry = 0, nextBank = 0;
  const std::string docEntry =
      docBooked ? writeEntries(tx, docPart, company, numbers[3].at(nextEntry++)) : std::string();
  auto branchRow = tx.query(kInscriptions, {Param(origin)});
  try {
    // Executed at once instead of deferred, so that a duplicate key surfaces inside this try block
    // and can be answered as a refusal.
    tx.exec(
        "INSERT INTO DOCUMENTOPAG (CDFILIAL, NRLANCTONF, CDEMPRESA, CDFILIORIGEM, CDFORNECED, "
        "CDSERIEENTR, NRDOCUMENTO, CDTIPOOPER, CDTPCTPAGAR, DTEMISSAO, DTENTRSAID, VRNOTAFISC, "
        "IDSTATUS, NRLANCTBDOC, CDINSCESTA, CDINSCMUNI, CDOPERADOR) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'A', ?, ?, ?, ?)",
        {Param(branch), Param(entry), Param(company), Param(origin), Param(supplier), Param(series),
         Param(docKey), Param(operation), Param(accountType), Param(contractDate), Param(entryDate),
         Param(Money{total}), docEntry.empty() ? Param() : Param(docEntry),
         Param(branchRow.empty() ? "" : branchRow[0].text(0)),
         Param(branchRow.empty() ? "" : branchRow[0].text(1)), Param(op.code)});
  } catch (const storage::Error& e) {
    // Another save took the same document between our check and this insert.
    if (e.kind() == storage::Error::Kind::Unique) return refusal(tx, "ERRO1");
    // Other storage errors are not about a repeated document and go to the caller unchanged.
    throw;
  }
  stage("document");
  history::Created made;
  made.key = {branch, contract, entry, company};
  // Queued with its result kept in `made`, so that the history gets the row as stored without
  // reading it again. Without a first due date in the header, the date of the first accepted
  // account is used.
  made.header.push_back(tx.deferQuery(
      "INSERT INTO EMPRESTIMO (CDFILIPROC, NRSEQUENCIALEMP, CDEMPRESA, NRLANCTONF, CDFILIORIGEM, "
      "CDFORNECED, CDTIPOOPER, NRDOCUMENTOEMP, CDSERIEENTR, CDTPCTPAGAR, CDCLASSFINA, "
      "CDTPGARANTIAEMP, QTPARCELAEMP, DTPRIVENCEMP, DTCONTRATOEMP, DTEMPRESTIMO, "
      "QTDIAPRXVENCEMP, VRTOTALEMP, VRLIQUIDOEMP, IDTXJUROSEMP, VRTXJUROSEMP, VRTOTALAJUSTEMP, "
      "DSAJUSTEEMP, CDAJUCTPAG, CDTPBAIXAPAG, IDTIPOEMP, CDOPERACTPG, NMOPERADOR) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, 'M', ?, ?, ?, ?, ?, ?, "
      "?, ?) RETURNING " +
          history::headerReturning(),
      {Param(branch),
       Param(contract),
       Param(company),
       Param(entry),
       Param(origin),
       Param(supplier),
       Param(operation),
       Param(document),
       Param(series),
       Param(accountType),
       Param(classFina),
       guarantee.empty() ? Param() : Param(guarantee),
       Param(static_cast<std::int64_t>(accounts.size())),
       Param(firstDue.empty() ? accounts.front().date : firstDue),
       Param(contractDate),
       Param(contractDate),
       Param(Money{total}),
       Param(Money{total + interest}),
       Param(h.number("VRTXJUROSEMP")),
       Param(Money{interest}),
       Param(observation),
       adjustmentType.empty() ? Param() : Param(adjustmentType),
       writeOff.empty() ? Param() : Param(writeOff),
       Param(schedule),
       Param(op.code),
       Param(op.name)}));
  stage("contract");
  // The rows refer to the texts of this call where they lie (its locals, the accounts read from
  // the packet, the bill numbers below), all alive until the inserts have run.
  using B = Param;
  // Built once and shared by all calls. The values passed to add() must follow the order of the
  // column names given here, as nothing else links the two.
  static const RowsInsert kBills(
      "BOLETOPAG", {"CDFILIBPAG", "NRLANBOLPAG", "CDEMPRESA", "CDFORNECED", "DTVENCBPAG",
                    "VRBOLETO", "VRFINALBPAG", "IDBPAGREAL", "IDSITUCNABP", "CDTPBAIXAPAG"});
  static const RowsInsert kAdjustments(
      "AJUSTEBOLPAG",
      {"CDFILIAL", "NRLANBOLPAG", "NRSEQAJUSTE", "CDAJUCTPAG", "VRAJBOLPAG", "IDORIGAJBPAG"});
  static const RowsInsert kInstallments(
      "CONTAPAGAR",
      {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG", "CDEMPRESA", "DTORIGVENPAG",
       "DTATUAVENPAG", "VRORIGPAG", "VRATUAPAG", "VRAJUSTE", "IDSTATPAG", "DSCONTAPAG",
       "CDCLASSFINA", "CDTPCTPAGAR", "DTMOVFLUXO", "IDMOVFLUXO", "CDFIMOVFLPAG", "CDFILIBPAG",
       "NRLANBOLPAG", "NRLANCTBDOC",
       // The flag and the value of the bill just written above: the account carries
       // them for the list.
       "IDBPAGREAL", "VRFINALBPAG"},
      history::accountReturning());
  // Filled completely before the loop borrows from it. Adding to it afterwards could move the
  // strings and leave the parameters pointing at old memory.
  std::vector<std::string> billTexts;
  billTexts.reserve(accounts.size());
  for (std::int64_t n : billNumbers) billTexts.push_back(zeroFill(n, 10));
  // Prepared once outside the loop because it is the same for all bills; an empty type becomes
  // NULL and not an empty text.
  const Param noWriteOff = writeOff.empty() ? Param() : B::borrowed(writeOff);
  const Param noDocEntry = docEntry.empty() ? Param() : B::borrowed(docEntry);
  Params bills, adjustments, installments;
  bills.reserve(accounts.size() * kBills.width());
  adjustments.reserve(accounts.size() * kAdjustments.width());
  installments.reserve(accounts.size() * kInstallments.width());
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const auto& a = accounts[i];
    const std::string& bill = billTexts[i];
    // The bill holds the principal in VRBOLETO and the net value in VRFINALBPAG. The installment
    // below repeats the net value, so both must be given the same figure.
    kBills.add(bills, B::borrowed(branch), B::borrowed(bill), B::borrowed(company),
               B::borrowed(supplier), a.date, Money{a.principal}, Money{a.bill}, B::borrowed("N"),
               B::borrowed("00"), noWriteOff);
    // The adjustment type cannot be empty here. No account has negative interest and together they
    // equal the header's interest, so one positive account means a positive total, for which the
    // type was required above.
    if (a.interest > 0)
      kAdjustments.add(adjustments, B::borrowed(branch), B::borrowed(bill), 1,
                       B::borrowed(adjustmentType), Money{a.interest}, B::borrowed("4"));
    // Original and current due date start out equal, as do original and current value. The
    // interest is kept in a column of its own and is not added to either value.
    kInstallments.add(installments, B::borrowed(branch), B::borrowed(entry), B::borrowed(a.due),
                      B::borrowed(a.parcel), B::borrowed(company), a.date, a.date,
                      Money{a.principal}, Money{a.principal}, Money{a.interest}, B::borrowed("A"),
                      B::borrowed(a.description), B::borrowed(classFina), B::borrowed(accountType),
                      a.date, B::borrowed("E"), B::borrowed(branch), B::borrowed(branch),
                      B::borrowed(bill), noDocEntry, B::borrowed("N"), Money{a.bill});
  }
  // Bills are sent ahead of the installments that refer to them by number.
  kBills.run(tx, std::move(bills));
  kAdjustments.run(tx, std::move(adjustments));
  made.accounts = kInstallments.run(tx, std::move(installments));
  stage("accounts");
  if (credit) {
    // The entries are queued before the movement because the movement row stores their number,
    // which stays empty for a type that is not booked.
    std::string number =
        creditBooked ? writeEntries(tx, creditPart, company, numbers[3].at(nextEntry++)) : "";
    made.credit.push_back(
        insertMovement(tx, kCredit, *credit, company, branch, contract, number,
                       MovementNumbers{numbers[4].at(nextBank++), numbers[5].at(0)}));
  }
  stage("credit");
  if (debit) {
    std::string number =
        debitBooked ? writeEntries(tx, debitPart, company, numbers[3].at(nextEntry++)) : "";
    made.debit.push_back(
        insertMovement(tx, kDebit, *debit, company, branch, contract, number,
                       MovementNumbers{numbers[4].at(nextBank++), numbers[6].at(0)}));
  }
  stage("debit");
  stage("entries");
  // Hands over the key and the pending results; this method does not look into them itself.
  history::created(std::move(made));
  Part ok;
  return codes(ok, ok, ok);
}

namespace {

// The stored contract a header packet of the screen names: by the processing branch and the
// sequence, or else by the document of the header's account.
// Only a contract of the header's own company counts: one of another company is "not stored",
// so that neither the answer nor the company check tells whether it exists.
std::optional<ContractKey> contractOfHeader(Transaction& tx, const wire::Packet& header) {
  // The branch and sequence are tried first. If they name a contract of another company, the
  // search ends there and the second lookup is not attempted.
  if (header.rows.empty()) return std::nullopt;
  RowReader h(header, 0);
  const std::string company = h.code("CDEMPRESA");
  if (company.empty()) return std::nullopt;
  if (auto c = findContract(tx, h.code("CDFILIPROC"), h.code("NRSEQUENCIALEMP")))
    return c->company == company ? c : std::nullopt;
  // Leaves the processing branch out and relies on the sequence and document number together
  // within the company.
  auto r = tx.query(
      "SELECT CDFILIPROC, NRSEQUENCIALEMP FROM EMPRESTIMO WHERE NRSEQUENCIALEMP = ? "
      "AND NRLANCTONF = ? AND CDEMPRESA = ?",
      {Param(h.code("NRSEQUENCIALEMP")), Param(h.code("NRLANCTONF")), Param(company)});
  // Both numbers are counted per branch, so two branches may hold the same pair. An ambiguous
  // match is treated as not found instead of picking one.
  if (r.size() != 1) return std::nullopt;
  return findContract(tx, r[0].text(0), r[0].text(1));
}

// Supplies the company of the stored contract, as opposed to the one the header claims. The list
// is empty when no contract is found, and the methods then fail with their own message.
std::vector<std::string> headerCompanies(const Args& args, Transaction& tx) {
  std::vector<std::string> out;
  if (auto p = argPacket(args, 0))
    if (auto c = contractOfHeader(tx, *p)) out.push_back(c->company);
  return out;
}

// Where the writes below find their contract for its history: by the header packet. (A new
// contract's save tells the history what it stored.)
std::optional<ContractKey> contractOfHeaderArg(const Args& args, Transaction& tx) {
  auto p = argPacket(args, 0);
  return p ? contractOfHeader(tx, *p) : std::nullopt;
}

// Registration happens in the constructor of a namespace-level object, before main starts its
// work. The set {3, 4, 5} names the corrected-entry arguments, and the layouts are tied to the
// same positions that geraContas reads.
const RegisterMethod geraContasMethod(withPackets(
    method("GeraContas", Access::Write,
           history::recorded("GeraContas",
                             {history::fixed("Inclusão do contrato"), {}, {}, {3, 4, 5}},
                             geraContas),
           {companyArg(0, "CDEMPRESA"), branchArg(0, "CDFILIAL", true),
            branchArg(0, "CDFILIPROC", true)}),
    {{0, &layout::saveHeader()},
     {1, &layout::saveAccounts()},
     {2, &layout::saveCredit()},
     {3, &layout::entries()},
     {4, &layout::entries()},
     {5, &layout::entries()},
     {6, &layout::saveDebit()}}));

// A stored contract's header: only what the screen leaves open on a stored contract changes
// (guarantee, observation, write-off type); amounts, dates and accounts stay as saved.
const RegisterMethod setUpdEmprestimo(withPackets(
    method(
        "SetUpdEmprestimo", Access::Write,
        history::recorded(
            "SetUpdEmprestimo",
            {history::fixed("Alteração do cabeçalho"), contractOfHeaderArg, {}, {}},
            [](const Args& args, const Operator& op, Transaction& tx) {
              // Checks first and writes last: the contract must exist, the branch must be open for
              // work and no installment may be written off. Each failure throws, so this method
              // has no refusal codes.
              auto header = argPacket(args, 0);
              if (!header || header->rows.size() != 1)
                throw Fault("Pacote do empréstimo deve ter uma linha.");
              auto c = contractOfHeader(tx, *header);
              if (!c) throw Fault(std::string(text::kDocExcluido));
              requireMayWork(tx, op, c->branch);
              if (anyWrittenOff(tx, c->branch, c->entry))
                throw Fault(std::string(text::kParcelaBaixada));
              RowReader h(*header, 0);
              // An empty code is a valid choice that clears the column. It skips the lookup and is
              // written as NULL.
              std::string guarantee =
                  h.code("CDTPGARANTIAEMP").empty() ? "" : ajusta(h.text("CDTPGARANTIAEMP"), 2);
              std::string writeOff =
                  h.code("CDTPBAIXAPAG").empty() ? "" : ajusta(h.text("CDTPBAIXAPAG"), 2);
              if (!guarantee.empty() &&
                  !exists(tx, "SELECT 1 FROM TIPOGARANTIAEMP WHERE CDTPGARANTIAEMP = ?",
                          {Param(guarantee)}))
                throw Fault("Tipo de garantia não cadastrado.");
              if (!writeOff.empty() &&
                  !exists(tx, "SELECT 1 FROM TIPOBAIXAPAG WHERE CDTPBAIXAPAG = ?",
                          {Param(writeOff)}))
                throw Fault("Tipo de Baixa não cadastrado.");
              tx.exec(
                  "UPDATE EMPRESTIMO SET CDTPGARANTIAEMP = ?, DSAJUSTEEMP = ?, CDTPBAIXAPAG = ? "
                  "WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
                  {guarantee.empty() ? Param() : Param(guarantee),
                   Param(fit(h.text("DSAJUSTEEMP"), 250, "DSAJUSTEEMP")),
                   writeOff.empty() ? Param() : Param(writeOff), Param(c->branch),
                   Param(c->sequence)});
              // Bills still to be paid follow the contract's write-off type.
              tx.exec(
                  "UPDATE BOLETOPAG SET CDTPBAIXAPAG = ? WHERE EXISTS (SELECT 1 FROM CONTAPAGAR C "
                  "WHERE C.CDFILIBPAG = BOLETOPAG.CDFILIBPAG AND C.NRLANBOLPAG = "
                  "BOLETOPAG.NRLANBOLPAG "
                  "AND C.CDFILIAL = ? AND C.NRLANCTONF = ? AND C.IDSTATPAG <> 'B')",
                  {writeOff.empty() ? Param() : Param(writeOff), Param(c->branch),
                   Param(c->entry)});
              return answer(true);
            }),
        {companyArg(0, "CDEMPRESA")}, headerCompanies),
    {{0, &layout::saveHeader()}}));

// The credit or the debit of a stored contract. The screen leaves type, document and
// description open; the account, date and amount change only while the bank movement is not
// reconciled. A movement the contract does not have yet is added.
wire::Reply updateMovement(const MovementKind& k, const Args& args, const Operator& op,
                           Transaction& tx) {
  // The keys match those geraContas uses for the same parts, so the caller can treat both answers
  // alike.
  const char* errorKey = k.origin == 'C' ? "ERRO3C" : "ERRO5";
  const char* errorText = k.origin == 'C'
                              ? "Crédito não pode ser lançado com erros de contabilização."
                              : "Movimentação de débito não pode ser lançado com erros de "
                                "contabilização.";
  auto header = argPacket(args, 0);
  if (!header || header->rows.size() != 1) throw Fault("Pacote do empréstimo deve ter uma linha.");
  auto c = contractOfHeader(tx, *header);
  if (!c) throw Fault(std::string(text::kDocExcluido));
  requireMayWork(tx, op, c->branch);
  auto packet = argPacket(args, 1);
  // Without a movement row there is nothing to change, and the answer is "OK" even for a contract
  // with written-off installments, because that check comes afterwards.
  if (!packet || packet->rows.empty())
    return answer(wire::Node::Array{wire::Node("OK"), wire::Node()});
  if (anyWrittenOff(tx, c->branch, c->entry)) {
    tx.setRollbackOnly();
    return answer(wire::Node::Array{wire::Node("ERRO4"), wire::Node()});
  }
  Movement m = readMovement(tx, k, *packet, c->company);
  // Rebuilds the same "document/series" text that the first save put into the entries. The row
  // must exist, as the contract was found just above in this transaction.
  auto doc = tx.query(
      "SELECT NRDOCUMENTOEMP || '/' || CDSERIEENTR FROM EMPRESTIMO "
      "WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
      {Param(c->branch), Param(c->sequence)});
  Part part = movementPart(k, m, doc[0].text(0));
  // The corrected entries come in argument 3 for credit and debit alike, unlike in geraContas,
  // where they have separate positions. Settling before the stored movement is read means a bad
  // proposal is answered before anything is deleted.
  settle(tx, part, args, 3, c->company, errorKey, errorText,
         k.origin == 'C' ? text::kForaPeriodoCred : text::kForaPeriodoDeb);
  if (part.code != "OK") {
    tx.setRollbackOnly();
    return answer(wire::Node::Array{wire::Node(part.code), part.proposal});
  }
  // The columns are read by position below: number, bank movement, entry number, then the account,
  // date and amount that are compared for changes.
  auto stored = tx.query(std::string("SELECT ") + k.number + ", NRMOVBANC, LANCCONT, CDREDUCONT, " +
                             k.date + ", " + k.value + " FROM " + k.table +
                             " WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
                         {Param(c->branch), Param(c->sequence)});
  if (stored.empty()) {
    std::string number = part.booked ? writeEntries(tx, part, c->company) : "";
    // No numbers were reserved on this path, so the counters' next ones are drawn. The returned
    // row is not used, because the history finds the contract through the header packet.
    insertMovement(tx, k, m, c->company, c->branch, c->sequence, number);
    return answer(wire::Node::Array{wire::Node("OK"), wire::Node()});
  }
  auto s = stored[0];
  // A packet may leave the number out, but one that is sent must be that of this contract's
  // movement. The update below uses the stored number in either case.
  if (!m.number.empty() && m.number != s.text(0))
    throw Fault("Movimento não pertence ao empréstimo.");
  std::string bank = s.text(1), oldEntry = s.text(2);
  // Only these three values are tied to the bank's reconciliation. Type, document and description
  // can change on a reconciled movement because the check below is then skipped.
  bool moved = s.text(3) != m.account || s.date(4) != m.date || s.money(5) != m.cents;
  if (moved) {
    auto mb = tx.query("SELECT IDCONCILIADO FROM MOVBANCO WHERE NRMOVBANC = ?", {Param(bank)});
    // A bank movement that cannot be found is treated as not reconciled.
    if (!mb.empty() && mb[0].text(0) == "S") throw Fault(std::string(text::kConciliado));
  }
  // The entry is booked again under its own number; the one it replaces must still lie in an
  // open period.
  std::string entry;
  if (!oldEntry.empty()) {
    // MIN without matching lines still returns one row holding NULL, hence the null test before
    // the date is read. With lines present, the earliest date decides whether the old entry may be
    // replaced.
    auto old =
        tx.query("SELECT MIN(DTLANCTB) FROM LANCCONTABIL WHERE NRLANCTB = ?", {Param(oldEntry)});
    if (!old.empty() && !old[0].isNull(0) && !periodOpen(tx, c->company, old[0].date(0))) {
      tx.setRollbackOnly();
      return answer(wire::Node::Array{
          wire::Node(std::string(k.origin == 'C' ? text::kForaPeriodoCred : text::kForaPeriodoDeb)),
          wire::Node()});
    }
    // The old lines are removed even if the new type is not booked, so that changing to such a
    // type leaves no entry behind.
    tx.exec("DELETE FROM LANCCONTABIL WHERE NRLANCTB = ?", {Param(oldEntry)});
  }
  // Takes the counter's next number, so the new lines do not collide with the deleted ones. For a
  // type that is not booked, the number stays empty and the movement's reference becomes NULL.
  if (part.booked) entry = writeEntries(tx, part, c->company);
  tx.exec(std::string("UPDATE ") + k.table + " SET CDREDUCONT = ?, " + k.type + " = ?, " +
              k.typeName + " = ?, " + k.description + " = ?, " + k.date + " = ?, " + k.value +
              " = ?, NRDOCMBANC = ?, CDHISTPADR = ?, CDCLASSFINA = ?, IDTIPOCCORR = ?, "
              "LANCCONT = ? WHERE " +
              k.number + " = ?",
          {Param(m.account), Param(m.type), Param(m.typeName), Param(m.description), Param(m.date),
           Param(Money{m.cents}), Param(m.document), Param(m.history), Param(m.classFina),
           Param(m.accountKind), entry.empty() ? Param() : Param(entry), Param(s.text(0))});
  // The bank movement repeats these values and has to be updated together with the row above. Its
  // direction is not touched, since a credit stays a credit and a debit stays a debit.
  tx.exec(
      "UPDATE MOVBANCO SET CDREDUCONT = ?, DTMOVBANC = ?, VRMOVBANC = ?, NRDOCMBANC = ?, "
      "DSHISMBANC = ?, CDHISTPADR = ? WHERE NRMOVBANC = ?",
      {Param(m.account), Param(m.date), Param(Money{m.cents}), Param(m.document),
       Param(m.description), Param(m.history), Param(bank)});
  return answer(wire::Node::Array{wire::Node("OK"), wire::Node()});
}

// Argument 2 has no layout because updateMovement does not read it. The set {3} names the
// corrected entries.
const RegisterMethod updCredito(withPackets(
    method("UpdCredito", Access::Write,
           history::recorded("UpdCredito",
                             {history::fixed("Alteração do crédito"), contractOfHeaderArg, {}, {3}},
                             [](const Args& args, const Operator& op, Transaction& tx) {
                               return updateMovement(kCredit, args, op, tx);
                             }),
           {companyArg(0, "CDEMPRESA")}, headerCompanies),
    {{0, &layout::saveHeader()}, {1, &layout::saveCredit()}, {3, &layout::entries()}}));

// Differs from the credit's registration in the movement layout and the kind passed on; the
// argument positions must stay the same, as both run updateMovement.
const RegisterMethod updDebito(withPackets(
    method("UpdDebito", Access::Write,
           history::recorded(
               "UpdDebito",
               {history::fixed("Alteração do débito de IOF"), contractOfHeaderArg, {}, {3}},
               [](const Args& args, const Operator& op, Transaction& tx) {
                 return updateMovement(kDebit, args, op, tx);
               }),
           {companyArg(0, "CDEMPRESA")}, headerCompanies),
    {{0, &layout::saveHeader()}, {1, &layout::saveDebit()}, {3, &layout::entries()}}));

}  // namespace
}  // namespace server::methods
