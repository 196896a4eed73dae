/*
 * Records what a write changed in a loan contract and answers queries on those records. A write
 * handler wrapped by recorded() runs between two snapshots of the contract's stored rows; their
 * values, already turned into display text, are compared field by field, and the differences go
 * into HISTEMPRESTIMO and HISTEMPRESTIMOITEM through the same transaction. A handler that creates
 * a contract calls created() while it runs, handing over its key and inserted rows through a
 * thread-local pointer, so the second snapshot needs no queries. The two registered read methods
 * return the records and their items as a pair of packets.
 */
#include "server/methods/history.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

namespace server::methods::history {
namespace {

using app::Access;
using app::RegisterMethod;

// --- how values read in the record ----------------------------------------------------------

std::string moneyText(std::int64_t cents) {
  const bool negative = cents < 0;
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing; the last 1 is added
  // back in unsigned arithmetic.
  std::uint64_t v =
      negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
  std::string whole = std::to_string(v / 100);
  // Points go in from right to left, so an insertion doesn't shift the positions still to come.
  // For -123456789 cents, whole is "1234567": i = 4 gives "1234.567", i = 1 gives "1.234.567", and
  // the result is "-1.234.567,89". Three digits or fewer get no point.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
    whole.insert(static_cast<std::size_t>(i), ".");
  char frac[4];
  std::snprintf(frac, sizeof frac, "%02u", static_cast<unsigned>(v % 100));
  return (negative ? "-" : "") + whole + "," + frac;
}

// Five decimals with a decimal comma: 1.5 reads "1,50000". Snapshots compare this text, so a
// change that disappears in the rounding to five places isn't recorded.
std::string rateText(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", rate);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// Selects both the typed getter used on the stored column and the form its value takes in the
// record.
enum class Kind { Text, Money, Date, Integer, Rate };

// One compared column: name goes into the SQL and is stored as NMCAMPO, label is stored as DSCAMPO
// for people to read. The position in its list is also its position in the result row.
struct Column {
  const char* name;
  const char* label;
  Kind kind = Kind::Text;
};

std::string read(const storage::Row& r, int i, Kind kind) {
  // Null and blank text both become "", so going from one to the other doesn't count as a change.
  if (r.isNull(i)) return "";
  switch (kind) {
    case Kind::Money:
      return moneyText(r.money(i));
    case Kind::Date:
      return r.date(i).br();
    case Kind::Integer:
      return std::to_string(r.integer(i));
    case Kind::Rate:
      return rateText(r.number(i));
    case Kind::Text:
      break;
  }
  return trim(r.text(i));
}

// Joins the names in list order. addRows reads values by position, so this order and the list's
// must stay the same.
std::string select(const std::vector<Column>& columns) {
  std::string s;
  for (const Column& c : columns) s += (s.empty() ? "" : ", ") + std::string(c.name);
  return s;
}

// What a record compares: the header, every account, the credit and the debit.
const std::vector<Column>& headerColumns() {
  static const std::vector<Column> c = {
      {"CDFILIORIGEM", "Filial de origem"},
      {"CDFORNECED", "Fornecedor"},
      {"CDTIPOOPER", "Tipo de operação"},
      {"NRDOCUMENTOEMP", "Documento"},
      {"CDSERIEENTR", "Série"},
      {"CDTPCTPAGAR", "Tipo de conta"},
      {"CDTPGARANTIAEMP", "Tipo de garantia"},
      {"QTPARCELAEMP", "Nº parcelas", Kind::Integer},
      {"DTCONTRATOEMP", "Data do contrato", Kind::Date},
      {"DTPRIVENCEMP", "Primeiro vencimento", Kind::Date},
      {"VRTOTALEMP", "Valor do empréstimo", Kind::Money},
      {"VRTXJUROSEMP", "Taxa de juros (% a.m.)", Kind::Rate},
      {"VRTOTALAJUSTEMP", "Juros (total)", Kind::Money},
      {"IDTIPOEMP", "Amortização"},
      {"CDAJUCTPAG", "Tipo de ajuste"},
      {"CDTPBAIXAPAG", "Tipo de baixa"},
      {"DSAJUSTEEMP", "Observação"},
  };
  return c;
}
const std::vector<Column>& accountColumns() {
  static const std::vector<Column> c = {
      {"DTATUAVENPAG", "Vencimento", Kind::Date},
      {"VRATUAPAG", "Valor", Kind::Money},
      {"VRAJUSTE", "Ajuste", Kind::Money},
      {"IDSTATPAG", "Status"},
      {"DSCONTAPAG", "Descrição"},
  };
  return c;
}
const std::vector<Column>& creditColumns() {
  static const std::vector<Column> c = {
      {"CDREDUCONT", "Conta corrente"},     {"CDTPCREDBANC", "Tipo de crédito"},
      {"DSMOVICRED", "Descrição"},          {"DTMOVICRED", "Data", Kind::Date},
      {"VRMOVICRED", "Valor", Kind::Money}, {"NRDOCMBANC", "Documento bancário"},
      {"LANCCONT", "Lançamento contábil"},
  };
  return c;
}
const std::vector<Column>& debitColumns() {
  static const std::vector<Column> c = {
      {"CDREDUCONT", "Conta corrente"},     {"CDTPDEBIBANC", "Tipo de débito"},
      {"DSMOVIDEBI", "Descrição"},          {"DTMOVIDEBI", "Data", Kind::Date},
      {"VRMOVIDEBI", "Valor", Kind::Money}, {"NRDOCMBANC", "Documento bancário"},
      {"LANCCONT", "Lançamento contábil"},
  };
  return c;
}

// One thing of the contract as stored: its fields in order, (column, label, value).
struct Field {
  std::string column, label, value;
};
// The name is only what the record shows; items of two snapshots are matched by their map key, not
// by it.
struct Item {
  std::string name;  // "Contrato", "Conta 00/001", "Crédito", "Débito"
  std::vector<Field> fields;
};
// By a key that keeps the header first, the accounts in their order, then the movements.
using Snapshot = std::map<std::string, Item>;

// Identifies the contract in the record's own row. assemble() fills it by position, so the order
// of these members matters.
struct Identity {
  std::string company, branch, sequence, entry, document, series, supplier;
};

// Adds one item per row. The first keyColumns columns form the map key, and the compared columns
// follow them. An account with the key columns "00" and "001" gets the key "1|00|001", which sorts
// after the header's "0" prefix and before the credit's "2". Two snapshots' items are compared
// field by field only when their keys are equal.
void addRows(Snapshot& s, const storage::Result& r, const std::vector<Column>& columns,
             int keyColumns, const std::string& order,
             const std::function<std::string(const storage::Row&)>& name) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    const storage::Row row = r[i];
    Item item;
    item.name = name(row);
    std::string key = order;
    for (int k = 0; k < keyColumns; ++k) key += "|" + trim(row.text(k));
    for (std::size_t c = 0; c < columns.size(); ++c)
      item.fields.push_back({columns[c].name, columns[c].label,
                             read(row, static_cast<int>(c) + keyColumns, columns[c].kind)});
    // emplace keeps the row already there when a key repeats. With no key columns the key is the
    // prefix alone, so such a group gives one item.
    s.emplace(key, std::move(item));
  }
}

// The snapshot of the rows read (or returned by the inserts) of one contract: the header's
// identity columns and fields, each account's key and fields, the credit's and debit's fields.
using Results = std::vector<std::shared_ptr<const storage::Result>>;

// Each group comes as a list of results because block inserts return their rows in several parts,
// while a query gives just one. The key column counts passed here (5, 2, 0, 0) must match the
// leading columns of the *Returning() lists.
Snapshot assemble(const ContractKey& c, const Results& header, const Results& accounts,
                  const Results& credit, const Results& debit, Identity* id) {
  Snapshot s;
  for (const auto& p : header) {
    const storage::Result& r = *p;
    // Without a header row the identity is left untouched. After a deletion it therefore still
    // holds what the earlier snapshot read.
    if (id && !r.empty()) {
      const storage::Row h = r[0];
      *id = {trim(h.text(0)), c.branch,        c.sequence,     trim(h.text(1)),
             trim(h.text(2)), trim(h.text(3)), trim(h.text(4))};
    }
    addRows(s, r, headerColumns(), 5, "0", [](const storage::Row&) { return "Contrato"; });
  }
  for (const auto& r : accounts)
    addRows(s, *r, accountColumns(), 2, "1", [](const storage::Row& row) {
      return "Conta " + trim(row.text(0)) + "/" + trim(row.text(1));
    });
  for (const auto& r : credit)
    addRows(s, *r, creditColumns(), 0, "2", [](const storage::Row&) { return "Crédito"; });
  for (const auto& r : debit)
    addRows(s, *r, debitColumns(), 0, "3", [](const storage::Row&) { return "Débito"; });
  return s;
}

// Reads the contract's current rows with four queries. Accounts are found by the document's entry
// number, the other three tables by the contract's sequence. The column lists are the same ones
// offered for RETURNING clauses, so assemble() handles both sources alike.
Snapshot snapshot(Transaction& tx, const ContractKey& c, Identity* id) {
  static const storage::Statement kHeader(
      "SELECT " + headerReturning() +
      " FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?");
  static const storage::Statement kAccounts(
      "SELECT " + accountReturning() + " FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?");
  static const storage::Statement kCredit(
      "SELECT " + creditReturning() +
      " FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?");
  static const storage::Statement kDebit(
      "SELECT " + debitReturning() +
      " FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?");
  using B = Param;
  auto read = [&](const storage::Statement& st, const Params& params) {
    return std::make_shared<const storage::Result>(tx.query(st, params));
  };
  Results header, accounts, credit, debit;
  header.push_back(read(kHeader, {B::borrowed(c.branch), B::borrowed(c.sequence)}));
  accounts.push_back(read(kAccounts, {B::borrowed(c.branch), B::borrowed(c.entry)}));
  credit.push_back(read(kCredit, {B::borrowed(c.branch), B::borrowed(c.sequence)}));
  debit.push_back(read(kDebit, {B::borrowed(c.branch), B::borrowed(c.sequence)}));
  return assemble(c, header, accounts, credit, debit, id);
}

// The new contract a recorded handler running on this thread told of.
thread_local std::optional<Created>* pendingCreated = nullptr;

// One line of the record: a field of an item with its text before and after. A side that doesn't
// exist is left empty.
struct Change {
  std::string item, action, column, label, before, after;
};

// Merges the two ordered maps in one pass. With keys "0", "1|00|001" before and "0", "1|00|001",
// "1|00|002" after, the first two are compared field by field and the third is listed as
// "Incluído". The output follows key order: header, accounts, credit, debit.
std::vector<Change> differences(const Snapshot& before, const Snapshot& after) {
  std::vector<Change> out;
  auto b = before.begin();
  auto a = after.begin();
  // Both maps are ordered by the same keys: walk them side by side.
  while (b != before.end() || a != after.end()) {
    // The end checks come first so that an iterator at its end is never dereferenced. The smaller
    // key is the one the other snapshot lacks.
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      for (const Field& f : b->second.fields)
        if (!f.value.empty())
          out.push_back({b->second.name, "Excluído", f.column, f.label, f.value, ""});
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      for (const Field& f : a->second.fields)
        if (!f.value.empty())
          out.push_back({a->second.name, "Incluído", f.column, f.label, "", f.value});
      ++a;
    } else {
      // Fields pair by index, which holds because items with equal keys share a prefix and so were
      // built from the same column list.
      for (std::size_t i = 0; i < a->second.fields.size(); ++i) {
        const Field& f = a->second.fields[i];
        const std::string& was = b->second.fields[i].value;
        if (was != f.value)
          out.push_back({a->second.name, "Alterado", f.column, f.label, was, f.value});
      }
      ++a;
      ++b;
    }
  }
  return out;
}

