/*
 * Opens the database a URL names, migrates its schema, loads demo data on request and builds the
 * App on top. The order matters: the folder must exist before SQLite opens the file, and the
 * migration must run before databaseEmpty reads OPERADOR.
 */
#include "server/app/embedded.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>

#include "server/storage/migrate.hpp"

namespace server::app {

std::string defaultDatabaseUrl() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::filesystem::path(h) / ".local" / "share";
  else
    base = ".";
  return "sqlite:" + (base / "pag16000" / "pag16000.db").string();
}

bool databaseEmpty(storage::Db& db) {
  auto tx = db.begin(storage::Mode::Read);
  return tx.query("SELECT COUNT(*) FROM OPERADOR")[0].integer(0) == 0;
}

Embedded openEmbedded(const std::string& url, bool demo, const AppOptions& options,
                      const DemoOptions& demoOptions) {
  if (url.starts_with("sqlite:")) {
    // Drops the seven characters of "sqlite:". A bare name such as sqlite:x.db has no parent path,
    // so no folder is made.
    std::filesystem::path p = url.substr(7);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  }
  Embedded e;
  e.db = storage::Db::open(url);
  int version = storage::migrate(*e.db);
  spdlog::info("database {} at schema version {}", e.db->describe(), version);
  if (demo && databaseEmpty(*e.db)) {
    if (const DemoLoader* load = demoLoader()) {
      (*load)(*e.db, demoOptions);
      e.demoLoaded = true;
      spdlog::info("demo: data loaded");
    } else {
      spdlog::warn("demo: this build has no demo data to load");
    }
  }
  // Returning the Embedded moves only the unique_ptr, so the Db passed here keeps its address.
  e.app = std::make_unique<App>(*e.db, methods(), queries(), options);
  return e;
}

}  // namespace server::app
