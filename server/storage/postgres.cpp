// PostgreSQL back end: libpq, statements prepared once per connection, parameters sent as
// text with their types left to the server (as a quoted literal would be), results read as
// text. Writes run SERIALIZABLE so that a check and the write it guards see one state; the
// dispatcher runs a call again on a serialization failure.

#include <libpq-fe.h>

#include <optional>
#include <regex>
#include <unordered_map>

#include "server/storage/detail.hpp"

namespace server::storage::detail {

namespace {

Error::Kind kindOf(const char* sqlstate) {
  std::string_view s = sqlstate ? sqlstate : "";
  if (s == "40001" || s == "40P01") return Error::Kind::Retry;
  if (s == "23505") return Error::Kind::Unique;
  if (s.starts_with("23")) return Error::Kind::Constraint;
  if (s == "25006") return Error::Kind::ReadOnly;
  if (s.starts_with("08") || s == "57P01") return Error::Kind::Connection;
  if (s == "55P03") return Error::Kind::Busy;
  if (s == "53100") return Error::Kind::Full;  // disk_full
  return Error::Kind::Other;
}

struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
      throw Error(Error::Kind::Connection, "postgresql: " + msg);
    }
    // Notices ("drop cascades to ...") are for people at a console, not for the server's
    // standard error.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    PQsetClientEncoding(conn_, "UTF8");
    script("SET DateStyle = ISO, YMD; SET extra_float_digits = 3");
    // The contract list is sorted whole (10,000 wide rows for a big company, some 20 MB): with
    // the default 4 MB the sort spills to disk and takes three times as long.
    script("SET work_mem = '64MB'");
  }
  ~PgConnection() override {
    if (conn_) PQfinish(conn_);
  }

  Result query(std::string_view sql, const Params& params) override {
    PGresult* r = run(sql, params);
    ResultGuard g{r};
    return toResult(r);
  }

  static Result toResult(PGresult* r) {
    int cols = PQnfields(r), rows = PQntuples(r);
    std::vector<std::string> names;
    names.reserve(cols);
    for (int c = 0; c < cols; ++c) names.emplace_back(PQfname(r, c));
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(r, i, c))
          cells.emplace_back();
        else
          cells.emplace_back(std::string_view(PQgetvalue(r, i, c),
                                              static_cast<std::size_t>(PQgetlength(r, i, c))));
      }
    return Result(std::move(names), std::move(cells));
  }

  // Rows are handed on as they arrive (single-row mode): turning one row into values overlaps
  // the database producing and sending the next, where a whole result would be waited for
  // first (on the contract list of a large company, as long as the conversion itself).
  void each(std::string_view sql, const Params& params,
            const Transaction::RowHandler& onRow) override {
    flush();
    const std::string& name = prepared(sql);
    Bound b(params);
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), b.values.data(),
                             nullptr, nullptr, 0))
      check(nullptr, sql);
    PQsetSingleRowMode(conn_);  // if refused, the whole result comes as one and is read alike
    std::optional<Result> row;
    try {
      while (PGresult* r = PQgetResult(conn_)) {
        ResultGuard g{r};
        const auto st = PQresultStatus(r);
        if (st != PGRES_SINGLE_TUPLE) check(r, sql);
        const int cols = PQnfields(r), rows = PQntuples(r);
        if (rows == 0) continue;
        if (!row) {
          std::vector<std::string> names;
          names.reserve(static_cast<std::size_t>(cols));
          for (int c = 0; c < cols; ++c) names.emplace_back(PQfname(r, c));
          row.emplace(std::move(names), std::vector<Cell>(static_cast<std::size_t>(cols)));
        }
        for (int i = 0; i < rows; ++i) {
          Cell* cells = row->rowCells(0);
          for (int c = 0; c < cols; ++c)
            cells[c] = PQgetisnull(r, i, c)
                           ? Cell()
                           : Cell(std::string_view(PQgetvalue(r, i, c),
                                                   static_cast<std::size_t>(PQgetlength(r, i, c))));
          onRow(*row);
        }
      }
    } catch (...) {
      // The rest of the answer is read and dropped, so that the connection can take the
      // rollback that follows.
      while (PGresult* r = PQgetResult(conn_)) PQclear(r);
      throw;
    }
  }

  void eachView(std::string_view sql, const Params& params,
                const Transaction::ViewHandler& onRow) override {
    flush();
    const std::string& name = prepared(sql);
    Bound b(params);
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), b.values.data(),
                             nullptr, nullptr, 0))
      check(nullptr, sql);
    PQsetSingleRowMode(conn_);
    std::vector<CellView> cells;
    try {
      while (PGresult* r = PQgetResult(conn_)) {
        ResultGuard g{r};
        if (PQresultStatus(r) != PGRES_SINGLE_TUPLE) check(r, sql);
        const int cols = PQnfields(r), rows = PQntuples(r);
        cells.resize(static_cast<std::size_t>(cols));
        for (int i = 0; i < rows; ++i) {
          for (int c = 0; c < cols; ++c) {
            CellView& v = cells[static_cast<std::size_t>(c)];
            if (PQgetisnull(r, i, c)) {
              v.type = wire::Type::Null;
            } else {
              v.type = wire::Type::Text;
              v.text = std::string_view(PQgetvalue(r, i, c),
                                        static_cast<std::size_t>(PQgetlength(r, i, c)));
            }
          }
          onRow(cells.data(), cols);
        }
      }
    } catch (...) {
      // The server stops the statement instead of sending the rest of a large answer that
      // nobody reads; what it sent meanwhile is dropped, and the connection takes the rollback.
      if (PGcancel* cancel = PQgetCancel(conn_)) {
        char err[256];
        PQcancel(cancel, err, sizeof err);
        PQfreeCancel(cancel);
      }
      while (PGresult* r = PQgetResult(conn_)) PQclear(r);
      throw;
    }
  }

  std::int64_t exec(std::string_view sql, const Params& params) override {
    PGresult* r = run(sql, params);
    ResultGuard g{r};
    const char* n = PQcmdTuples(r);
    return n && *n ? std::stoll(n) : 0;
  }

  void script(std::string_view sql) override {
    flush();
    std::string text(sql);
    PGresult* r = PQexec(conn_, text.c_str());
    ResultGuard g{r};
    check(r, sql);
  }

  void begin(Mode mode) override {
    script(mode == Mode::Write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                               : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  }
  // Session locks: taken outside any transaction, so the one that follows takes its snapshot
  // only once it holds them.
  void takeTurns(const std::vector<std::int64_t>& turns) override {
    std::string sql;
    for (std::int64_t t : turns) sql += "SELECT pg_advisory_lock(" + std::to_string(t) + ");";
    script(sql);
    turnsHeld_ = true;
  }
  void endTurns() noexcept override {
    if (!turnsHeld_ || !conn_ || PQstatus(conn_) != CONNECTION_OK) return;
    // Still in a transaction (a rollback that did not reach the server): the connection is
    // dropped instead, and its locks end with the session.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "SELECT pg_advisory_unlock_all()"));
    turnsHeld_ = false;
  }
  void commit() override {
    if (deferred_.empty()) {
      script("COMMIT");
      return;
    }
    // The writes still to send and the commit, in one round trip.
    deferred_.push_back({"COMMIT", {}, {}, nullptr, true});
    PQclear(sendDeferred(false));
  }
  void rollback() noexcept override {
    deferred_.clear();
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  bool healthy() const override {
    return conn_ && PQstatus(conn_) == CONNECTION_OK &&
           PQtransactionStatus(conn_) == PQTRANS_IDLE && !turnsHeld_ && deferred_.empty();
  }

  void defer(std::string_view sql, const Params& params,
             const std::shared_ptr<Result>& out) override {
    Queued q{std::string(sql), std::vector<std::string>(params.size()),
             std::vector<char>(params.size(), 0), out, false};
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (auto t = postgresText(params[i]))
        q.texts[i] = std::move(*t);
      else
        q.nulls[i] = 1;
    }
    deferred_.push_back(std::move(q));
  }

  void flush() override {
    if (!deferred_.empty()) PQclear(sendDeferred(false));
  }

  std::vector<Result> batch(const std::vector<std::pair<std::string, Params>>& reads) override {
    std::vector<std::shared_ptr<Result>> outs;
    outs.reserve(reads.size());
    for (const auto& [sql, params] : reads) {
      outs.push_back(std::make_shared<Result>());
      defer(sql, params, outs.back());
    }
    flush();
    std::vector<Result> out;
    out.reserve(outs.size());
    for (auto& r : outs) out.push_back(std::move(*r));
    return out;
  }

 private:
  // A statement waiting to be sent with the next one that waits for an answer.
  struct Queued {
    std::string sql;
    std::vector<std::string> texts;  // the parameters' text forms
    std::vector<char> nulls;
    std::shared_ptr<Result> out;  // its rows, when wanted
    bool plain = false;           // sent as it stands (COMMIT), not as a prepared statement
  };

  // Sends every deferred statement in one round trip (pipeline mode: all of them, then one
  // sync) and reads their answers in order. Returns the last statement's result when `keepLast`
  // (the caller clears it), else null. Throws the first failure: the server skipped what
  // followed it, and the transaction is failed.
  PGresult* sendDeferred(bool keepLast) {
    std::vector<Queued> queue = std::move(deferred_);
    deferred_.clear();
    // Prepared before the pipeline starts, and never dropped halfway through it.
    if (cache_.size() + queue.size() >= kMaxCached) {
      PQclear(PQexec(conn_, "DEALLOCATE ALL"));
      cache_.clear();
    }
    std::vector<std::string> names(queue.size());
    for (std::size_t i = 0; i < queue.size(); ++i)
      if (!queue[i].plain) names[i] = prepared(queue[i].sql);
    if (!PQenterPipelineMode(conn_)) check(nullptr, queue.front().sql);
    std::vector<const char*> values;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const Queued& q = queue[i];
      values.assign(q.texts.size(), nullptr);
      for (std::size_t k = 0; k < q.texts.size(); ++k)
        if (!q.nulls[k]) values[k] = q.texts[k].c_str();
      const int sent =
          q.plain
              ? PQsendQueryParams(conn_, q.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
              : PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(values.size()),
                                    values.data(), nullptr, nullptr, 0);
      if (!sent) check(nullptr, q.sql);  // the connection is gone: it is dropped
    }
    if (!PQpipelineSync(conn_)) check(nullptr, queue.back().sql);
    std::optional<Error> failure;
    PGresult* last = nullptr;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      PGresult* r = PQgetResult(conn_);
      if (!r) {
        if (!failure) failure = errorOf(nullptr, queue[i].sql);
        break;
      }
      const auto st = PQresultStatus(r);
      if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
        if (queue[i].out) *queue[i].out = toResult(r);
        if (keepLast && i + 1 == queue.size())
          last = r;
        else
          PQclear(r);
      } else {
        if (st != PGRES_PIPELINE_ABORTED && !failure) failure = errorOf(r, queue[i].sql);
        PQclear(r);
      }
      // Each statement's answer ends with a null result.
      while (PGresult* more = PQgetResult(conn_)) {
        if (PQresultStatus(more) == PGRES_PIPELINE_SYNC) {
          PQclear(more);
          break;
        }
        PQclear(more);
      }
    }
    // The sync's own result, then out of pipeline mode.
    while (PGresult* r = PQgetResult(conn_)) {
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(conn_);
    if (failure) {
      PQclear(last);
      throw *failure;
    }
    return last;
  }

  Error errorOf(PGresult* r, std::string_view sql) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    Error::Kind kind =
        state ? kindOf(state)
              : (PQstatus(conn_) != CONNECTION_OK ? Error::Kind::Connection : Error::Kind::Other);
    return Error(kind, "postgresql: " + msg + " in: " + std::string(sql.substr(0, 200)));
  }

  void check(PGresult* r, std::string_view sql) {
    auto st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return;
    throw errorOf(r, sql);
  }

  // The name of the statement prepared for `sql` on this connection.
  const std::string& prepared(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      // Texts built at run time (optional conditions) would otherwise pile up without end.
      if (cache_.size() >= kMaxCached) {
        PQclear(PQexec(conn_, "DEALLOCATE ALL"));
        cache_.clear();
      }
      std::string name = "s" + std::to_string(++prepared_);
      std::string text = toPostgresPlaceholders(sql);
      PGresult* r = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
      ResultGuard g{r};
      check(r, sql);
      it = cache_.emplace(std::move(key), std::move(name)).first;
    }
    return it->second;
  }

  // The parameters in libpq's text form.
  struct Bound {
    explicit Bound(const Params& params) : texts(params.size()), values(params.size()) {
      for (std::size_t i = 0; i < params.size(); ++i)
        if (auto t = postgresText(params[i])) {
          texts[i] = std::move(*t);
          values[i] = texts[i].c_str();
        }
    }
    std::vector<std::string> texts;
    std::vector<const char*> values;
  };

  PGresult* run(std::string_view sql, const Params& params) {
    // After what was deferred, in the same round trip.
    if (!deferred_.empty()) {
      defer(sql, params, nullptr);
      return sendDeferred(true);
    }
    const std::string& name = prepared(sql);
    Bound b(params);
    PGresult* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                 b.values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
      ResultGuard g{r};
      check(r, sql);
    }
    return r;
  }

  static constexpr std::size_t kMaxCached = 512;
  PGconn* conn_ = nullptr;
  bool turnsHeld_ = false;
  std::vector<Queued> deferred_;
  std::unordered_map<std::string, std::string> cache_;  // text -> prepared statement name
  std::uint64_t prepared_ = 0;
};

