// A local database of its own for a benchmark: the manager opens it in a fresh folder under /tmp,
// and both go when the object does.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "base/run_loop.h"

namespace bench {

class ScratchLocalDatabase {
 public:
  explicit ScratchLocalDatabase(const std::string& tag) {
    std::string pattern = "/tmp/baltrune_" + tag + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir_);
    base::runUntil(app::SQLiteManager::instance().initialize());
  }
  ~ScratchLocalDatabase() {
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchLocalDatabase(const ScratchLocalDatabase&) = delete;
  ScratchLocalDatabase& operator=(const ScratchLocalDatabase&) = delete;

  // The database file, for a bare connection of the benchmark's own.
  std::string file() const { return dir_ + "/client_list.db"; }

 private:
  std::string dir_;
};

}  // namespace bench
