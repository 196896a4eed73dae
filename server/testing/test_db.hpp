#pragma once
// A fresh, migrated database for one test: a SQLite file in its own temporary folder, or a
// schema of its own in the PostgreSQL database named by PAG_TEST_PG_URL (dropped afterwards).
//
//   class MyTest : public ::testing::TestWithParam<server::storage::Dialect> {};
//   TEST_P(MyTest, Works) { server::testkit::TestDb t(GetParam()); auto tx = t.db().begin(...); }
//   INSTANTIATE_TEST_SUITE_P(Db, MyTest, ::testing::ValuesIn(server::testkit::dialects()),
//                            server::testkit::dialectTestName);

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/storage/db.hpp"

namespace server::testkit {

// SQLite always; PostgreSQL too when PAG_TEST_PG_URL is set.
std::vector<storage::Dialect> dialects();

// For INSTANTIATE_TEST_SUITE_P: "sqlite" / "postgresql".
template <class Info>
std::string dialectTestName(const Info& info) {
  return std::string(storage::dialectName(info.param));
}

class TestDb {
 public:
  // migrate = false leaves the database empty.
  explicit TestDb(storage::Dialect dialect, bool migrate = true,
                  const storage::Options& options = {});
  ~TestDb();
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  storage::Db& db() { return *db_; }
  // A URL that opens the same database again (another pool, as a second server would).
  const std::string& url() const { return url_; }
  storage::Dialect dialect() const { return dialect_; }
  // Drops and reopens the pool (a server restart).
  void reopen(const storage::Options& options = {});

 private:
  storage::Dialect dialect_;
  std::filesystem::path dir_;  // SQLite
  std::string schema_;         // PostgreSQL
  std::string url_;
  std::unique_ptr<storage::Db> db_;
  // Opened with the database and kept: dropping the schema must not need a new connection,
  // which can fail when a fixture is destroyed at process exit.
  std::unique_ptr<storage::Db> admin_;
};

}  // namespace server::testkit