// UTC in a fixed layout of 20 characters, the width recordFields() declares for DTHISTORICO.
std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Writes one record and its items. The record goes first because the database assigns NRHISTORICO,
// and each item row carries that number.
void store(Transaction& tx, const Operator& op, const std::string& method,
           const std::string& description, const Identity& id, std::vector<Change>&& changes) {
  auto r = tx.query(
      "INSERT INTO HISTEMPRESTIMO (CDEMPRESA, CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF, "
      "NRDOCUMENTOEMP, CDSERIEENTR, CDFORNECED, DTHISTORICO, CDOPERADOR, NMOPERADOR, NMMETODO, "
      "DSHISTORICO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING NRHISTORICO",
      {Param(id.company), Param(id.branch), Param(id.sequence), Param(id.entry), Param(id.document),
       Param(id.series), Param(id.supplier), Param(utcNow()), Param(op.code), Param(op.name),
       Param(method), Param(description)});
  const std::int64_t number = r.at(0).integer(0);
  static const RowsInsert kItems(
      "HISTEMPRESTIMOITEM",
      {"NRHISTORICO", "NRITEM", "DSITEM", "DSACAO", "NMCAMPO", "DSCAMPO", "DSANTES", "DSDEPOIS"});
  // The changes' texts are read where they lie: `changes` outlives the inserts.
  using B = Param;
  Params rows;
  rows.reserve(changes.size() * kItems.width());
  // Items are numbered from 1 within their record, in the order differences() found them; the read
  // query sorts by this number.
  std::int64_t n = 0;
  for (const Change& c : changes)
    kItems.add(rows, number, ++n, B::borrowed(c.item), B::borrowed(c.action), B::borrowed(c.column),
               B::borrowed(c.label), B::borrowed(c.before), B::borrowed(c.after));
  kItems.run(tx, std::move(rows));
}

