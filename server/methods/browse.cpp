// Reading contracts: the filtered list with its credits, debits and accounts, and per account
// its installments and its bill's adjustments.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/auth/auth.hpp"
#include "server/methods/common.hpp"
#include "server/methods/packets.hpp"
#include "wire/frame.hpp"

namespace server::methods {
namespace {

using app::Access;
using app::RegisterMethod;
using storage::DialectSql;

const char* const kContractColumns =
    "TB.NMTPBAIXAPAG, E.CDFILIPROC, E.NRSEQUENCIALEMP, E.CDFILIORIGEM, E.CDFORNECED, "
    "F.NRINSJURFORN, F.NMRAZSOCFORN, E.CDTPCTPAGAR, T.DSDEFACTPAG, T.DSTPCTPAGAR, "
    "E.CDSERIEENTR, E.QTPARCELAEMP, E.DTPRIVENCEMP, E.DTEMPRESTIMO, E.NRDOCUMENTOEMP, "
    "E.QTDIAPRXVENCEMP, E.VRTOTALEMP, E.VRLIQUIDOEMP, O.IDENTRSAIDOP, E.CDTIPOOPER, "
    "E.IDTXJUROSEMP, E.VRTXJUROSEMP, E.VRTOTALAJUSTEMP, E.DSAJUSTEEMP, E.CDAJUCTPAG, "
    "E.DTCONTRATOEMP, E.NRDOCUMENTOEMP || '/' || E.CDSERIEENTR, G.DSTPGARANTIAEMP, "
    "COALESCE(DB.VRMOVIDEBI, 0), E.CDEMPRESA, FI.NMFILIAL, E.CDTPGARANTIAEMP, O.NMTIPOOPER, "
    "E.NMOPERADOR, E.CDOPERACTPG, AJ.DSAJUCTPAG, E.CDTPBAIXAPAG, E.IDTIPOEMP";

const char* const kContractJoins =
    " LEFT JOIN TIPOBAIXAPAG TB ON TB.CDTPBAIXAPAG = E.CDTPBAIXAPAG"
    " LEFT JOIN FORNECEDOR F ON F.CDFORNECED = E.CDFORNECED"
    " LEFT JOIN TIPOCTPAGAR T ON T.CDTPCTPAGAR = E.CDTPCTPAGAR"
    " LEFT JOIN TIPOOPERAC O ON O.CDTIPOOPER = E.CDTIPOOPER"
    " LEFT JOIN TIPOGARANTIAEMP G ON G.CDTPGARANTIAEMP = E.CDTPGARANTIAEMP"
    " LEFT JOIN DEBITOEMP DB ON DB.CDFILIPROC = E.CDFILIPROC"
    " AND DB.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP"
    " LEFT JOIN FILIAL FI ON FI.CDFILIAL = E.CDFILIORIGEM"
    " LEFT JOIN TIPOAJPAGAR AJ ON AJ.CDAJUCTPAG = E.CDAJUCTPAG";

const char* const kCreditColumns =
    "CR.LANCCONT, CR.CDFILIPROC, CR.DSTPCREDBANC, CR.NRMOVBANC, CR.NRMOVICRED, CR.CDREDUCONT, "
    "CC.CDBANCO, CC.CDAGENCIA, CC.CDCONTCORR, CC.DSCONTCORR, CR.CDTPCREDBANC, CR.DSMOVICRED, "
    "CR.LANCCONT, CR.DTMOVICRED, CR.VRMOVICRED, CR.NRDOCMBANC, CR.NRSEQUENCIALEMP, "
    "MB.NRSEQMOVREBA, NULL, MB.CDSEQUEXBA";

const char* const kDebitColumns =
    "DB.CDFILIPROC, DB.NRSEQUENCIALEMP, DB.CDREDUCONT, CC.CDBANCO, CC.CDAGENCIA, "
    "CC.CDCONTCORR, SUBSTR(CC.DSCONTCORR, 1, 20), DB.CDTPDEBIBANC, DB.DSMOVIDEBI, "
    "DB.DTMOVIDEBI, DB.VRMOVIDEBI, DB.NRDOCMBANC, DB.DSTPDEBIBANC, DB.LANCCONT, DB.NRMOVIDEBI, "
    "MB.NRSEQMOVREBA, MB.CDSEQUEXBA, DB.NRMOVBANC, NULL, DB.LANCCONT";

// Accounts are read by document keys bound as one JSON array, [[branch, entry], ...]; the
// values of their contract and document are filled in from what was read already. The bill's
// real-bill flag and the final value are the copies on the account row, so the accounts come from
// their one table (an account without a bill shows its principal plus interest).
const DialectSql kAccountsOfDocuments{
    "SELECT C.CDCLASSFINA, C.VRORIGPAG, C.CDEMPRESA, C.NRLANCTBDOC, C.DTMOVFLUXO, C.IDMOVFLUXO, "
    "C.NRLANCTONF, C.CDFILIAL, C.NRSEQVENPAG, C.DTATUAVENPAG, C.VRATUAPAG, C.DSCONTAPAG, "
    "COALESCE(C.VRFINALBPAG, C.VRATUAPAG + C.VRAJUSTE), C.CDFIMOVFLPAG, C.IDSTATPAG, C.IDBPAGREAL, "
    "C.NRLANBOLPAG, "
    "C.CDFILIBPAG, C.VRAJUSTE, C.NRPARCELAPAG FROM json_each(?) K JOIN CONTAPAGAR C "
    "ON C.CDFILIAL = json_extract(K.value, '$[0]') AND C.NRLANCTONF = json_extract(K.value, "
    "'$[1]')",
    "SELECT C.CDCLASSFINA, C.VRORIGPAG, C.CDEMPRESA, C.NRLANCTBDOC, C.DTMOVFLUXO, C.IDMOVFLUXO, "
    "C.NRLANCTONF, C.CDFILIAL, C.NRSEQVENPAG, C.DTATUAVENPAG, C.VRATUAPAG, C.DSCONTAPAG, "
    "COALESCE(C.VRFINALBPAG, C.VRATUAPAG + C.VRAJUSTE), C.CDFIMOVFLPAG, C.IDSTATPAG, C.IDBPAGREAL, "
    "C.NRLANBOLPAG, "
    "C.CDFILIBPAG, C.VRAJUSTE, C.NRPARCELAPAG FROM json_array_elements(CAST(? AS json)) K "
    "JOIN CONTAPAGAR C ON C.CDFILIAL = K.value->>0 AND C.NRLANCTONF = K.value->>1"};

// The same in the key order the packet's check asks for, since a streamed answer cannot be
// sorted after it was sent: SQLite reads each document's accounts by its primary key in the
// order of the list of keys; PostgreSQL is told (its plan gives no order).
const DialectSql& accountsOfDocumentsInOrder() {
  static const std::string postgresql = [] {
    std::string sql(kAccountsOfDocuments.postgresql);
    const std::string from = "CAST(? AS json)) K ",
                      to = "CAST(? AS json)) WITH ORDINALITY K(value, n) ";
    sql.replace(sql.find(from), from.size(), to);
    return sql + " ORDER BY K.n, C.NRSEQVENPAG COLLATE \"C\", C.NRPARCELAPAG COLLATE \"C\"";
  }();
  static const DialectSql sql{kAccountsOfDocuments.sqlite, postgresql};
  return sql;
}

// What an account row repeats of its document and contract.
struct DocInfo {
  wire::Value sequence, document, value, status, supplierName;
};
using DocKey = std::pair<std::string, std::string>;  // branch, entry
using DocMap = std::map<DocKey, DocInfo>;

// A JSON array of texts, bound as one parameter and unpacked by the database, so a list of
// any length keeps one statement text and every element stays a value.
std::string jsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

// The list text of the multi-selection pick: codes separated by commas, semicolons or blanks,
// each possibly quoted.
std::vector<std::string> parseList(std::string_view text) {
  std::vector<std::string> items;
  std::string cur;
  auto flush = [&] {
    std::string t = trim(cur);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front())
      t = t.substr(1, t.size() - 2);
    t = trim(t);
    if (!t.empty()) items.push_back(t);
    cur.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
      flush();
    else
      cur += c;
  }
  flush();
  return items;
}

// A WHERE clause under construction, its parameters in the order of the text.
struct Where {
  storage::Dialect dialect;
  std::string sql;
  Params params;
  int conditions = 0;

