#pragma once
// Backups of a SQLite database. `backup` copies it while the server runs (SQLite's online
// backup: one consistent snapshot, the server's writers go on meanwhile); `restore` checks a
// copy (that it is a database of this program, of a schema version it knows, whole by SQLite's
// integrity check) and puts it in place of the database, only while no server has it open.
// PostgreSQL is copied with pg_dump and pg_restore (docs/administration.md).

#include <filesystem>
#include <string>

namespace server::admin {

struct BackupInfo {
  int schemaVersion = 0;
  std::int64_t pages = 0;
};

// `url` is the database's sqlite:PATH. The copy is written beside `file` and renamed onto it
// when whole, so a failed backup leaves no half file. Throws Error.
BackupInfo backupSqlite(const std::string& url, const std::filesystem::path& file);
// Throws Error, leaving the database as it was, when the copy fails a check or the database
// is in use.
BackupInfo restoreSqlite(const std::string& url, const std::filesystem::path& file);
// The checks of restore alone.
BackupInfo checkBackup(const std::filesystem::path& file);

}  // namespace server::admin
