// SQLite back end: WAL, foreign keys on, a busy timeout; writers one at a time with
// BEGIN IMMEDIATE, readers on connections opened read-only.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "server/storage/detail.hpp"

namespace server::storage::detail {

namespace {

// The low byte of an SQLite result code is its primary code and the higher bits say more about the
// cause, so the mask makes 517 (SQLITE_BUSY_SNAPSHOT) count as 5, SQLITE_BUSY.
Error::Kind kindOf(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Error::Kind::Busy;
    case SQLITE_READONLY:
      return Error::Kind::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return Error::Kind::Connection;
    case SQLITE_FULL:
      return Error::Kind::Full;
    case SQLITE_CONSTRAINT:
      // Here the whole code is compared, not the low byte: 2067 (unique) and 1555 (primary key)
      // become Unique, while 787 (foreign key) shares the low byte 19 and becomes Constraint.
      // Callers must therefore pass the extended code, or a duplicate key could not be told from
      // the rest.
      return code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY
                 ? Error::Kind::Unique
                 : Error::Kind::Constraint;
    default:
      return Error::Kind::Other;
  }
}

// One SQLite handle with its compiled statements. A call finds or compiles its statement through
// byText or byId, binds the parameters in a Run, steps it to the end, and leaves the statement
// reset for the next call. Statements belong to the connection and stay compiled between calls; a
// Run only borrows one.
class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string& path, bool readOnly, int busyMs) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    flags |= SQLITE_OPEN_NOMUTEX;  // a connection is used by one thread at a time
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open may still leave a handle, which holds the message and has to be closed; with
      // no handle the text comes from the code alone. The message is copied before the close
      // because it lives in the handle.
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error(Error::Kind::Connection, "cannot open " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyMs);
    // Changing the journal mode writes to the file, which a read-only handle cannot do. WAL mode
    // is recorded in the file itself, so readers find it already on.
    if (!readOnly) {
      script("PRAGMA journal_mode=WAL");
      // Every answered write survives a crash of the process and of the machine.
      script("PRAGMA synchronous=FULL");
    }
    script("PRAGMA foreign_keys=ON");
    // Large reads (the filter's accounts) go through the mapped file instead of a copy per
    // page, and a bigger cache keeps the working set of a busy server.
    script("PRAGMA mmap_size=268435456");
    // A negative size is in KiB, not pages: 32768 KiB is 32 MiB, whatever the page size.
    script("PRAGMA cache_size=-32768");
    if (readOnly) script("PRAGMA query_only=1");
  }

  ~SqliteConnection() override {
    // Statements go before the handle: sqlite3_close_v2 keeps a connection alive for as long as it
    // has unfinalized statements.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    for (sqlite3_stmt* stmt : byId_) sqlite3_finalize(stmt);  // null ones are ignored
    sqlite3_close_v2(db_);
  }

  Result query(std::string_view sql, const Params& params) override {
    return rows(byText(sql), sql, params);
  }
  Result queryById(std::string_view sql, std::uint32_t id, const Params& params) override {
    return rows(byId(id, sql), sql, params);
  }

  // One Result of a single row is reused for the whole read, so a handler must copy whatever it
  // wants to keep past its call. If the handler throws, Run's destructor still resets the
  // statement.
  void each(std::string_view sql, const Params& params,
            const Transaction::RowHandler& onRow) override {
    Run run(byText(sql), params, *this, sql);
    sqlite3_stmt* st = run.st;
    const int cols = sqlite3_column_count(st);
    Result row(columnNames(st), std::vector<Cell>(static_cast<std::size_t>(cols)));
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, sql);
      Cell* cells = row.rowCells(0);
      for (int c = 0; c < cols; ++c) cells[c] = cellOf(st, c);
      onRow(row);
    }
  }

  // Like each(), but texts are not copied: a view points into SQLite's own memory and holds only
  // until the next step or the reset, so a handler must copy any text it keeps.
  void eachView(std::string_view sql, const Params& params,
                const Transaction::ViewHandler& onRow) override {
    Run run(byText(sql), params, *this, sql);
    sqlite3_stmt* st = run.st;
    const int cols = sqlite3_column_count(st);
    std::vector<CellView> cells(static_cast<std::size_t>(cols));
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, sql);
      for (int c = 0; c < cols; ++c) {
        // Only the field that matches the type is written, and the others keep what an earlier row
        // left there. A reader has to look at the type first.
        CellView& v = cells[static_cast<std::size_t>(c)];
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER:
            v.type = wire::Type::Integer;
            v.integer = sqlite3_column_int64(st, c);
            break;
          case SQLITE_FLOAT:
            v.type = wire::Type::Number;
            v.number = sqlite3_column_double(st, c);
            break;
          case SQLITE_NULL:
            v.type = wire::Type::Null;
            break;
          default: {
            // The text is fetched before its length: sqlite3_column_text may convert the value,
            // and sqlite3_column_bytes then gives the size of the converted form. Blobs come this
            // way too and are handed on as text.
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            v.type = wire::Type::Text;
            v.text =
                std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
          }
        }
      }
      onRow(cells.data(), cols);
    }
  }

  std::int64_t exec(std::string_view sql, const Params& params) override {
    return changes(byText(sql), sql, params);
  }
  std::int64_t execById(std::string_view sql, std::uint32_t id, const Params& params) override {
    return changes(byId(id, sql), sql, params);
  }

  void script(std::string_view sql) override {
    // sqlite3_exec needs a terminated string, which a view does not promise.
    std::string text(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      throw Error(kindOf(sqlite3_extended_errcode(db_)), "sqlite: " + msg);
    }
  }

  // BEGIN IMMEDIATE takes the write lock at the start, so a writer waits there, within the busy
  // timeout, and not halfway through when a read turns into a write. A plain BEGIN takes no lock
  // yet; its snapshot starts with the first read.
  void begin(Mode mode) override { script(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void commit() override { script("COMMIT"); }
  void rollback() noexcept override {
    // Autocommit is on when no transaction is open. SQLite ends a transaction itself after some
    // errors, such as a full disk, and a ROLLBACK would then only fail.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool healthy() const override { return db_ != nullptr; }

 private:
  // A statement bound for one run. Texts are bound where they lie (the caller's Params outlive
  // the run), and a date's ISO text is written into this run's own buffer, so that no bound
  // value is copied by SQLite. The run ends with the statement reset and its bindings cleared,
  // before the buffer goes: no statement keeps a pointer into memory it does not own.
  struct Run {
    Run(sqlite3_stmt* statement, const Params& params, SqliteConnection& c, std::string_view sql)
        : st(statement) {
      // SQLite treats an unbound parameter as NULL, so a short list would run and give wrong
      // results without an error. The count is the highest parameter number: a statement that uses
      // ?1 twice takes one.
      const int expected = sqlite3_bind_parameter_count(st);
      if (expected != static_cast<int>(params.size()))
        throw Error(Error::Kind::Other, "statement takes " + std::to_string(expected) +
                                            " parameters, " + std::to_string(params.size()) +
                                            " given: " + std::string(sql.substr(0, 200)));
      std::size_t dateCount = 0;
      // Dates are counted first so that the buffer never has to grow, which would move texts
      // already bound by address. Up to 16 dates fit in the inline 160 bytes; with 17, all of them
      // go to a heap block of 170.
      for (const Param& p : params) dateCount += std::holds_alternative<wire::Date>(p.storage());
      if (dateCount > kInlineDates) heapDates.reset(new char[dateCount * kDateSize]);
      char* nextDate = heapDates ? heapDates.get() : inlineDates;
      for (int i = 0; i < expected; ++i)
        if (int rc = bind(st, i + 1, params[static_cast<std::size_t>(i)], nextDate);
            rc != SQLITE_OK) {
          // A constructor that throws gets no destructor call, so the bindings made so far are
          // cleared here, before the date buffer disappears.
          sqlite3_clear_bindings(st);
          c.fail(rc, "bind");
        }
    }
    ~Run() {
      // Resetting also ends the statement's read; a statement left halfway would keep its read
      // transaction open. The bindings need their own call, as a reset leaves them in place.
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    // Bound dates may point into inlineDates, so a copy would leave the statement tied to the
    // first object's buffer.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    sqlite3_stmt* st;
    static constexpr std::size_t kDateSize = 10, kInlineDates = 16;  // "YYYY-MM-DD"
    char inlineDates[kInlineDates * kDateSize];
    std::unique_ptr<char[]> heapDates;
  };

  // "YYYY-MM-DD" into `at` (10 characters), as isoDate writes it; false for a year that does
  // not take four digits.
  static bool isoDay(wire::Date d, char* at) {
    const wire::CivilDate c = d.civil();
    if (c.year < 0 || c.year > 9999) return false;
    // Fills from the right and pads with zeros: month 3 in width 2 writes '3', then '0', giving
    // "03". A value wider than its field would lose its leading digits, hence the check on the
    // year above.
    auto digits = [](char* p, int value, int width) {
      for (int k = width - 1; k >= 0; --k, value /= 10) p[k] = static_cast<char>('0' + value % 10);
    };
    digits(at, c.year, 4);
    at[4] = '-';
    digits(at + 5, c.month, 2);
    at[7] = '-';
    digits(at + 8, c.day, 2);
    return true;
  }

  static int bindText(sqlite3_stmt* st, int i, std::string_view t) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the bytes must stay put
    // until the bindings are cleared. The size is passed because a view need not be terminated.
    return sqlite3_bind_text64(st, i, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
  }

  // Picks the SQLite binding by the type the Param holds; `i` counts from 1. `nextDate` is a
  // reference, so each date moves it on 10 bytes and the next one gets a slot of its own.
  static int bind(sqlite3_stmt* st, int i, const Param& p, char*& nextDate) {
    return std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return sqlite3_bind_null(st, i);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(st, i, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(st, i, v);
          } else if constexpr (std::is_same_v<T, std::string> ||
                               std::is_same_v<T, std::string_view>) {
            return bindText(st, i, v);
          } else if constexpr (std::is_same_v<T, wire::Value>) {
            return bindText(st, i, v.text());
          } else if constexpr (std::is_same_v<T, bool>) {
            return sqlite3_bind_int(st, i, v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, wire::Date>) {
            char* at = nextDate;
            nextDate += Run::kDateSize;
            if (!isoDay(v, at)) {
              // This text is local and gone on return, so SQLite is told to take its own copy
              // (SQLITE_TRANSIENT). The slot reserved above stays unused.
              const std::string text = isoDate(v);
              return sqlite3_bind_text64(st, i, text.data(), text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            return bindText(st, i, std::string_view(at, Run::kDateSize));
          } else {
            // The remaining type is bound as a whole number of cents, so 12.50 is stored and
            // compared as 1250; the PostgreSQL side sends it as decimal text instead.
            return sqlite3_bind_int64(st, i, v.cents);
          }
        },
        p.storage());
  }

  // Cells are gathered in one flat list, row after row: with 3 columns, the last cell of the
  // second row is at index 5. A read without rows still returns its column names.
  Result rows(sqlite3_stmt* statement, std::string_view sql, const Params& params) {
    Run run(statement, params, *this, sql);
    sqlite3_stmt* st = run.st;
    const int cols = sqlite3_column_count(st);
    std::vector<Cell> cells;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, sql);
      for (int c = 0; c < cols; ++c) cells.push_back(cellOf(st, c));
    }
    return Result(columnNames(st), std::move(cells));
  }

  // Rows the statement may return (a RETURNING clause) are stepped over, as it is finished only at
  // SQLITE_DONE. The count is that of the connection's latest INSERT, UPDATE or DELETE and leaves
  // out rows changed by triggers.
  std::int64_t changes(sqlite3_stmt* statement, std::string_view sql, const Params& params) {
    Run run(statement, params, *this, sql);
    int rc;
    while ((rc = sqlite3_step(run.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    return sqlite3_changes64(db_);
  }

  static std::vector<std::string> columnNames(sqlite3_stmt* st) {
    const int cols = sqlite3_column_count(st);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) names.emplace_back(sqlite3_column_name(st, c));
    return names;
  }

  static Cell cellOf(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        return Cell(static_cast<std::int64_t>(sqlite3_column_int64(st, c)));
      case SQLITE_FLOAT:
        return Cell(sqlite3_column_double(st, c));
      case SQLITE_NULL:
        return Cell();
      default: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return Cell(
            std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
      }
    }
  }

  // Kind and message are read from the connection, not from `rc`, so this must be called before
  // another SQLite call on the handle replaces them.
  [[noreturn]] void fail(int rc, std::string_view sql) {
    int ext = sqlite3_extended_errcode(db_);
    (void)rc;
    throw Error(kindOf(ext), std::string("sqlite: ") + sqlite3_errmsg(db_) +
                                 " in: " + std::string(sql.substr(0, 200)));
  }

  sqlite3_stmt* compile(std::string_view sql) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) fail(rc, sql);
    // Blank text or a lone comment compiles without an error but gives no statement.
    if (!st) throw Error(Error::Kind::Other, "sqlite: empty statement");
    // SQLite would silently ignore what follows the first statement; PostgreSQL refuses it.
    std::string_view rest(tail, sql.data() + sql.size() - tail);
    // Blanks and semicolons may follow the first statement, so "SELECT 1; " passes and "SELECT 1;
    // SELECT 2" is refused. A comment after the semicolon is refused as well.
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
      sqlite3_finalize(st);
      throw Error(Error::Kind::Other, "one statement per call (use script for several): " +
                                          std::string(sql.substr(0, 200)));
    }
    return st;
  }

  sqlite3_stmt* byText(std::string_view sql) {
    // The key is the exact text: a difference in spacing alone makes a second statement.
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    // Texts built at run time (optional conditions) would otherwise pile up without end.
    if (cache_.size() >= kMaxCached) {
      // The whole cache goes at once, when a new text arrives with 512 already held. Statements
      // found by number are kept apart and are not touched.
      for (auto& [text, old] : cache_) sqlite3_finalize(old);
      cache_.clear();
    }
    sqlite3_stmt* st = compile(sql);
    cache_.emplace(std::string(sql), st);
    return st;
  }

  // Statements are few (static objects), so their numbers index a table directly.
  sqlite3_stmt* byId(std::uint32_t id, std::string_view sql) {
    // The text is not compared once a slot is filled, so a number must stand for the same SQL
    // throughout the connection's life.
    if (id < byId_.size() && byId_[id]) return byId_[id];
    sqlite3_stmt* st = compile(sql);
    // Grows only after a successful compile, with null for the numbers skipped: id 7 in a table of
    // 3 makes it 8 long, and slots 3 to 6 are compiled when first asked for.
    if (id >= byId_.size()) byId_.resize(id + 1, nullptr);
    byId_[id] = st;
    return st;
  }

  static constexpr std::size_t kMaxCached = 512;
  sqlite3* db_ = nullptr;
  // Found by a view of the text, without copying it.
  struct TextHash {
    using is_transparent = void;
    // Stored strings and looked-up views must hash alike, which the standard guarantees for
    // std::string and std::string_view with equal characters.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
  std::vector<sqlite3_stmt*> byId_;
};

}  // namespace

std::shared_ptr<Pool> openSqlite(const std::string& path, const Options& options) {
  int busyMs = static_cast<int>(options.busyTimeout.count());
  // Open one writer first: it creates the file and turns WAL on, which read-only connections
  // cannot do themselves.
  if (!options.readOnly) SqliteConnection probe(path, false, busyMs);
  // The path is captured by value because the pool calls this after openSqlite has returned.
  // Connections for Mode::Read are opened read-only; the others may write and create the file.
  auto factory = [path, busyMs](Mode mode) -> std::unique_ptr<Connection> {
    return std::make_unique<SqliteConnection>(path, mode == Mode::Read, busyMs);
  };
  return std::make_shared<Pool>(Dialect::Sqlite, "sqlite:" + path, options.poolSize,
                                options.busyTimeout, options.readOnly, factory, true);
}

}  // namespace server::storage::detail