  void add(const std::string& cond, std::initializer_list<Param> ps = {}) {
    ++conditions;
    sql += " AND " + cond;
    params.insert(params.end(), ps.begin(), ps.end());
  }
  void inList(const std::string& column, const std::vector<std::string>& items) {
    if (items.empty()) return;
    DialectSql in{"IN (SELECT value FROM json_each(?))",
                  "IN (SELECT json_array_elements_text(CAST(? AS json)))"};
    add(column + " " + std::string(in.pick(dialect)), {Param(jsonArray(items))});
  }
  void dateRange(const std::string& column, wire::Date from, wire::Date to) {
    if (!from.empty()) add(column + " >= ?", {Param(from)});
    if (!to.empty()) add(column + " <= ?", {Param(to)});
  }
  // 0 to 0 means no limit; a range with only a start is open at the top.
  void moneyRange(const std::string& column, double from, double to) {
    std::int64_t f = toCents(from), t = toCents(to);
    if (f == 0 && t == 0) return;
    if (f != 0) add(column + " >= ?", {Param(Money{f})});
    if (t != 0) add(column + " <= ?", {Param(Money{t})});
  }
};

// The 26 criteria of the filter dialog.
Where filterWhere(const Args& args, storage::Dialect dialect) {
  Where w{dialect, "E.CDEMPRESA = ?", {Param(trim(argText(args, 0)))}};
  w.inList("E.CDFORNECED", parseList(argText(args, 1)));
  std::string docFrom = trim(argText(args, 2)), docTo = trim(argText(args, 3));
  if (!docFrom.empty()) w.add("D.NRDOCUMENTO >= ?", {Param(ajusta(docFrom, 10))});
  if (!docTo.empty()) w.add("D.NRDOCUMENTO <= ?", {Param(ajusta(docTo, 10))});
  w.dateRange("D.DTEMISSAO", argDate(args, 4), argDate(args, 5));
  w.dateRange("D.DTENTRSAID", argDate(args, 6), argDate(args, 7));
  w.inList("E.CDFILIORIGEM", parseList(argText(args, 8)));
  w.inList("E.CDFILIPROC", parseList(argText(args, 9)));
  w.moneyRange("D.VRNOTAFISC", argNumber(args, 10), argNumber(args, 11));
  w.inList("E.CDTPCTPAGAR", parseList(argText(args, 17)));
  w.dateRange("E.DTCONTRATOEMP", argDate(args, 22), argDate(args, 23));
  w.moneyRange("E.VRTOTALEMP", argNumber(args, 24), argNumber(args, 25));

  // Account criteria: the contract is listed when one of its accounts meets them all.
  Where a{dialect, "C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF", {}};
  std::string type = trim(argText(args, 12));
  if (type == "0") a.add("C.IDSTATPAG <> 'V'");
  if (type == "1") a.add("C.IDSTATPAG = 'V'");
  a.dateRange("C.DTATUAVENPAG", argDate(args, 13), argDate(args, 14));
  std::string status = trim(argText(args, 15));
  if (status == "0") a.add("C.IDSTATPAG = 'B'");
  if (status == "1") a.add("C.IDSTATPAG IN ('A', 'E')");
  if (status == "2") a.add("C.IDSTATPAG = 'V'");
  // Due or overdue against the processing date of the contract's branch (today without one).
  std::string situation = trim(argText(args, 16));
  const char* procDate =
      "COALESCE((SELECT P.DTPROCESSA FROM DTPROCFILIAL P WHERE P.CDFILIAL = E.CDFILIPROC), ?)";
  if (situation == "A")
    a.add(std::string("C.IDSTATPAG <> 'B' AND C.DTATUAVENPAG >= ") + procDate, {Param(today())});
  if (situation == "V")
    a.add(std::string("C.IDSTATPAG <> 'B' AND C.DTATUAVENPAG < ") + procDate, {Param(today())});
  a.moneyRange("C.VRORIGPAG", argNumber(args, 18), argNumber(args, 19));
  a.moneyRange("C.VRATUAPAG + C.VRAJUSTE", argNumber(args, 20), argNumber(args, 21));
  if (a.conditions > 0) {
    w.add("EXISTS (SELECT 1 FROM CONTAPAGAR C WHERE " + a.sql + ")");
    w.params.insert(w.params.end(), a.params.begin(), a.params.end());
  }
  return w;
}

std::string keysJson(const std::vector<DocKey>& keys) {
  std::string json = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) json += ',';
    json += jsonArray({keys[i].first, keys[i].second});
  }
  return json + "]";
}

