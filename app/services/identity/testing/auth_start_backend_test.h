// A start of the auth service against the local backend, as a program starts it: the backend
// client made over a keyring (its in-memory stand-in) and preferences of this test's own, the
// debug console kept for the lines the service prints. The auth service starts once per process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

class AuthStartBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    prefs::Preferences::setInstanceForTesting(prefs_);
    SupabaseConfigService::instance().setStorage(keyring_);
    supabase::testing::wait(SupabaseConfigService::instance().saveConfig(env_.url, env_.anonKey));
    supabase::testing::wait(SupaLoom::initialize());
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    supabase::testing::wait(AuthService::instance().eventsHandled());
    supabase::testing::wait(AuthService::instance().backgroundWork());
    AuthService::instance().clearSignedInState();
    base::setDebugConsoleSink(nullptr);
    SupaLoom::dispose();
    SupabaseConfigService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // This run's client ends and the next start makes its own over the same keyring.
  static void relaunch() {
    SupaLoom::dispose();
    supabase::testing::wait(SupaLoom::initialize());
  }
  bool printed(const std::string& line) const {
    return std::find(console_.begin(), console_.end(), line) != console_.end();
  }

  supabase::testing::BackendEnv env_;
  std::shared_ptr<InMemorySecureStorage> keyring_ = std::make_shared<InMemorySecureStorage>();
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::vector<std::string> console_;
};

}  // namespace app::testing
