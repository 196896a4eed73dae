/*
 * Captures the SQL that one thread's transactions run and plays it back straight through sqlite3
 * or libpq. A Recorder points a thread-local at the caller's trace and installs an observer, whose
 * events append transactions and their statements. A replayer then walks that trace, opens each
 * transaction in a mode matching the recorded one, prepares each distinct SQL text once per
 * connection, reads the cells and commits. The trace must outlive the Recorder, since events are
 * written into it directly.
 */
#include "bench/end_to_end/raw.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace e2e {

namespace storage = server::storage;

namespace {

// Null outside a Recorder's life. A thread can have one recorder at a time: a second would
// redirect this pointer, and its end would clear it for both.
thread_local Trace* recording = nullptr;

std::string isoDate(wire::Date d) {
  wire::CivilDate c = d.civil();
  char buf[16];
  // Zero padding keeps the text at ten characters for four-digit years: 2026, 12, 1 gives
  // "2026-12-01".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

// ---- SQLite -------------------------------------------------------------------------------

class SqliteReplayer : public Replayer {
 public:
  explicit SqliteReplayer(const std::string& path) {
    // The writer opens first and asks for WAL, because a read-only connection cannot switch the
    // journal mode.
    writer_ = open(path, false);
    reader_ = open(path, true);
  }
  ~SqliteReplayer() override {
    // Statements are finalized before their connections close; sqlite3_close_v2 would otherwise
    // keep a connection alive until its last statement went.
    for (auto* c : {&writerCache_, &readerCache_})
      for (auto& [sql, st] : *c) sqlite3_finalize(st);
    sqlite3_close_v2(writer_);
    sqlite3_close_v2(reader_);
  }

  // The result is 0 because nothing is run again here: lock waits are left to the busy timeout,
  // and failures throw.
  int replay(const Trace& trace) override {
    for (const auto& t : trace) {
      const bool write = t.mode == storage::Mode::Write;
      sqlite3* db = write ? writer_ : reader_;
      // A prepared statement belongs to the connection that compiled it, so each connection has
      // its own cache.
      auto& cache = write ? writerCache_ : readerCache_;
      // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A
      // transaction that read first and upgraded later could fail with a busy error at once.
      exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
      for (const auto& s : t.statements) {
        // sqlite3_prepare_v3 compiles just the first statement of a text, so scripts go through
        // sqlite3_exec.
        if (s.script) {
          exec(db, s.sql);
          continue;
        }
        // A new key inserts a null pointer, which the prepare below fills in through this
        // reference; later transactions find it ready.
        sqlite3_stmt*& st = cache[s.sql];
        if (!st && sqlite3_prepare_v3(db, s.sql.data(), static_cast<int>(s.sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
          throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
        // SQLite numbers parameters from 1, hence i + 1.
        for (std::size_t i = 0; i < s.params.size(); ++i)
          bind(st, static_cast<int>(i + 1), s.params[i]);
        const int cols = sqlite3_column_count(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st, c)) {
              case SQLITE_INTEGER:
                // Adds the low three bits, 0 to 7, rather than a size: a cell of 13 adds 5. The
                // sum then depends on the value read.
                bytesRead += static_cast<std::size_t>(sqlite3_column_int64(st, c) & 7);
                break;
              case SQLITE_FLOAT:
                bytesRead += sqlite3_column_double(st, c) > 0 ? 8 : 0;
                break;
              case SQLITE_NULL:
                break;
              default:
                // The text call comes first because it may convert the cell to UTF-8; the byte
                // count then describes that form.
                sqlite3_column_text(st, c);
                bytesRead += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            }
          }
        }
        if (rc != SQLITE_DONE)
          throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db) + " in " +
                                   s.sql.substr(0, 80));
        // The reset readies the cached statement for its next run. Clearing the bindings drops the
        // pointers into this trace's text, which may be gone by then.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
      }
      exec(db, "COMMIT");
    }
    return 0;
  }