// The accounts of the documents, in key order, with their contracts' values. The rows go from
// the statement straight into the packet, their texts moved over as read: this is the largest
// answer of the screen (100,000 accounts for a big company).
wire::Packet accountsOf(Transaction& tx, const DocMap& docs) {
  std::vector<DocKey> keys;
  keys.reserve(docs.size());
  for (const auto& [k, _] : docs) keys.push_back(k);
  wire::Packet p = emptyPacket(layout::accounts());
  using wire::Type;
  const DocInfo* doc = nullptr;
  std::string docBranch, docEntry;
  wire::RowBlocks blocks;
  tx.each(kAccountsOfDocuments, {Param(keysJson(keys))}, [&](storage::Result& r) {
    const storage::Row row = r[0];
    wire::Value* cells = r.rowCells(0);
    // Texts go over as they are; only dates and amounts need converting.
    auto text = [&](int col) -> wire::Value {
      wire::Value& c = cells[col];
      return c.type() == Type::Text || c.isNull() ? std::move(c) : wire::Value(row.text(col));
    };
    const wire::Value& branchCell = cells[7];
    const wire::Value& entryCell = cells[6];
    const std::string_view branch = branchCell.isNull() ? std::string_view() : branchCell.text();
    const std::string_view entry = entryCell.isNull() ? std::string_view() : entryCell.text();
    // Accounts of one document come together: one look-up per document.
    if (!doc || branch != docBranch || entry != docEntry) {
      docBranch = branch;
      docEntry = entry;
      doc = &docs.at({docBranch, docEntry});
    }
    wire::Row out = blocks.make(p.fields.size());
    std::size_t k = 0;
    auto put = [&](wire::Value v) { out.at(k++) = std::move(v); };
    put(doc->value);
    put(text(0));
    put(row.value(1, Type::Number, true));
    put(doc->status);
    put(text(2));
    put(doc->supplierName);
    put(doc->document);
    put(text(3));
    put(row.value(4, Type::Date));
    put(text(5));
    put(text(6));
    put(text(7));
    put(doc->sequence);
    put(text(8));
    put(row.value(9, Type::Date));
    put(row.value(10, Type::Number, true));
    put(text(11));
    put(row.value(12, Type::Number, true));
    put(text(13));
    put(text(14));
    put(text(15));
    put(text(16));
    put(text(17));
    put(wire::Value());
    put(row.value(18, Type::Number, true));
    put(text(19));
    p.rows.push_back(std::move(out));
  });
  // Key order: branch, entry, due date, installment (cheap to check, and already so as a rule).
  const int f[] = {p.fieldIndex("CDFILIAL"), p.fieldIndex("NRLANCTONF"),
                   p.fieldIndex("NRSEQVENPAG"), p.fieldIndex("NRPARCELAPAG")};
  auto less = [&](const wire::Row& x, const wire::Row& y) {
    for (int i : f) {
      // Views, not strings: the check runs over every row of the answer.
      const std::string_view a = x[i].isNull() ? std::string_view() : x[i].text();
      const std::string_view b = y[i].isNull() ? std::string_view() : y[i].text();
      if (a != b) return a < b;
    }
    return false;
  };
  if (!std::is_sorted(p.rows.begin(), p.rows.end(), less))
    std::stable_sort(p.rows.begin(), p.rows.end(), less);
  return p;
}

