#pragma once
// Storage API shared by every part of the server: a database opened from a URL, transactions
// on pooled connections, statements with bound parameters and typed reading of the rows.
//
// SQL text uses positional `?` placeholders in both dialects; the PostgreSQL back end rewrites
// them to $1, $2, ... (outside quotes and comments). Every value from outside goes in as a
// parameter, never into the text. Statements are prepared once per connection and cached by
// their text (or, for a Statement, by its number), so keep texts constant and vary only the
// parameters.
//
// Money is exact: integer cents in SQLite, NUMERIC(15,2) in PostgreSQL, always handled here as
// cents in an int64 (bind Money{cents}, read Row::money). The client's doubles become cents once,
// at the boundary, with centsFromDouble.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/date.hpp"
#include "wire/frame.hpp"
#include "wire/packet.hpp"
#include "wire/value.hpp"

namespace server::storage {

enum class Dialect { Sqlite, Postgresql };
std::string_view dialectName(Dialect d);  // "sqlite", "postgresql"

// A text per dialect, for the few statements that cannot be written once for both.
struct DialectSql {
  std::string_view sqlite;
  std::string_view postgresql;
  std::string_view pick(Dialect d) const { return d == Dialect::Sqlite ? sqlite : postgresql; }
};

// A statement whose text is fixed for the life of the program (make it a static object): each
// connection finds its prepared form by the statement's number, where a text is copied and
// hashed to be found on every run. Calls that run many statements (a save runs a hundred) go
// through these; texts put together at run time use the text overloads.
class Statement {
 public:
  explicit Statement(std::string_view sql) : Statement(DialectSql{sql, sql}) {}
  explicit Statement(const DialectSql& sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  std::string_view sql(Dialect d) const { return d == Dialect::Sqlite ? sqlite_ : postgresql_; }
  std::uint32_t id() const { return id_; }  // from 1, unique in the process

 private:
  std::string sqlite_, postgresql_;
  std::uint32_t id_;
};

// An amount in cents. Bound as INTEGER in SQLite and as an exact decimal text into NUMERIC in
// PostgreSQL.
struct Money {
  std::int64_t cents = 0;
  friend bool operator==(Money, Money) = default;
};

// Rounds a client amount to cents, half away from zero, absorbing the binary error of values
// such as 1.005 that were meant to be exact at two decimals. Throws std::out_of_range for a
// value that is not finite or does not fit NUMERIC(15,2).
std::int64_t centsFromDouble(double amount);
double doubleFromCents(std::int64_t cents);
// "1234.56", "-0.05": the exact decimal form PostgreSQL reads into NUMERIC.
std::string centsToDecimal(std::int64_t cents);
// Parses "1234.5", "-0.05", "12" exactly (more than two decimals is an error).
std::int64_t centsFromDecimal(std::string_view text);

// A bound parameter. A wire::Value converts as its kind; an empty date binds NULL (the host's
// empty date); booleans bind as 1/0 (store flags as INTEGER/SMALLINT in both dialects, or as the
// host's 'S'/'N' texts).
//
// Texts are not copied on their way into a statement where that can be avoided: a text value
// shares its block with the wire::Value it came from (a decoded call's value), and borrowed()
// refers to a text where it lies. Either way the statement reads the text in place while it
// runs (SQLite binds it without a copy), so the Params must stay alive and unchanged until the
// query, exec or each call has returned, which a Params passed to that call always is.
class Param {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, bool, wire::Date,
                               Money, std::string_view, wire::Value>;
  Param() = default;  // NULL
  Param(std::nullptr_t) {}
  Param(std::int64_t v) : v_(v) {}
  Param(int v) : v_(static_cast<std::int64_t>(v)) {}
  Param(double v) : v_(v) {}
  Param(std::string v) : v_(std::move(v)) {}
  Param(std::string_view v) : v_(std::string(v)) {}
  Param(const char* v) : v_(std::string(v)) {}
  Param(bool v) : v_(v) {}
  Param(wire::Date v);
  Param(Money v) : v_(v) {}
  Param(const wire::Value& v);

  // A text read where it lies: it must outlive the statement's run (the call of query, exec or
  // each that the Params are given to), e.g. a local of the caller or a value of the call's
  // arguments. Never for a temporary or a text that changes before the statement runs.
  static Param borrowed(std::string_view text) {
    Param p;
    p.v_ = text;
    return p;
  }
  // The same parameter owning its text, for keeping it past the statement's run.
  Param owned() const;

  const Storage& storage() const { return v_; }
  bool isNull() const { return v_.index() == 0; }
  // The text of a text parameter (owned, borrowed or shared); nullopt for any other kind.
  std::optional<std::string_view> text() const;