 private:
  static sqlite3* open(const std::string& path, bool readOnly) {
    sqlite3* db = nullptr;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    // NOMUTEX means that a replayer must not be used by two threads at once.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db, 5000);
    // The server's own settings, so that both sides read and write alike.
    if (!readOnly) {
      exec(db, "PRAGMA journal_mode=WAL");
      exec(db, "PRAGMA synchronous=FULL");
    }
    exec(db, "PRAGMA foreign_keys=ON");
    exec(db, "PRAGMA mmap_size=268435456");
    // A negative size counts KiB, so this is 32 MiB.
    exec(db, "PRAGMA cache_size=-32768");
    if (readOnly) exec(db, "PRAGMA query_only=1");
    return db;
  }

  static void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message is copied before sqlite3_free releases it, so the exception can carry it.
      std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("sqlite: " + msg);
    }
  }

  static void bind(sqlite3_stmt* st, int i, const storage::Param& p) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            sqlite3_bind_null(st, i);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            sqlite3_bind_int64(st, i, v);
          } else if constexpr (std::is_same_v<T, double>) {
            sqlite3_bind_double(st, i, v);
          } else if constexpr (std::is_same_v<T, std::string> ||
                               std::is_same_v<T, std::string_view>) {
            // SQLITE_STATIC binds the pointer without a copy, so the parameter must stay unchanged
            // until the statement has been stepped and its bindings cleared.
            sqlite3_bind_text64(st, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, wire::Value>) {
            sqlite3_bind_text64(st, i, v.text().data(), v.text().size(), SQLITE_STATIC,
                                SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, bool>) {
            sqlite3_bind_int(st, i, v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, wire::Date>) {
            std::string s = isoDate(v);
            // The string dies at the end of this branch, before the statement is stepped, so
            // SQLite has to take its own copy.
            sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
          } else {
            // The remaining alternative is an amount, bound as whole cents: 12.34 goes in as 1234.
            sqlite3_bind_int64(st, i, v.cents);
          }
        },
        p.storage());
  }

  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> writerCache_, readerCache_;
};

// ---- PostgreSQL ---------------------------------------------------------------------------