// The list's statement: every contract of the criteria with its credit and debit, in the list's
// order (its index), with the document's key, value and status after the contract's columns.
std::string listSql(const Where& w) {
  // A contract has at most one credit and one debit: they come with it in one read.
  auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  std::string creditColumns = replaceAll(replaceAll(kCreditColumns, "CC.", "CCC."), "MB.", "MBC.");
  std::string debitColumns = replaceAll(replaceAll(kDebitColumns, "CC.", "CCD."), "MB.", "MBD.");
  return std::string("SELECT ") + kContractColumns +
         ", E.NRLANCTONF, D.VRNOTAFISC, D.IDSTATUS, CR.NRMOVICRED, " + creditColumns +
         ", DB.NRMOVIDEBI, " + debitColumns +
         " FROM EMPRESTIMO E JOIN DOCUMENTOPAG D ON D.CDFILIAL = E.CDFILIPROC AND "
         "D.NRLANCTONF = E.NRLANCTONF" +
         kContractJoins +
         " LEFT JOIN CREDITOEMP CR ON CR.CDFILIPROC = E.CDFILIPROC"
         " AND CR.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP"
         " LEFT JOIN CONTCORR CCC ON CCC.CDREDUCONT = CR.CDREDUCONT"
         " LEFT JOIN MOVBANCO MBC ON MBC.NRMOVBANC = CR.NRMOVBANC"
         " LEFT JOIN CONTCORR CCD ON CCD.CDREDUCONT = DB.CDREDUCONT"
         " LEFT JOIN MOVBANCO MBD ON MBD.NRMOVBANC = DB.NRMOVBANC"
         " WHERE " +
         w.sql + " ORDER BY E.DTCONTRATOEMP, E.CDFILIPROC, E.NRSEQUENCIALEMP";
}

// Where the list statement's columns are.
struct ListColumns {
  int fields = static_cast<int>(layout::contracts().size());
  int creditAt = fields + 3;
  int debitAt = creditAt + 1 + static_cast<int>(layout::credits().size());
  int documentAt = emptyPacket(layout::contracts()).fieldIndex("DOCUMENTO");
  int supplierAt = emptyPacket(layout::contracts()).fieldIndex("NMRAZSOCFORN");
  std::vector<storage::Column> contracts =
      columnsOf(layout::contracts(), {"QTPARCELAEMP", "QTDIAPRXVENCEMP", "VRTXJUROSEMP"});
  std::vector<storage::Column> credits = columnsOf(layout::credits());
  std::vector<storage::Column> debits = columnsOf(layout::debits());
  std::vector<storage::Column> accounts = columnsOf(layout::accounts());
};
const ListColumns& listColumns() {
  static const ListColumns c;
  return c;
}

// ---- the list in frames ----------------------------------------------------------------------

