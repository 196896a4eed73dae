/*
 * Copies a live SQLite database into a single backup file, checks such a file, and puts one back
 * in place of the database. Both directions go through copy, which uses SQLite's online backup,
 * and inspect judges a file by its integrity and its schema version. A backup gets its final name
 * only after passing inspect; a restore checks the file before it touches the target, and
 * afterwards migrates the result. Failures come out as exceptions, and Handle closes the
 * connections on the way.
 */
#include "server/admin/backup.hpp"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "server/admin/error.hpp"
#include "server/storage/migrate.hpp"

namespace server::admin {
namespace {

class Handle {
 public:
  Handle(const std::filesystem::path& path, int flags) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails, and its message lives in
      // that connection, so the text is copied before the close. The close must happen here
      // because the destructor does not run for a constructor that throws.
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error("não foi possível abrir " + path.string() + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
  }
  ~Handle() { sqlite3_close(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  sqlite3* get() const { return db_; }

  // The first column of the first row, as text; nullopt when the statement fails.
  std::optional<std::string> scalar(const char* sql, std::string* error = nullptr) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      if (error) *error = sqlite3_errmsg(db_);
      sqlite3_finalize(st);
      return std::nullopt;
    }
    int rc = sqlite3_step(st);
    std::optional<std::string> out;
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // A NULL column and a statement without rows both give an empty text, so that nullopt is
      // left to mean failure alone. inspect relies on this: MAX over an empty table is one NULL
      // row.
      out = t ? reinterpret_cast<const char*>(t) : "";
    } else if (rc == SQLITE_DONE) {
      out = "";
    } else if (error) {
      *error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Drops the seven characters of "sqlite:", so "sqlite:/dados/a.db" gives "/dados/a.db" and
// "sqlite:a.db" a path relative to the working folder.
std::filesystem::path pathOf(const std::string& url) {
  if (!url.starts_with("sqlite:"))
    throw Error(
        "backup e restore são do SQLite; no PostgreSQL use pg_dump e pg_restore "
        "(docs/administration.md)");
  return url.substr(7);
}

// Copies every page of `from` into `to` in one step: one snapshot of the source. A writer of
// the source holding its lock only delays the start.
void copy(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  // A failed start is reported on the destination connection, which is why the message is read
  // from to.
  if (!b) throw Error(std::string("cópia não iniciada: ") + sqlite3_errmsg(to));
  int rc;
  for (int tries = 0;; ++tries) {
    rc = sqlite3_backup_step(b, -1);
    // Waits up to 500 times 20 ms, about 10 seconds, besides any busy timeout the connections
    // have. Other errors end the loop at once.
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 500) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    break;
  }
  // The backup object is released before the throw; rc still holds the result of the last step.
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) throw Error(std::string("cópia interrompida: ") + sqlite3_errstr(rc));
}

int knownVersion() {
  int v = 0;
  for (const auto& m : storage::embeddedMigrations()) v = std::max(v, m.number);
  return v;
}

// The order matters: the integrity check also exposes a file that is not a database at all, and
// only then is the version table read. A missing table and an empty one are both refused.
BackupInfo inspect(const Handle& h, const std::string& what) {
  std::string error;
  auto ok = h.scalar("PRAGMA integrity_check", &error);
  if (!ok) throw Error(what + " não é um banco SQLite legível: " + error);
  if (*ok != "ok") throw Error(what + " está danificado: " + *ok);
  auto version = h.scalar("SELECT MAX(NRVERSAO) FROM SCHEMA_VERSAO", &error);
  if (!version || version->empty()) throw Error(what + " não é um banco do pag16000");
  BackupInfo info;
  info.schemaVersion = std::stoi(*version);
  // Migrations only bring an older schema forward. With a program at version 7, a copy at 5 is
  // accepted and one at 9 is refused.
  if (info.schemaVersion > knownVersion())
    throw Error(what + " tem o esquema versão " + *version +
                ", mais novo que este programa (versão " + std::to_string(knownVersion()) + ")");
  info.pages = std::stoll(h.scalar("PRAGMA page_count").value_or("0"));
  return info;
}

}  // namespace

BackupInfo backupSqlite(const std::string& url, const std::filesystem::path& file) {
  std::filesystem::path source = pathOf(url);
  if (!std::filesystem::exists(source)) throw Error("banco não encontrado: " + source.string());
  // The copy is made beside the final file, on the same file system, so the rename can put it in
  // place in one move. An earlier backup of that name stays intact until the new one has been
  // checked.
  std::filesystem::path partial = file;
  partial += ".parcial";
  std::filesystem::remove(partial);
  BackupInfo info;
  try {
    Handle from(source, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(from.get(), 5000);
    {
      // This block closes the copy before it is renamed.
      Handle to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      copy(from.get(), to.get());
      // The copy is one file: no write-ahead log beside it.
      to.scalar("PRAGMA journal_mode=DELETE");
      info = inspect(to, "a cópia");
    }
    std::filesystem::rename(partial, file);
  } catch (...) {
    std::filesystem::remove(partial);
    throw;
  }
  return info;
}

BackupInfo checkBackup(const std::filesystem::path& file) {
  if (!std::filesystem::is_regular_file(file))
    throw Error("cópia não encontrada: " + file.string());
  Handle h(file, SQLITE_OPEN_READONLY);
  return inspect(h, "a cópia " + file.string());
}

BackupInfo restoreSqlite(const std::string& url, const std::filesystem::path& file) {
  std::filesystem::path target = pathOf(url);
  // A missing, damaged or too new file is refused here, while the target is still untouched.
  BackupInfo info = checkBackup(file);
  // A bare file name has no parent path, and so no folder to create.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  {
    Handle from(file, SQLITE_OPEN_READONLY);
    Handle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_busy_timeout(to.get(), 0);
    // Leaving the write-ahead log needs the database to itself: any server that has it open
    // (even idle) keeps it, so this is the check that none runs.
    std::string error;
    auto mode = to.scalar("PRAGMA journal_mode=DELETE", &error);
    if (!mode || *mode != "delete")
      throw Error("o banco " + target.string() +
                  " está em uso: pare o servidor (e o programa de mesa que o usa) antes de "
                  "restaurar");
    copy(from.get(), to.get());
    to.scalar("PRAGMA journal_mode=WAL");
    auto check = to.scalar("PRAGMA integrity_check");
    if (!check || *check != "ok") throw Error("o banco restaurado não passou na verificação");
  }
  // A copy of an older version is brought up to this program's schema, as a start would.
  auto db = storage::Db::open(url);
  info.schemaVersion = storage::migrate(*db);
  return info;
}

}  // namespace server::admin