// A packet counts as given only when it has rows; other arguments count when they aren't null. An
// absent argument reads as null, so an index past the end gives false.
bool given(const Args& args, std::size_t i) {
  const wire::Node& n = arg(args, i);
  if (n.isPacket()) return !n.packet().rows.empty();
  return !n.isNull();
}

// --- reading the history ---------------------------------------------------------------------

const std::vector<wire::FieldDef>& recordFields() {
  static const std::vector<wire::FieldDef> f = {
      {"NRHISTORICO", wire::Type::Integer, 0},  {"DTHISTORICO", wire::Type::Text, 20},
      {"CDOPERADOR", wire::Type::Text, 12},     {"NMOPERADOR", wire::Type::Text, 40},
      {"CDFILIPROC", wire::Type::Text, 4},      {"NRSEQUENCIALEMP", wire::Type::Text, 10},
      {"NRDOCUMENTOEMP", wire::Type::Text, 20}, {"CDSERIEENTR", wire::Type::Text, 5},
      {"CDFORNECED", wire::Type::Text, 21},     {"NMMETODO", wire::Type::Text, 40},
      {"DSHISTORICO", wire::Type::Text, 100},
  };
  return f;
}
const std::vector<wire::FieldDef>& itemFields() {
  static const std::vector<wire::FieldDef> f = {
      {"NRHISTORICO", wire::Type::Integer, 0}, {"NRITEM", wire::Type::Integer, 0},
      {"DSITEM", wire::Type::Text, 40},        {"DSACAO", wire::Type::Text, 10},
      {"NMCAMPO", wire::Type::Text, 30},       {"DSCAMPO", wire::Type::Text, 40},
      {"DSANTES", wire::Type::Text, 250},      {"DSDEPOIS", wire::Type::Text, 250},
  };
  return f;
}