// The buffers of one list being written: the frames under construction and the bytes not yet
// sent. A list of any size needs one frame of each packet at a time, so this stays small.
struct ListWriter {
  wire::FrameBuilder frames[4];
  std::string out;
  const app::StreamOut* send = nullptr;
  // The most each frame and the unsent bytes held during this list: what it needed.
  std::size_t peak[4] = {}, outPeak = 0;

  static constexpr std::size_t kContractsPerFrame = 1024;
  static constexpr std::size_t kAccountsPerFrame = 4096;
  static constexpr std::size_t kSendAt = std::size_t{256} * 1024;

  void frame(unsigned p) {
    peak[p] = std::max(peak[p], frames[p].bytes());
    frames[p].flush(out, p);
  }
  void push(bool always = false) {
    if (out.empty() || (!always && out.size() < kSendAt)) return;
    outPeak = std::max(outPeak, out.size());
    if (!(*send)(out)) throw app::StreamCancelled();
    out.clear();
  }
  void row(unsigned p, std::size_t perFrame) {
    frames[p].endRow();
    if (frames[p].rows() >= perFrame) {
      frame(p);
      push();
    }
  }
  std::size_t need() const { return peak[0] + peak[1] + peak[2] + peak[3] + outPeak; }
  std::size_t capacity() const {
    std::size_t n = out.capacity();
    for (const auto& f : frames) n += f.capacity();
    return n;
  }
  // Gives back every buffer when they hold more than `bytes`.
  void trim(std::size_t bytes) {
    if (capacity() <= bytes) return;
    for (auto& f : frames) f.trim(0);
    std::string().swap(out);
  }
};

// The writers of the lists being sent and a few idle ones, shared by the workers: a list takes
// one and gives it back, so its buffers are warm for the next list whichever worker runs it,
// and what the process keeps grows with the lists sent at once, not with every worker that ever
// sent one. An idle writer keeps at most 4 times what the largest of the recent lists needed:
// one list of unusually long texts does not leave its peak behind.
class ListWriters {
 public:
  std::unique_ptr<ListWriter> take() {
    std::lock_guard lock(mu_);
    if (idle_.empty()) return std::make_unique<ListWriter>();
    auto w = std::move(idle_.back());
    idle_.pop_back();
    return w;
  }

  void give(std::unique_ptr<ListWriter> w) {
    w->out.clear();
    w->send = nullptr;
    std::lock_guard lock(mu_);
    recent_[next_++ % kRecent] = w->need();
    std::fill(std::begin(w->peak), std::end(w->peak), 0);
    w->outPeak = 0;
    const std::size_t largest = *std::max_element(std::begin(recent_), std::end(recent_));
    for (auto& kept : idle_) kept->trim(4 * largest);
    w->trim(4 * largest);
    if (idle_.size() < kIdle) idle_.push_back(std::move(w));
  }

  std::size_t kept() {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& w : idle_) n += w->capacity();
    return n;
  }

 private:
  static constexpr std::size_t kIdle = 2, kRecent = 8;
  std::mutex mu_;
  std::vector<std::unique_ptr<ListWriter>> idle_;
  std::size_t recent_[kRecent] = {};
  std::size_t next_ = 0;
};

ListWriters& listWriters() {
  static ListWriters pool;
  return pool;
}

// The account columns that repeat their document's values, row after row: written as runs.
std::vector<bool> accountRuns() {
  std::vector<bool> runs(layout::accounts().size(), false);
  for (int c : {0, 3, 4, 5, 6, 10, 11, 12}) runs[static_cast<std::size_t>(c)] = true;
  return runs;
}

std::string keyText(const storage::CellView& v) {
  if (v.type == wire::Type::Text) return std::string(v.text);
  if (v.type == wire::Type::Integer) return std::to_string(v.integer);
  return {};
}

// The contracts of one part of the list into their frames, their documents into `docs`.
std::size_t writeContracts(Transaction& tx, const std::string& sql, const Params& params,
                           ListWriter& wr, DocMap& docs) {
  const ListColumns& lc = listColumns();
  std::size_t n = 0;
  tx.eachView(sql, params, [&](const storage::CellView* cells, int count) {
    if (count < lc.debitAt + 1 + static_cast<int>(lc.debits.size()))
      throw std::runtime_error("the list's statement has too few columns");
    for (std::size_t c = 0; c < lc.contracts.size(); ++c)
      storage::putCell(wr.frames[0], c, cells[c], lc.contracts[c]);
    wr.row(0, ListWriter::kContractsPerFrame);
    if (cells[lc.creditAt].type != wire::Type::Null) {
      for (std::size_t c = 0; c < lc.credits.size(); ++c)
        storage::putCell(wr.frames[1], c, cells[lc.creditAt + 1 + c], lc.credits[c]);
      wr.row(1, ListWriter::kContractsPerFrame);
    }
    if (cells[lc.debitAt].type != wire::Type::Null) {
      for (std::size_t c = 0; c < lc.debits.size(); ++c)
        storage::putCell(wr.frames[2], c, cells[lc.debitAt + 1 + c], lc.debits[c]);
      wr.row(2, ListWriter::kContractsPerFrame);
    }
    const storage::Column textCol{"", wire::Type::Text, 0, false};
    DocInfo d{storage::valueOf(cells[2], lc.contracts[2]),
              storage::valueOf(cells[lc.documentAt], lc.contracts[lc.documentAt]),
              storage::valueOf(cells[lc.fields + 1], {"VRNOTAFISC", wire::Type::Number, 0, true}),
              storage::valueOf(cells[lc.fields + 2], textCol),
              storage::valueOf(cells[lc.supplierAt], lc.contracts[lc.supplierAt])};
    docs[{keyText(cells[1]), keyText(cells[lc.fields])}] = std::move(d);
    ++n;
  });
  return n;
}

