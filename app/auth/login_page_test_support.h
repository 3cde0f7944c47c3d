// The login page under a router with the places it leads to, for headless tests.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/login_page.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/l10n/app_localizations.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app::testing {

inline std::string describe(double height, bool keyboard) {
  return "height " + std::to_string(int(height)) + (keyboard ? " with keyboard" : "");
}

// Waits on the real main loop (the backend answers there) while the page draws its frames.
inline void pumpUntil(ui::WidgetTester& t, const std::function<bool()>& done, const char* what) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      ADD_FAILURE() << "timed out waiting for " << what;
      return;
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    t.pump(std::chrono::milliseconds(1));
  }
  t.pumpAndSettle();
}

struct LoginPageHarness {
  // The page asks about biometric unlock when it opens: keep its store and preferences here.
  LoginPageHarness() {
    prefs::Preferences::setInstanceForTesting(prefs);
    BiometricAuthService::instance().setStorage(biometricStore);
  }
  ~LoginPageHarness() {
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  std::shared_ptr<ui::Router> router;
  std::shared_ptr<prefs::InMemoryPreferences> prefs = std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<InMemorySecureStorage> biometricStore = std::make_shared<InMemorySecureStorage>();
  bool checkServer = false;  // as the app's own route opens the page

  // Opens "/LoginPage" (with its query) and lets the entrance animations finish.
  void open(ui::WidgetTester& t, const std::string& location = kLoginPath) {
    auto placeholder = [](std::string text) {
      return [text](ui::BuildContext&, const ui::RouterState&) {
        return ui::Scaffold({.body = ui::Text(text)});
      };
    };
    router = std::make_shared<ui::Router>(ui::RouterConfig{
        .routes = {{kLoginRouteName, kLoginPath,
                    [check = checkServer](ui::BuildContext&, const ui::RouterState& s) {
                      return LoginPage({.queryParameters = s.queryParameters,
                                        .checkServer = check});
                    }},
                   {"Home", "/", placeholder("Home page")},
                   {"Onboarding", "/onboarding", placeholder("Onboarding page")},
                   {"Jobs", "/jobs", placeholder("Jobs page")},
                   {"SupabaseConfig", "/supabase-config", placeholder("Self-hosted backend screen")}},
        .initialLocation = location});
    auto r = router;
    t.pumpWidget(ui::App({.localizationsDelegates = AppLocalizations::delegates(),
                          .navigatorBuilder = [r](ui::BuildContext&) {
                            return ui::RouterView({.router = r});
                          }}));
    t.pumpAndSettle();
  }
};

}  // namespace app::testing
