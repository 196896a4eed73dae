#pragma once
// The application server inside another program (the desktop's embedded default, the client's
// in-process tests): a database opened and migrated, the demo data loaded into it when empty,
// and an App over every registered method and query. Link `pag_server`.

#include <memory>
#include <string>

#include "server/app/app.hpp"
#include "server/storage/db.hpp"

namespace server::app {

// sqlite:$XDG_DATA_HOME/pag16000/pag16000.db, or under ~/.local/share when XDG_DATA_HOME is
// unset.
std::string defaultDatabaseUrl();

struct Embedded {
  std::unique_ptr<storage::Db> db;
  std::unique_ptr<App> app;
  bool demoLoaded = false;  // true when this call loaded the demo data
};

// Creates the SQLite file's folder when needed. With demo, an empty database (no operator yet)
// gets the demo data first; the demo password then comes from PAG16000_DEMO_PASSWORD or
// auth::demoPassword().
Embedded openEmbedded(const std::string& url, bool demo, const AppOptions& options = {},
                      const DemoOptions& demoOptions = {});

}  // namespace server::app