std::string redact(const std::string& url) {
  static const std::regex userinfo(R"(://([^:/@]*):[^@]*@)");
  static const std::regex param(R"(([?&]password=)[^&]*)", std::regex::icase);
  return std::regex_replace(std::regex_replace(url, userinfo, "://$1:***@"), param, "$1***");
}

}  // namespace

std::shared_ptr<Pool> openPostgres(const std::string& url, const Options& options) {
  // Fail at once on a wrong URL rather than at the first call.
  { PgConnection probe(url); }
  auto factory = [url](Mode) -> std::unique_ptr<Connection> {
    return std::make_unique<PgConnection>(url);
  };
  return std::make_shared<Pool>(Dialect::Postgresql, redact(url), options.poolSize,
                                options.busyTimeout, options.readOnly, factory, false);
}

}  // namespace server::storage::detail

namespace server::storage {

std::optional<std::string> postgresText(const Param& p) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return std::nullopt;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
          return detail::formatDouble(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, std::string_view>)
          return std::string(v);
        else if constexpr (std::is_same_v<T, wire::Value>)
          return std::string(v.text());
        else if constexpr (std::is_same_v<T, bool>)
          return std::string(v ? "1" : "0");
        else if constexpr (std::is_same_v<T, wire::Date>)
          return detail::isoDate(v);
        else
          return centsToDecimal(v.cents);
      },
      p.storage());
}

}  // namespace server::storage
