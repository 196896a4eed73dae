/*
 * Gives each test a database of its own and takes it away afterwards. The constructor makes the
 * temporary folder or schema, builds a URL that leads to it, then opens the pool through that URL
 * and migrates it if asked. Reopening uses the same URL, so the data survives.
 */
#include "server/testing/test_db.hpp"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "server/storage/migrate.hpp"

namespace server::testkit {

namespace {

std::string pgUrl() {
  const char* u = std::getenv("PAG_TEST_PG_URL");
  return u ? u : "";
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}());
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 12; ++i) s.push_back(hex[rng() % 16]);
  return s;
}

void adminExec(storage::Db& admin, const std::string& sql) {
  auto tx = admin.begin(storage::Mode::Write);
  tx.script(sql);
  tx.commit();
}

}  // namespace

std::vector<storage::Dialect> dialects() {
  std::vector<storage::Dialect> d{storage::Dialect::Sqlite};
  if (!pgUrl().empty()) d.push_back(storage::Dialect::Postgresql);
  return d;
}

TestDb::TestDb(storage::Dialect dialect, bool migrate, const storage::Options& options)
    : dialect_(dialect) {
  if (dialect == storage::Dialect::Sqlite) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    dir_ = tmpl;
    url_ = "sqlite:" + (dir_ / "test.db").string();
  } else {
    if (pgUrl().empty()) throw std::runtime_error("PAG_TEST_PG_URL is not set");
    // Lowercase hex after "t_" is a valid unquoted identifier, so the name can go into SQL and the
    // URL as it is.
    schema_ = "t_" + randomSuffix();
    storage::Options o;
    o.poolSize = 1;
    admin_ = storage::Db::open(pgUrl(), o);
    adminExec(*admin_, "CREATE SCHEMA " + schema_);
    std::string base = pgUrl();
    // The options value sits inside the query string, so its "=" is written %3D. A base URL that
    // already has a "?" is extended with "&".
    url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
           schema_;
  }
  db_ = storage::Db::open(url_, options);
  if (migrate) storage::migrate(*db_);
}

TestDb::~TestDb() {
  // The pool closes first, so it no longer uses the schema or folder being removed.
  db_.reset();
  try {
    if (admin_) adminExec(*admin_, "DROP SCHEMA " + schema_ + " CASCADE");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  } catch (const std::exception&) {
    // A leftover temporary schema or folder is harmless.
  }
}

void TestDb::reopen(const storage::Options& options) {
  db_.reset();
  db_ = storage::Db::open(url_, options);
}

}  // namespace server::testkit
