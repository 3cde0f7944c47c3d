// A device of the benchmarks that read or write the local database: a fresh copy of the base
// database in a temporary folder, migrated and without jobs, removed at the end; and the wait that
// turns the main loop until a future is done.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/sync/sync_context.h"
#include "bench/main_loop_wait.h"
#include "platform/prefs/preferences.h"

namespace bench {

struct BenchDevice {
  std::filesystem::path dir;
  std::shared_ptr<sqlite::Database> db;
  BenchDevice() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "baltrune_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    fs::copy_file(app::baseDatabaseAssetPath(), dir / "client_list.db");
    db = sqlite::Database::open((dir / "client_list.db").string());
    app::applySqliteSchemaMigrations(*db).get();
    db->execute("DELETE FROM local_jobs").get();
  }
  ~BenchDevice() {
    db->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  app::SyncContext ctx(std::shared_ptr<supabase::SupabaseClient> client,
                       std::string organizationId) const {
    app::SyncContext ctx;
    ctx.db = db;
    ctx.client = std::move(client);
    ctx.prefs = std::make_shared<prefs::InMemoryPreferences>();
    ctx.organizationId = std::move(organizationId);
    return ctx;
  }
};

}  // namespace bench