// Copies a result into a packet by position. Nulls stay null, Integer fields are read as integers,
// and any other type is read as text, so a new field of another type needs its own branch here.
wire::Packet packetOf(const storage::Result& r, const std::vector<wire::FieldDef>& fields) {
  wire::Packet p;
  p.fields = fields;
  p.rows.reserve(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const storage::Row row = r[i];
    wire::Row out;
    out.reserve(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const int col = static_cast<int>(c);
      if (row.isNull(col))
        out.push_back(wire::Value());
      else if (fields[c].type == wire::Type::Integer)
        out.push_back(wire::Value(row.integer(col)));
      else
        out.push_back(wire::Value(row.text(col)));
    }
    p.rows.push_back(std::move(out));
  }
  return p;
}

// The records that `where` picks among the company's (newest first), and their changes.
wire::Reply historyWhere(Transaction& tx, const std::string& where, const Params& params) {
  // The condition is pasted into the SQL, so it must refer to columns through the alias H and
  // carry values only as parameters.
  auto records = tx.query(
      "SELECT H.NRHISTORICO, H.DTHISTORICO, H.CDOPERADOR, H.NMOPERADOR, H.CDFILIPROC, "
      "H.NRSEQUENCIALEMP, H.NRDOCUMENTOEMP, H.CDSERIEENTR, H.CDFORNECED, H.NMMETODO, "
      "H.DSHISTORICO FROM HISTEMPRESTIMO H WHERE " +
          where + " ORDER BY H.NRHISTORICO DESC",
      params);
  // The same condition and parameters run again through the join, so the items belong to the
  // records picked above. They come grouped by record in the same newest-first order, and
  // NRHISTORICO links the two packets.
  auto items = tx.query(
      "SELECT I.NRHISTORICO, I.NRITEM, I.DSITEM, I.DSACAO, I.NMCAMPO, I.DSCAMPO, I.DSANTES, "
      "I.DSDEPOIS FROM HISTEMPRESTIMOITEM I JOIN HISTEMPRESTIMO H "
      "ON H.NRHISTORICO = I.NRHISTORICO WHERE " +
          where + " ORDER BY I.NRHISTORICO DESC, I.NRITEM",
      params);
  return answer(wire::arrayOf(packetOf(records, recordFields()), packetOf(items, itemFields())));
}