class PgReplayer : public Replayer {
 public:
  explicit PgReplayer(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK)
      throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(conn_));
    // Discards notices, which libpq would otherwise print to stderr, among them the warning for a
    // ROLLBACK after a failed COMMIT.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    PQsetClientEncoding(conn_, "UTF8");
    // Results arrive as text, so these settings fix how dates and floating-point numbers are
    // written.
    simple("SET DateStyle = ISO, YMD; SET extra_float_digits = 3");
    simple("SET work_mem = '64MB'");
  }
  ~PgReplayer() override { PQfinish(conn_); }

  int replay(const Trace& trace) override {
    int retries = 0;
    for (const auto& t : trace) {
      // Makes up to 21 runs of a transaction. The pauses are 5, 10, 20, 40 and then 80 ms, and the
      // whole transaction is repeated because PostgreSQL has aborted it.
      for (int attempt = 0;; ++attempt) {
        if (run(t)) break;
        simple("ROLLBACK");
        if (attempt >= 20) throw std::runtime_error("postgresql: too many serialization failures");
        ++retries;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 << std::min(attempt, 4)));
      }
    }
    return retries;
  }

 private:
  // False on a serialization failure or deadlock (the server runs the call again then).
  bool run(const Transaction& t) {
    const bool write = t.mode == storage::Mode::Write;
    if (!simple(write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                      : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
      return false;
    std::vector<std::string> texts;
    std::vector<const char*> values;
    for (const auto& s : t.statements) {
      if (s.script) {
        if (!simple(s.sql)) return false;
        continue;
      }
      auto it = prepared_.find(s.sql);
      if (it == prepared_.end()) {
        // Names run r1, r2 and so on, and stay unique because entries are never erased. Prepared
        // statements survive a ROLLBACK, so a retry finds them again.
        std::string name = "r" + std::to_string(prepared_.size() + 1);
        PGresult* r = PQprepare(conn_, name.c_str(), storage::toPostgresPlaceholders(s.sql).c_str(),
                                0, nullptr);
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error("postgresql prepare: " + msg);
        it = prepared_.emplace(s.sql, std::move(name)).first;
      }
      // Both vectors get their full size first: values points into texts, and growing texts later
      // could move the strings. A pointer left null sends SQL NULL.
      texts.assign(s.params.size(), std::string());
      values.assign(s.params.size(), nullptr);
      for (std::size_t i = 0; i < s.params.size(); ++i)
        if (auto text = storage::postgresText(s.params[i])) {
          texts[i] = std::move(*text);
          values[i] = texts[i].c_str();
        }
      PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0);
      if (!settle(r, s.sql)) return false;
    }
    return simple("COMMIT");
  }

  // PQexec accepts several statements in one string and returns the last result, or the error that
  // stopped it.
  bool simple(const std::string& sql) { return settle(PQexec(conn_, sql.c_str()), sql); }

  // Reads every cell of a result and frees it; false on a serialization failure.
  bool settle(PGresult* r, const std::string& sql) {
    auto status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK) {
      const int rows = PQntuples(r), cols = PQnfields(r);
      for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c)
          if (!PQgetisnull(r, i, c)) {
            bytesRead += static_cast<std::size_t>(PQgetlength(r, i, c));
            // Touches the value itself as well as its length: "5" adds 1 + 1. An empty value still
            // ends in a zero byte, so the read is valid and adds 0.
            bytesRead += static_cast<unsigned char>(*PQgetvalue(r, i, c)) & 1;
          }
    }
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      PQclear(r);
      return true;
    }
    // Null when libpq itself raised the error, as on a lost connection; the code stays empty and
    // the call throws. The strings are copied because PQclear frees them.
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    std::string code = state ? state : "";
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    if (code == "40001" || code == "40P01") return false;
    throw std::runtime_error("postgresql: " + msg + " in " + sql.substr(0, 80));
  }

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;
};

}  // namespace

Recorder::Recorder(Trace& into, bool failCommit) {
  recording = &into;
  storage::setStatementObserver([failCommit](const storage::StatementEvent& e) {
    using K = storage::StatementEvent::Kind;
    switch (e.kind) {
      case K::Begin:
        recording->push_back(Transaction{e.mode, {}});
        break;
      case K::Statement: {
        // A parameter may refer to the caller's text, which is gone once the statement ran.
        storage::Params kept;
        // Null parameters mark a script, while an empty list is still an ordinary statement.
        if (e.params)
          for (const auto& p : *e.params) kept.push_back(p.owned());
        recording->back().statements.push_back(
            Statement{std::string(e.sql), std::move(kept), !e.params});
        break;
      }
      case K::Commit:
        // Throwing from the observer is what refuses the commit; the statements are already in the
        // trace by then.
        if (failCommit && e.mode == storage::Mode::Write)
          throw std::runtime_error("recorded only: not committed");
        break;
      // A rolled-back transaction keeps its recorded statements, and a replay will commit them.
      case K::Rollback:
        break;
    }
  });
}

Recorder::~Recorder() {
  // The observer goes first, so that no event meets a null pointer.
  storage::setStatementObserver(nullptr);
  recording = nullptr;
}

std::size_t statementCount(const Trace& t) {
  std::size_t n = 0;
  for (const auto& x : t) n += x.statements.size();
  return n;
}

std::unique_ptr<Replayer> openReplayer(const std::string& url) {
  // Drops the seven-character prefix: "sqlite:/tmp/a.db" opens "/tmp/a.db". Any other text goes to
  // libpq as it is.
  if (url.starts_with("sqlite:")) return std::make_unique<SqliteReplayer>(url.substr(7));
  return std::make_unique<PgReplayer>(url);
}

}  // namespace e2e