// The accounts of the documents into their frames, in the statement's order (each document's
// accounts together, in their key order).
void writeAccounts(Transaction& tx, const DocMap& docs, ListWriter& wr) {
  if (docs.empty()) return;
  std::vector<DocKey> keys;
  keys.reserve(docs.size());
  for (const auto& [k, _] : docs) keys.push_back(k);
  const auto& spec = listColumns().accounts;
  wire::FrameBuilder& b = wr.frames[3];
  const DocInfo* doc = nullptr;
  std::string docBranch, docEntry;
  tx.eachView(accountsOfDocumentsInOrder(), {Param(keysJson(keys))},
              [&](const storage::CellView* cells, int count) {
                if (count < 20)
                  throw std::runtime_error("the accounts' statement has too few columns");
                const std::string_view branch = cells[7].text, entry = cells[6].text;
                if (!doc || branch != docBranch || entry != docEntry) {
                  docBranch = keyText(cells[7]);
                  docEntry = keyText(cells[6]);
                  doc = &docs.at({docBranch, docEntry});
                }
                auto put = [&](std::size_t k, int col) {
                  storage::putCell(b, k, cells[col], spec[k]);
                };
                b.value(0, doc->value);
                put(1, 0);
                put(2, 1);
                b.value(3, doc->status);
                put(4, 2);
                b.value(5, doc->supplierName);
                b.value(6, doc->document);
                put(7, 3);
                put(8, 4);
                put(9, 5);
                put(10, 6);
                put(11, 7);
                b.value(12, doc->sequence);
                put(13, 8);
                put(14, 9);
                put(15, 10);
                put(16, 11);
                put(17, 12);
                put(18, 13);
                put(19, 14);
                put(20, 15);
                put(21, 16);
                put(22, 17);
                b.null(23);
                put(24, 18);
                put(25, 19);
                wr.row(3, ListWriter::kAccountsPerFrame);
              });
}

// The list as frames: first the first contracts in the list's order (a limited statement on
// its index) with their credits, debits and accounts, sent at once and marked as the first
// page; then the rest of the list and its accounts. Both parts read one snapshot.
constexpr std::int64_t kFirstPage = 200;

void streamList(const Args& args, const Operator&, Transaction& tx, const app::StreamOut& out) {
  Where w = filterWhere(args, tx.dialect());
  const std::string sql = listSql(w);
  struct Lent {
    std::unique_ptr<ListWriter> w = listWriters().take();
    ~Lent() { listWriters().give(std::move(w)); }
  } lent;
  ListWriter& wr = *lent.w;
  wr.send = &out;
  wr.out.clear();
  wr.frames[0].start(layout::contracts());
  wr.frames[1].start(layout::credits());
  wr.frames[2].start(layout::debits());
  static const std::vector<bool> runs = accountRuns();
  wr.frames[3].start(layout::accounts(), runs);
  wire::appendFramesHead(
      wr.out, {layout::contracts(), layout::credits(), layout::debits(), layout::accounts()});
  Params first = w.params;
  first.emplace_back(kFirstPage);
  DocMap firstDocs;
  const std::size_t listed = writeContracts(tx, sql + " LIMIT ?", first, wr, firstDocs);
  for (unsigned p = 0; p < 3; ++p) wr.frame(p);
  writeAccounts(tx, firstDocs, wr);
  wr.frame(3);
  wire::appendFramesPage(wr.out);
  // A list that fits in its first page goes out with its end in one piece: the client has it
  // all at once.
  if (listed == static_cast<std::size_t>(kFirstPage)) wr.push(true);
  if (listed == static_cast<std::size_t>(kFirstPage)) {
    Params rest = w.params;
    rest.emplace_back(std::numeric_limits<std::int64_t>::max());
    rest.emplace_back(kFirstPage);
    DocMap docs;
    writeContracts(tx, sql + " LIMIT ? OFFSET ?", rest, wr, docs);
    for (unsigned p = 0; p < 3; ++p) wr.frame(p);
    // A document already sent with the first page is not sent again.
    for (const auto& [k, _] : firstDocs) docs.erase(k);
    writeAccounts(tx, docs, wr);
    wr.frame(3);
  }
  wire::appendFramesEnd(wr.out, wire::Reply{});
  wr.push(true);
}

}  // namespace