// A contract's history: company, processing branch and sequence.
const RegisterMethod getHistorico(method(
    "GetHistorico", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      // Company and branch are padded to their stored widths, so "1" finds company "01" and branch
      // "0001". The sequence is only trimmed and must otherwise match as stored.
      return historyWhere(tx, "H.CDEMPRESA = ? AND H.CDFILIPROC = ? AND H.NRSEQUENCIALEMP = ?",
                          {Param(ajusta(argText(args, 0), 2)), Param(ajusta(argText(args, 1), 4)),
                           Param(trim(argText(args, 2)))});
    },
    {companyArg(0)}));

// The history of every contract of the company with that document number (leading zeros do not
// count), also of contracts deleted since: company and document number.
const RegisterMethod getHistoricoDocumento(method(
    "GetHistoricoDocumento", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      const std::string document = trim(argText(args, 1));
      // A blank number is refused before any query. Otherwise zeros are stripped on both sides, so
      // "123" also finds "000123".
      if (document.empty()) throw Fault("Documento deve ser informado.");
      return historyWhere(tx, "H.CDEMPRESA = ? AND LTRIM(H.NRDOCUMENTOEMP, '0') = LTRIM(?, '0')",
                          {Param(ajusta(argText(args, 0), 2)), Param(document)});
    },
    {companyArg(0)}));

}  // namespace

// assemble() reads the first five columns by position for the identity, and addRows() takes the
// same five as the key. Changing their number or order means changing both. Some of them appear
// again among the compared columns.
std::string headerReturning() {
  return "CDEMPRESA, NRLANCTONF, NRDOCUMENTOEMP, CDSERIEENTR, CDFORNECED, " +
         select(headerColumns());
}
// The two leading columns identify the account: they form its key and the "Conta 00/001" name.
std::string accountReturning() {
  return "NRSEQVENPAG, NRPARCELAPAG, " + select(accountColumns());
}
std::string creditReturning() {
  return select(creditColumns());
}
std::string debitReturning() {
  return select(debitColumns());
}

// Does nothing when no recorded handler is running on this thread. A second call within the same
// handler replaces the first.
void created(Created c) {
  if (pendingCreated) *pendingCreated = std::move(c);
}

