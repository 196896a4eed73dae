#pragma once
// The statements of a call as the server ran them, recorded on the calling thread, and their
// replay through the database's own C API (sqlite3, libpq) on the same database: the floor
// that the end-to-end figures are compared with.

#include <memory>
#include <string>
#include <vector>

#include "server/storage/db.hpp"

namespace e2e {

struct Statement {
  std::string sql;
  server::storage::Params params;
  bool script = false;  // several statements without parameters
};

struct Transaction {
  server::storage::Mode mode = server::storage::Mode::Read;
  std::vector<Statement> statements;
};

using Trace = std::vector<Transaction>;

// Records what the calling thread's transactions run while it lives. With failCommit, the
// commit of every writing transaction is refused (it rolls back), so that a save can be
// recorded without being stored and then replayed raw on the same database.
class Recorder {
 public:
  explicit Recorder(Trace& into, bool failCommit = false);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
};

std::size_t statementCount(const Trace& t);

// A connection of the database's own API, replaying traces: each transaction begun as the
// server begins it, every row of every statement read cell by cell, then committed.
// Statements are prepared once per connection, as the server does.
class Replayer {
 public:
  virtual ~Replayer() = default;
  // Returns the number of transactions that had to be run again (PostgreSQL serialization
  // failures, which the server also retries).
  virtual int replay(const Trace& trace) = 0;
  // Bytes of the cells read, so that nothing is optimised away.
  std::size_t bytesRead = 0;
};

// url: "sqlite:PATH" or a libpq URI (the one the server uses).
std::unique_ptr<Replayer> openReplayer(const std::string& url);

}  // namespace e2e