 private:
  Storage v_;
};
using Params = std::vector<Param>;

// A parameter in the text form PostgreSQL reads (libpq's text parameters); none for NULL.
std::optional<std::string> postgresText(const Param& p);

// A storage failure. Busy and Retry are transient: the whole call may be run again.
class Error : public std::runtime_error {
 public:
  enum class Kind {
    Busy,        // SQLite locked past the busy timeout, or no pooled connection in time
    Retry,       // PostgreSQL serialization failure or deadlock: run the transaction again
    Unique,      // a unique or primary key already holds the value
    Constraint,  // another constraint (foreign key, not null, check)
    ReadOnly,    // a write attempted through a read-only transaction
    Connection,  // cannot reach or open the database
    Full,        // no room left to write (the disk, or the database's own limit)
    Other,
  };
  Error(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }
  bool transient() const { return kind_ == Kind::Busy || kind_ == Kind::Retry; }

 private:
  Kind kind_;
};

// Thrown by Transaction::needTurn: run the transaction again holding this turn too.
class TurnNeeded : public Error {
 public:
  TurnNeeded(std::int64_t turn, const std::string& name)
      : Error(Kind::Retry, "the write needs the turn " + name), turn_(turn) {}
  std::int64_t turn() const { return turn_; }

 private:
  std::int64_t turn_;
};
// The number of a named turn: the same on every server.
std::int64_t turnOf(std::string_view name);

// A raw cell as the back end gave it: PostgreSQL gives text, SQLite its storage class (null,
// integer, real as Number, text). The compact wire value keeps a 100,000-row result small.
using Cell = wire::Value;

class Result;

// One row of a Result. Columns by index or by name (case-insensitive: PostgreSQL folds
// unquoted names to lower case). Readers convert: a NULL reads as 0, "", false or the empty
// date; use isNull to tell. A value that cannot be read as asked throws Error(Other).
class Row {
 public:
  Row(const Result& r, std::size_t index) : r_(&r), i_(index) {}

  bool isNull(int col) const;
  std::int64_t integer(int col) const;
  double number(int col) const;
  std::string text(int col) const;
  std::int64_t money(int col) const;  // cents
  wire::Date date(int col) const;     // NULL -> the empty date
  bool boolean(int col) const;        // 1/0, t/f, true/false, S/N
  // A wire value of the given type (money columns: Type::Number from cents). NULL -> null.
  wire::Value value(int col, wire::Type type, bool money = false) const;

  bool isNull(std::string_view col) const { return isNull(index(col)); }
  std::int64_t integer(std::string_view col) const { return integer(index(col)); }
  double number(std::string_view col) const { return number(index(col)); }
  std::string text(std::string_view col) const { return text(index(col)); }
  std::int64_t money(std::string_view col) const { return money(index(col)); }
  wire::Date date(std::string_view col) const { return date(index(col)); }
  bool boolean(std::string_view col) const { return boolean(index(col)); }

  const Cell& cell(int col) const;
  int index(std::string_view col) const;  // throws Error(Other) for an unknown column

 private:
  const Result* r_;
  std::size_t i_;
};

// The whole answer of a statement, read into memory.
class Result {
 public:
  Result() = default;
  Result(std::vector<std::string> columns, std::vector<Cell> cells)
      : columns_(std::move(columns)), cells_(std::move(cells)) {}

  std::size_t size() const { return columns_.empty() ? 0 : cells_.size() / columns_.size(); }
  bool empty() const { return size() == 0; }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const std::string& columnName(int col) const { return columns_.at(col); }
  int columnIndex(std::string_view name) const;  // -1 when absent
  Row operator[](std::size_t row) const { return Row(*this, row); }
  Row at(std::size_t row) const;  // throws std::out_of_range

  class Iterator {
   public:
    Iterator(const Result* r, std::size_t i) : r_(r), i_(i) {}
    Row operator*() const { return Row(*r_, i_); }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    const Result* r_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  const Cell& cell(std::size_t row, int col) const;
  // Moves a cell out (it is null afterwards): for building packets without copying texts.
  Cell take(std::size_t row, int col);
  // The cells of a row, columnCount() of them, without range checks.
  const Cell* rowCells(std::size_t row) const { return cells_.data() + row * columns_.size(); }
  Cell* rowCells(std::size_t row) { return cells_.data() + row * columns_.size(); }