// Accepts two shapes: an array whose first two elements are branch and entry number, or a packet
// whose first row holds CDFILIAL and NRLANCTONF. Any other shape, or an empty packet, locates
// nothing.
Locate byDocumentArg(std::size_t i) {
  return [i](const Args& args, Transaction& tx) -> std::optional<ContractKey> {
    const wire::Node& n = arg(args, i);
    if (n.isArray() && n.array().size() >= 2 && n.array()[0].isValue() && n.array()[1].isValue())
      return findContractByDocument(tx, trim(valueText(n.array()[0].value())),
                                    trim(valueText(n.array()[1].value())));
    if (n.isPacket() && !n.packet().rows.empty()) {
      RowReader r(n.packet(), 0);
      return findContractByDocument(tx, r.code("CDFILIAL"), r.code("NRLANCTONF"));
    }
    return std::nullopt;
  };
}

// For methods that pass the processing branch and the sequence as separate arguments. They are
// trimmed but not zero-filled, so they must arrive at their stored width.
Locate byContractArgs(std::size_t branchArg, std::size_t sequenceArg) {
  return [branchArg, sequenceArg](const Args& args, Transaction& tx) {
    return findContract(tx, trim(argText(args, branchArg)), trim(argText(args, sequenceArg)));
  };
}

// A description that doesn't depend on the arguments; the text is moved into the returned
// function, which owns it.
Describe fixed(std::string description) {
  return [d = std::move(description)](const Args&) { return d; };
}

// Wraps a handler so that its effect on the contract is recorded in its own transaction: the
// record is kept or rolled back together with the write. An exception from the handler passes
// through, and nothing is recorded.
app::Handler recorded(std::string method, Write write, app::Handler handler) {
  return [method = std::move(method), write = std::move(write), handler = std::move(handler)](
             const Args& args, const Operator& op, Transaction& tx) {
    // The contract must be located and read before the handler runs, because afterwards its rows
    // may be changed or gone.
    std::optional<ContractKey> before = write.before ? write.before(args, tx) : std::nullopt;
    Identity id;
    // With no earlier contract the snapshot is empty, so the later one is recorded entirely as
    // "Incluído".
    const Snapshot was = before ? snapshot(tx, *before, &id) : Snapshot{};
    std::optional<Created> made;
    // Points the thread's slot at this call's local variable and restores the previous one on
    // every way out, exceptions included. Otherwise created() could later write through a dangling
    // pointer. Keeping the outer value also lets recorded handlers nest.
    struct Scope {
      std::optional<Created>* outer;
      explicit Scope(std::optional<Created>* mine) : outer(pendingCreated) {
        pendingCreated = mine;
      }
      ~Scope() { pendingCreated = outer; }
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;
    } scope(&made);
    wire::Reply reply = handler(args, op, tx);
    // A refusal answered as a code rolls the write back: nothing happened, nothing to record.
    if (tx.rollbackOnly() || reply.fault) return reply;
    // A contract announced through created() comes first, then the one write.after locates, then
    // the earlier key. In the last case a deleted contract is read again, yields no rows, and is
    // recorded as "Excluído".
    std::optional<ContractKey> after =
        made ? made->key : (write.after ? write.after(args, tx) : before);
    if (!after) return reply;
    if (made) tx.flush();  // the save's inserts, and the rows they returned
    const Snapshot now =
        made ? assemble(made->key, made->header, made->accounts, made->credit, made->debit, &id)
             : snapshot(tx, *after, &id);
    std::vector<Change> changes = differences(was, now);
    // A write that left the compared columns as they were leaves no record.
    if (changes.empty()) return reply;
    std::string description = write.describe ? write.describe(args) : method;
    // The suffix is added once, however many of the correction arguments were given.
    for (std::size_t i : write.corrections)
      if (given(args, i)) {
        description += " (contabilização corrigida)";
        break;
      }
    // When neither snapshot found a header row, the key supplies what it can; document, series and
    // supplier then stay blank.
    if (id.company.empty()) id.company = after->company;
    if (id.branch.empty()) id.branch = after->branch;
    if (id.sequence.empty()) id.sequence = after->sequence;
    if (id.entry.empty()) id.entry = after->entry;
    store(tx, op, method, description, id, std::move(changes));
    return reply;
  };
}

}  // namespace server::methods::history
