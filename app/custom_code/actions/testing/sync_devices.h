// Simulated devices for the sync tests: each has its own local database (made from the base
// database and migrated), preference store and backend client signed in as its user.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/testing/device_process.h"
#include "app/services/sync/sync_context.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

// A user signed up on the backend; gives the e-mail.
inline std::string signUpUser(const supabase::testing::BackendEnv& env, const std::string& tag) {
  auto client = supabase::SupabaseClient::create(env.url, env.anonKey);
  const std::string email = supabase::testing::uniqueEmail(tag);
  supabase::testing::wait(client->auth().signUp(email, kDevicePassword));
  client->dispose();
  return email;
}

class Device {
 public:
  // url: where the device reaches the backend (a fault proxy in between, or the backend).
  Device(const supabase::testing::BackendEnv& env, const std::string& email,
         std::string organizationId, const std::string& url = "") {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    client_ = supabase::SupabaseClient::create(url.empty() ? env.url : url, env.anonKey);
    supabase::testing::wait(client_->auth().signInWithPassword(email, kDevicePassword));
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    org_ = std::move(organizationId);
  }
  ~Device() { client_->dispose(); }

  SyncContext ctx() const {
    SyncContext c;
    c.db = db_;
    c.client = client_;
    c.prefs = prefs_;
    c.organizationId = org_;
    return c;
  }
  void switchOrganization(std::string org) { org_ = std::move(org); }
  sqlite::Database& db() const { return *db_; }
  prefs::Preferences& prefs() const { return *prefs_; }

 private:
  ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::string org_;
};

}  // namespace app::testing
