/*
 * Gives tests scratch folders and database files, and reads a schema back as text that can be
 * compared. ManagedDatabase works on the one shared SQLiteManager, so two of them must not be
 * alive at once.
 */
#include "app/backend/sqlite/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/backend/sqlite/sqlite_manager.h"
#include "base/run_loop.h"

namespace app::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "baltrune_local_XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

ManagedDatabase::ManagedDatabase() {
  SQLiteManager::resetForTesting();
  // The folder must be set before initialize(), which opens the database there.
  SQLiteManager::setDatabasesDirectoryOverride(dir_.path().string());
  base::runUntil(SQLiteManager::instance().initialize());
  db_ = SQLiteManager::database();
}

ManagedDatabase::~ManagedDatabase() {
  // The handle goes before the manager is reset; dir_ is deleted only after this body ends.
  db_.reset();
  SQLiteManager::resetForTesting();
  SQLiteManager::setDatabasesDirectoryOverride(std::nullopt);
}

std::map<std::string, std::set<std::string>> schemaOf(sqlite::Database& db) {
  std::map<std::string, std::set<std::string>> out;
  auto tables =
      db.rawQuery("SELECT name, type FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'").get();
  for (const auto& t : tables) {
    const std::string name = t["name"].asText();
    if (t["type"].textView() == "index") {
      out["index"].insert(name);
      continue;
    }
    // A trigger has no columns, so it leaves no entry.
    auto columns = db.rawQuery("PRAGMA table_info(" + name + ")").get();
    for (const auto& c : columns) {
      // A column "synced INTEGER NOT NULL DEFAULT 0" becomes "synced INTEGER 1 0".
      std::string dflt = c["dflt_value"].isNull() ? "-" : c["dflt_value"].asText();
      out[name].insert(c["name"].asText() + " " + c["type"].asText() + " " +
                       std::to_string(c["notnull"].asInteger()) + " " + dflt);
    }
  }
  return out;
}

std::shared_ptr<sqlite::Database> databaseFromSql(const std::string& path, const std::string& sql) {
  auto db = sqlite::Database::open(path);
  db->execute(sql).get();
  return db;
}

}  // namespace app::testing