std::size_t keptListBuffers() {
  return listWriters().kept();
}

namespace {

const RegisterMethod getFiltroEmprestimo = [] {
  app::Method m = method(
      "GetFiltroEmprestimo", Access::Read,
      [](const Args& args, const Operator&, Transaction& tx) {
        Where w = filterWhere(args, tx.dialect());
        const std::string sql = listSql(w);
        const ListColumns& lc = listColumns();
        const int nFields = lc.fields, creditAt = lc.creditAt, debitAt = lc.debitAt;
        const auto& contractSpecs = lc.contracts;
        const auto& creditSpecs = lc.credits;
        const auto& debitSpecs = lc.debits;
        wire::Packet list = emptyPacket(layout::contracts());
        wire::Packet credits = emptyPacket(layout::credits()),
                     debits = emptyPacket(layout::debits());
        const int documentAt = lc.documentAt, supplierAt = lc.supplierAt;
        DocMap docs;
        wire::RowBlocks blocks;
        // Each row goes straight into its packets; the contract's own columns are moved out last,
        // after what the document map and the movements read from the row.
        tx.each(sql, w.params, [&](storage::Result& r) {
          const storage::Row row = r[0];
          DocKey key{row.text(1), row.text(nFields)};
          wire::Value value = row.value(nFields + 1, wire::Type::Number, true);
          wire::Value status = row.value(nFields + 2, wire::Type::Text);
          if (!row.isNull(creditAt))
            credits.rows.push_back(storage::toPacketRow(r, 0, creditSpecs, creditAt + 1, blocks));
          if (!row.isNull(debitAt))
            debits.rows.push_back(storage::toPacketRow(r, 0, debitSpecs, debitAt + 1, blocks));
          list.rows.push_back(storage::toPacketRow(r, 0, contractSpecs, 0, blocks));
          const wire::Row& c = list.rows.back();
          docs[std::move(key)] =
              DocInfo{c[2], c[documentAt], std::move(value), std::move(status), c[supplierAt]};
        });
        return answer(wire::arrayOf(std::move(list), std::move(credits), std::move(debits),
                                    accountsOf(tx, docs)));
      },
      {companyArg(0)});
  m.stream = streamList;
  return RegisterMethod(std::move(m));
}();

// The installments of one due date, with the number of its last installment on every row.
wire::Packet installmentsOf(Transaction& tx, std::string_view branch, std::string_view entry,
                            std::string_view account) {
  auto r = tx.query(
      "SELECT C.CDFILIAL, C.NRLANCTONF, C.NRSEQVENPAG, C.NRPARCELAPAG, C.DTATUAVENPAG, "
      "C.VRORIGPAG, C.CDMOTIPARC, M.DSMOTIPARC, COALESCE(B.VRFINALBPAG, C.VRATUAPAG + C.VRAJUSTE), "
      "C.VRAJUSTE, C.DSCONTAPAG, C.DTORIGVENPAG, C.VRATUAPAG, C.CDTPCTPAGAR, C.CDFILIBPAG, "
      "C.NRLANBOLPAG, C.IDSTATPAG, C.CDCLASSFINA, C.CDEMPRESA, C.DTMOVFLUXO, C.IDMOVFLUXO, "
      "C.CDFIMOVFLPAG, D.CDFORNECED, C.CDMOTIPROR, D.CDFILIORIGEM, C.NRLANCANTECIPA, "
      "B.IDBPAGREAL, D.DTENTRSAID, NULL, B.IDSITUCNABP "
      "FROM CONTAPAGAR C JOIN DOCUMENTOPAG D ON D.CDFILIAL = C.CDFILIAL "
      "AND D.NRLANCTONF = C.NRLANCTONF "
      "LEFT JOIN MOTIVOPARC M ON M.CDMOTIPARC = C.CDMOTIPARC "
      "LEFT JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG AND B.NRLANBOLPAG = C.NRLANBOLPAG "
      "WHERE C.CDFILIAL = ? AND C.NRLANCTONF = ? AND C.NRSEQVENPAG = ? "
      "ORDER BY C.NRPARCELAPAG",
      {Param(branch), Param(entry), Param(account)});
  auto p = packetOf(r, layout::installments());
  int last = 0;
  int numberField = p.fieldIndex("NRPARCELAPAG"), lastField = p.fieldIndex("NRULTPARC");
  for (const auto& row : p.rows)
    if (auto n = codeNumber(valueText(row[numberField]))) last = std::max(last, *n);
  for (auto& row : p.rows) row[lastField] = wire::Value(zeroFill(last, 2));
  return p;
}

const RegisterMethod getParcelas(method(
    "GetParcelas", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      return answer(installmentsOf(tx, trim(argText(args, 0)), trim(argText(args, 1)),
                                   trim(argText(args, 2))));
    },
    {}, documentOf(0, 1)));

