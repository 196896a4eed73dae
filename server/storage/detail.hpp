#pragma once
// Inside the storage layer: what a back end provides.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/db.hpp"

namespace server::storage::detail {

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Result query(std::string_view sql, const Params& params) = 0;
  virtual void each(std::string_view sql, const Params& params,
                    const Transaction::RowHandler& onRow) = 0;
  virtual void eachView(std::string_view sql, const Params& params,
                        const Transaction::ViewHandler& onRow) = 0;
  virtual std::int64_t exec(std::string_view sql, const Params& params) = 0;
  // The same for a Statement of that text and number: a back end that keeps its prepared
  // statements by number overrides these; by default they are found by their text.
  virtual Result queryById(std::string_view sql, std::uint32_t /*id*/, const Params& params) {
    return query(sql, params);
  }
  virtual std::int64_t execById(std::string_view sql, std::uint32_t /*id*/, const Params& params) {
    return exec(sql, params);
  }
  virtual void script(std::string_view sql) = 0;
  virtual void begin(Mode mode) = 0;
  // Takes the turns (a lock of the database's each, in the order given) before a transaction
  // begins, and gives them back after it ended. Back ends whose writers take turns anyway (one
  // writer at a time) need nothing.
  virtual void takeTurns(const std::vector<std::int64_t>& turns) { (void)turns; }
  virtual void endTurns() noexcept {}
  // A statement sent with the next one that waits for its answer (or with the commit): on
  // PostgreSQL several go in one round trip (libpq's pipeline mode). `out`, when given, gets its
  // rows once it ran. Its failure is thrown by that later statement. Run at once here.
  virtual void defer(std::string_view sql, const Params& params,
                     const std::shared_ptr<Result>& out) {
    if (out)
      *out = query(sql, params);
    else
      exec(sql, params);
  }
  // Sends what was deferred and waits for it.
  virtual void flush() {}
  // Reads answered together (with what was deferred: one round trip on PostgreSQL).
  virtual std::vector<Result> batch(const std::vector<std::pair<std::string, Params>>& reads) {
    std::vector<Result> out;
    out.reserve(reads.size());
    for (const auto& [sql, params] : reads) out.push_back(query(sql, params));
    return out;
  }
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // False once the connection is lost: it is dropped instead of going back to the pool.
  virtual bool healthy() const = 0;
};

// Idle connections per mode, at most `limit` open per mode, waits up to `wait` for one.
class Pool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>(Mode)>;
  Pool(Dialect dialect, std::string description, int limit, std::chrono::milliseconds wait,
       bool readOnly, Factory factory, bool singleWriter);
  ~Pool();

  Dialect dialect() const { return dialect_; }
  const std::string& describe() const { return description_; }
  std::unique_ptr<Connection> acquire(Mode mode);
  void release(std::unique_ptr<Connection> conn, Mode mode) noexcept;

 private:
  struct Slot {
    std::vector<std::unique_ptr<Connection>> idle;
    int open = 0;
  };
  Slot& slot(Mode m) { return m == Mode::Read ? read_ : write_; }

  Dialect dialect_;
  std::string description_;
  int limit_;
  std::chrono::milliseconds wait_;
  bool readOnly_;
  Factory factory_;
  // SQLite takes one writer at a time anyway; queueing writers here instead of in the busy
  // handler's sleep loop keeps the order fair and the wait short.
  bool singleWriter_;
  bool writerBusy_ = false;

  std::mutex mu_;
  std::condition_variable cv_;
  Slot read_, write_;
};

std::shared_ptr<Pool> openSqlite(const std::string& path, const Options& options);
std::shared_ptr<Pool> openPostgres(const std::string& url, const Options& options);

// Shared by the back ends.
std::string isoDate(wire::Date d);   // "YYYY-MM-DD"
std::string formatDouble(double d);  // shortest text that reads back the same

}  // namespace server::storage::detail