 private:
  std::vector<std::string> columns_;
  std::vector<Cell> cells_;  // row-major
};

// How a column of a result goes into a data packet.
struct Column {
  std::string name;
  wire::Type type = wire::Type::Text;
  int size = 0;        // characters, for text
  bool money = false;  // stored as cents / NUMERIC, travels as a number
};
// Builds a packet from the result's columns by position (the result must have at least as many
// columns as specs); names and types come from the specs.
wire::Packet toPacket(const Result& r, const std::vector<Column>& columns);
// The same, moving the texts out of a result that is not needed afterwards.
wire::Packet toPacket(Result&& r, const std::vector<Column>& columns);
// One packet row from the columns first, first + 1, ... of a result's row, by the specs, its
// texts moved out (for Transaction::each, and for results that carry several packets' columns).
// The row's values come from `blocks`: rows made one by one into a large packet share blocks.
wire::Row toPacketRow(Result& r, std::size_t row, const std::vector<Column>& columns, int first,
                      wire::RowBlocks& blocks);

// A cell as the back end holds it while its row is current, its text not copied: PostgreSQL
// gives texts, SQLite its storage classes (Null, Integer, Number, Text), as in a Cell.
struct CellView {
  wire::Type type = wire::Type::Null;
  std::string_view text;
  std::int64_t integer = 0;
  double number = 0;
};
// Writes a cell into column `c` of a frame as Row::value reads it into a packet (texts as they
// are, amounts in cents, dates from their text), so that a frame lands what the packet held.
void putCell(wire::FrameBuilder& frame, std::size_t c, const CellView& cell, const Column& spec);
// The value a packet row would hold for the cell.
wire::Value valueOf(const CellView& cell, const Column& spec);

namespace detail {
class Connection;
class Pool;
}  // namespace detail

enum class Mode {
  Read,   // a read-only connection (SQLite opened read-only with query_only; PostgreSQL READ
          // ONLY REPEATABLE READ, one snapshot for the whole call)
  Write,  // SQLite BEGIN IMMEDIATE (one writer at a time); PostgreSQL SERIALIZABLE
};

// A transaction on a pooled connection. Rolled back on destruction unless committed. Not for
// use by two threads at once.
class Transaction {
 public:
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Dialect dialect() const;
  Mode mode() const { return mode_; }

  // Runs a statement and returns its rows (also for INSERT ... RETURNING, which both dialects
  // support).
  Result query(std::string_view sql, const Params& params = {});
  Result query(const DialectSql& sql, const Params& params = {}) {
    return query(sql.pick(dialect()), params);
  }
  Result query(const Statement& st, const Params& params = {});
  // Runs a statement and hands its rows to `onRow` one at a time as they are read, keeping
  // none of them: for large answers that go straight into a packet. `onRow` gets a Result of
  // that one row (index 0) and may move its cells out (take, rowCells); they are refilled for
  // the next row. An exception from `onRow` ends the read and fails the transaction.
  using RowHandler = std::function<void(Result& row)>;
  void each(std::string_view sql, const Params& params, const RowHandler& onRow);
  void each(const DialectSql& sql, const Params& params, const RowHandler& onRow) {
    each(sql.pick(dialect()), params, onRow);
  }
  // As each, the cells handed over as views into the back end's row (valid only while the
  // handler runs): for answers written straight into frames, with no value made of a cell. An
  // exception from `onRow` ends the statement there (SQLite resets it; PostgreSQL cancels it).
  using ViewHandler = std::function<void(const CellView* cells, int count)>;
  void eachView(std::string_view sql, const Params& params, const ViewHandler& onRow);
  void eachView(const DialectSql& sql, const Params& params, const ViewHandler& onRow) {
    eachView(sql.pick(dialect()), params, onRow);
  }
  // Runs a statement and returns the number of rows it changed.
  std::int64_t exec(std::string_view sql, const Params& params = {});
  std::int64_t exec(const Statement& st, const Params& params = {});
  std::int64_t exec(const DialectSql& sql, const Params& params = {}) {
    return exec(sql.pick(dialect()), params);
  }
  // Several statements without parameters (schema scripts).
  void script(std::string_view sql);

  // A write whose answer the call does not wait for: sent with the next statement that waits
  // for one, or with the commit (several in one round trip on PostgreSQL; at once on SQLite).
  // Its failure fails the transaction there: that statement, or commit(), throws it.
  void defer(std::string_view sql, const Params& params = {});
  void defer(const Statement& st, const Params& params = {});
  // The same for an INSERT ... RETURNING whose rows are read later: the result holds them once
  // a later statement ran (flush() makes sure).
  std::shared_ptr<const Result> deferQuery(std::string_view sql, const Params& params = {});
  std::shared_ptr<const Result> deferQuery(const Statement& st, const Params& params = {});
  // Sends what was deferred and waits for it.
  void flush();
  // Reads a call makes in any case, sent together (one round trip on PostgreSQL, with what was
  // deferred; nothing is done on SQLite, where a read costs no round trip). A later query() of
  // the same text and parameters in this transaction is answered from here, once.
  void prefetch(std::vector<std::pair<std::string, Params>> reads);

