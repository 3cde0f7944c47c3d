// Shared helpers of the local database tests: a scratch folder, a migrated database made from the
// built base database,.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/sqlite/database.h"

namespace app::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points the manager at a scratch folder, opens it from the base database and gives the database.
// The manager is reset again when the object goes.
class ManagedDatabase {
 public:
  ManagedDatabase();
  ~ManagedDatabase();
  sqlite::Database& db() const { return *db_; }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
};

// Every table's columns as "name type notnull default" lines, and every index by name.
std::map<std::string, std::set<std::string>> schemaOf(sqlite::Database& db);

// Runs a script on a new database file (a fixture of an older schema).
std::shared_ptr<sqlite::Database> databaseFromSql(const std::string& path, const std::string& sql);

}  // namespace app::testing
