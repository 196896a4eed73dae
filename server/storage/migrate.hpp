#pragma once
// Schema migrations: numbered SQL files per dialect, embedded in the binary at build time
// (server/schema/migrations/NNNN_name.sqlite.sql and NNNN_name.pg.sql), applied in order, each
// inside its own transaction together with the record of its number in SCHEMA_VERSAO.

#include <string>
#include <string_view>
#include <vector>

#include "server/storage/db.hpp"

namespace server::storage {

struct Migration {
  int number = 0;
  std::string name;  // "0001_auth"
  std::string_view sqlite;
  std::string_view postgresql;
};

// Every embedded migration, in order.
const std::vector<Migration>& embeddedMigrations();

// The highest applied number, 0 for an empty database.
int schemaVersion(Db& db);
// Applies what is missing; returns the resulting version. Safe to run again and from several
// servers at once. Throws Error when the database is newer than this program knows.
int migrate(Db& db);
int migrate(Db& db, const std::vector<Migration>& migrations);

}  // namespace server::storage