// Accounts of every contract in the list the screen holds, plus the installments of one
// account. Contracts of companies the operator does not reach are left out, whatever the list
// says of them.
const RegisterMethod getContasParcelas(withPackets(
    method(
        "GetContasParcelas", Access::Read,
        [](const Args& args, const Operator& op, Transaction& tx) {
          auto list = argPacket(args, 0);
          std::vector<DocKey> contractKeys;
          std::set<DocKey> seen;
          if (list) {
            for (std::size_t i = 0; i < list->rows.size(); ++i) {
              RowReader r(*list, i);
              DocKey k{r.code("CDFILIPROC"), r.code("NRSEQUENCIALEMP")};
              if (seen.insert(k).second) contractKeys.push_back(k);
            }
          }
          DialectSql from{
              " FROM json_each(?) K JOIN EMPRESTIMO E ON E.CDFILIPROC = json_extract(K.value, "
              "'$[0]')"
              " AND E.NRSEQUENCIALEMP = json_extract(K.value, '$[1]')",
              " FROM json_array_elements(CAST(? AS json)) K JOIN EMPRESTIMO E"
              " ON E.CDFILIPROC = K.value->>0 AND E.NRSEQUENCIALEMP = K.value->>1"};
          auto r = tx.query(
              std::string("SELECT E.CDFILIPROC, E.NRLANCTONF, E.NRSEQUENCIALEMP, "
                          "E.NRDOCUMENTOEMP || '/' || E.CDSERIEENTR, D.VRNOTAFISC, D.IDSTATUS, "
                          "F.NMRAZSOCFORN, E.CDEMPRESA") +
                  std::string(from.pick(tx.dialect())) +
                  " JOIN DOCUMENTOPAG D ON D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = "
                  "E.NRLANCTONF"
                  " LEFT JOIN FORNECEDOR F ON F.CDFORNECED = D.CDFORNECED",
              {Param(keysJson(contractKeys))});
          DocMap docs;
          std::map<std::string, bool> reached;
          for (auto row : r) {
            std::string company = row.text(7);
            auto it = reached.find(company);
            if (it == reached.end())
              it = reached.emplace(company, auth::reachesCompany(tx, op.code, company)).first;
            if (!it->second) continue;
            using wire::Type;
            docs[{row.text(0), row.text(1)}] =
                DocInfo{row.value(2, Type::Text), row.value(3, Type::Text),
                        row.value(4, Type::Number, true), row.value(5, Type::Text),
                        row.value(6, Type::Text)};
          }
          return answer(
              wire::arrayOf(accountsOf(tx, docs),
                            installmentsOf(tx, trim(argText(args, 1)), trim(argText(args, 2)),
                                           trim(argText(args, 3)))));
        },
        {}, documentOf(1, 2)),
    {{0, &layout::contracts()}}));

const RegisterMethod getAjustes(method(
    "GetAjustes", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      auto r = tx.query(
          "SELECT A.CDFILIAL, A.NRLANBOLPAG, A.CDAJUCTPAG, T.DSAJUCTPAG, A.VRAJBOLPAG, "
          "T.IDAJUCTPAG, A.IDORIGAJBPAG FROM AJUSTEBOLPAG A "
          "LEFT JOIN TIPOAJPAGAR T ON T.CDAJUCTPAG = A.CDAJUCTPAG "
          "WHERE A.CDFILIAL = ? AND A.NRLANBOLPAG = ? ORDER BY A.NRSEQAJUSTE",
          {Param(trim(argText(args, 0))), Param(trim(argText(args, 1)))});
      return answer(packetOf(r, layout::adjustments()));
    },
    {}, billOf(0, 1)));

// The lines of one accounting entry of a company, for the accounting library's view.
const RegisterMethod getLancCont(method(
    "GetLancCont", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      auto r = tx.query(
          "SELECT NRLANCTB, NRSEQITEM, CDEMPRESA, DTLANCTB, IDORIGEM, CDCONTADEB, CDCONTACRED, "
          "VRLANCTB, DSHISTORICO FROM LANCCONTABIL WHERE CDEMPRESA = ? AND NRLANCTB = ? "
          "ORDER BY NRSEQITEM",
          {Param(trim(argText(args, 0))), Param(trim(argText(args, 1)))});
      return answer(packetOf(r, layout::entries()));
    },
    {companyArg(0)}));

}  // namespace
}  // namespace server::methods
