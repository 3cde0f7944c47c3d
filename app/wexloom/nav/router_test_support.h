// The app's router shown in a headless window, with the stores its real screens read when they
// open; stand-in screens show each argument under the key "arg-" + its name.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom/nav/nav.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/prefs/preferences.h"

namespace app::testing {

struct RouterHarness {
  std::shared_ptr<prefs::InMemoryPreferences> prefs =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<InMemorySecureStorage> store = std::make_shared<InMemorySecureStorage>();
  ui::WidgetTester t;
  std::shared_ptr<ui::Router> router;

  // Before the auth service is ready the rules let every location through.
  explicit RouterHarness(std::optional<std::string> initialRoute = std::nullopt)
      : router(createRouter(
            AppStateNotifier::instance(),
            {.initialRoute = std::move(initialRoute), .facts = [] { return RedirectFacts{}; }})) {
    prefs::Preferences::setInstanceForTesting(prefs);
    BiometricAuthService::instance().setStorage(store);
    t.setWindowSize({1280, 800});
    t.pumpWidget(ui::App({.localizationsDelegates = AppLocalizations::delegates(),
                          .navigatorBuilder = [this](ui::BuildContext&) {
                            return ui::RouterView(
                                {.router = router, .navigatorKey = appNavigatorKey()});
                          }}));
  }
  ~RouterHarness() {
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  void settle() {
    t.pump();
    t.pump(std::chrono::milliseconds(500));
  }
  void go(const std::string& location, base::Json extra = nullptr) {
    router->go(location, std::move(extra));
    settle();
  }
  // The line a stand-in shows for one argument ("name: value"), or none when it shows none.
  std::optional<std::string> arg(const std::string& name) {
    const auto key = ui::find::byKey(ui::ValueKey("arg-" + name));
    if (t.findAll(key).empty()) return std::nullopt;
    return t.props<ui::RawTextProps>(key).text;
  }
};

}  // namespace app::testing