  // Writes that must not run beside one another at all (two saves drawing on one budget: each
  // must see what the other stored) take turns. Under SERIALIZABLE such a pair would only end
  // in a serialization failure of one of them; a turn is instead a lock of the database's taken
  // before the transaction begins, so that its snapshot follows the previous holder's commit,
  // and given back once it ended. Returns when this transaction holds the turn `name`;
  // otherwise throws TurnNeeded, and the caller runs the whole transaction again, beginning it
  // with that turn among its turns (Db::begin). Never throws where writers take turns anyway
  // (SQLite).
  void needTurn(std::string_view name);
  const std::vector<std::int64_t>& turns() const { return turns_; }

  // Marks the work to be undone while the call still answers normally (a result code that
  // says nothing was saved). The dispatcher rolls back instead of committing.
  void setRollbackOnly() { rollbackOnly_ = true; }
  bool rollbackOnly() const { return rollbackOnly_; }

  // Throws Error when a statement of the transaction failed before (the work is rolled back
  // then): a failed statement cannot be caught and stepped over, on either back end.
  void commit();
  void rollback();
  bool active() const { return conn_ != nullptr; }
  bool failed() const { return failed_; }

 private:
  template <class F>
  auto guarded(F f);
  friend class Db;
  Transaction(std::shared_ptr<detail::Pool> pool, std::unique_ptr<detail::Connection> conn,
              Mode mode, std::vector<std::int64_t> turns);
  void release();

  std::shared_ptr<detail::Pool> pool_;
  std::unique_ptr<detail::Connection> conn_;
  Mode mode_;
  std::vector<std::int64_t> turns_;
  struct Prefetched {
    std::string sql, params;  // the text, and the parameters' text forms
    Result result;
  };
  std::vector<Prefetched> prefetched_;
  bool rollbackOnly_ = false;
  bool failed_ = false;
};

struct Options {
  int poolSize = 16;                            // connections per kind (read, write)
  std::chrono::milliseconds busyTimeout{5000};  // wait for the writer lock or a connection
  bool readOnly = false;                        // refuse Mode::Write entirely
};

// A database. Thread-safe: each thread begins its own transactions.
//   sqlite:/path/to/file.db     (created when absent)
//   postgresql://user@host:port/dbname?options=...   (libpq URI; also postgres://)
class Db {
 public:
  static std::unique_ptr<Db> open(std::string_view url, const Options& options = {});
  ~Db();

  Dialect dialect() const;
  // The URL with any password removed, for logs.
  std::string describe() const;

  Transaction begin(Mode mode);
  // A write transaction holding these turns (see Transaction::needTurn).
  Transaction begin(Mode mode, std::vector<std::int64_t> turns);

 private:
  explicit Db(std::shared_ptr<detail::Pool> pool);
  std::shared_ptr<detail::Pool> pool_;
};

// Runs `work(tx)` in a write transaction, and runs it again holding a turn whenever it finds it
// needs one it does not hold (Transaction::needTurn): for writers outside the call dispatcher,
// which does the same among its retries. `work` commits.
template <class F>
auto inTurns(Db& db, F&& work) {
  std::vector<std::int64_t> turns;
  for (;;) {
    Transaction tx = db.begin(Mode::Write, turns);
    try {
      return work(tx);
    } catch (const TurnNeeded& t) {
      if (turns.size() >= 8) throw;
      turns.push_back(t.turn());
    }
  }
}

// What transactions run on the calling thread, told to an observer when one is installed: the
// end-to-end benchmark records a call's statements this way and replays them through the
// database's own C API, to compare the two. Nothing is observed unless a program installs one.
struct StatementEvent {
  enum class Kind { Begin, Statement, Commit, Rollback } kind;
  Mode mode;
  std::string_view sql;  // Statement only
  const Params* params;  // Statement only
};
// An observer may throw on Commit: the transaction then stays uncommitted and is rolled back.
using StatementObserver = std::function<void(const StatementEvent&)>;
// Installs (or, with nullptr, removes) the observer of the calling thread.
void setStatementObserver(StatementObserver observer);

// Rewrites `?` placeholders to $1, $2, ... and `?N` to $N, outside quoted texts, quoted names
// and comments.
std::string toPostgresPlaceholders(std::string_view sql);

// Resolves `:NAME` parameters (outside quotes and comments; `::` casts left alone) into numbered
// `?N` placeholders that both dialects read. names[N-1] is the name of ?N; a name used twice
// keeps one number, so PostgreSQL infers one type for it (`COALESCE(?1, COL)` and `?1 IS NULL`).
struct NamedSql {
  std::string sql;
  std::vector<std::string> names;
};
NamedSql resolveNamedParams(std::string_view sql);

}  // namespace server::storage
