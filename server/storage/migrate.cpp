#include "server/storage/migrate.hpp"

#include <algorithm>

#include <ctime>

namespace server::storage {

namespace {

constexpr DialectSql kCreateVersions{
    "CREATE TABLE IF NOT EXISTS SCHEMA_VERSAO (NRVERSAO INTEGER NOT NULL PRIMARY KEY, "
    "NMMIGRACAO TEXT NOT NULL, DTAPLICACAO INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SCHEMA_VERSAO (NRVERSAO INTEGER NOT NULL PRIMARY KEY, "
    "NMMIGRACAO VARCHAR(100) NOT NULL, DTAPLICACAO BIGINT NOT NULL)"};

int currentVersion(Transaction& tx) {
  Result r = tx.query("SELECT COALESCE(MAX(NRVERSAO), 0) FROM SCHEMA_VERSAO");
  return static_cast<int>(r[0].integer(0));
}

// Several servers may start together against one PostgreSQL database: the first takes the
// lock and migrates, the others wait and then find nothing to do.
void lockMigrations(Transaction& tx) {
  if (tx.dialect() == Dialect::Postgresql) tx.query("SELECT pg_advisory_xact_lock(16000)");
}

}  // namespace

int schemaVersion(Db& db) {
  auto tx = db.begin(Mode::Read);
  Result r = tx.query(DialectSql{
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'SCHEMA_VERSAO'",
      "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
      "AND lower(table_name) = 'schema_versao'"});
  if (r[0].integer(0) == 0) return 0;
  return currentVersion(tx);
}

int migrate(Db& db) {
  return migrate(db, embeddedMigrations());
}

int migrate(Db& db, const std::vector<Migration>& migrations) {
  int known = migrations.empty() ? 0 : migrations.back().number;
  {
    auto tx = db.begin(Mode::Write);
    lockMigrations(tx);
    tx.exec(kCreateVersions);
    int current = currentVersion(tx);
    if (current > known)
      throw Error(Error::Kind::Other, "the database schema is at version " +
                                          std::to_string(current) + ", newer than this server (" +
                                          std::to_string(known) + ")");
    tx.commit();
  }
  int version = 0;
  for (const Migration& m : migrations) {
    auto tx = db.begin(Mode::Write);
    lockMigrations(tx);
    // Each number is applied once, whatever higher ones a database already has: migrations
    // made side by side land in any order (a database at 8 still gets a 5 added after it).
    if (!tx.query("SELECT 1 FROM SCHEMA_VERSAO WHERE NRVERSAO = ?", {m.number}).empty()) {
      version = std::max(version, currentVersion(tx));
      continue;
    }
    std::string_view text = tx.dialect() == Dialect::Sqlite ? m.sqlite : m.postgresql;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      throw Error(Error::Kind::Other, "migration " + m.name + " has no text for " +
                                          std::string(dialectName(tx.dialect())));
    try {
      tx.script(text);
    } catch (const Error& e) {
      throw Error(e.kind(), "migration " + m.name + ": " + e.what());
    }
    tx.exec("INSERT INTO SCHEMA_VERSAO (NRVERSAO, NMMIGRACAO, DTAPLICACAO) VALUES (?, ?, ?)",
            {m.number, m.name, static_cast<std::int64_t>(std::time(nullptr))});
    version = std::max(version, currentVersion(tx));
    tx.commit();
  }
  return version;
}

}  // namespace server::storage
