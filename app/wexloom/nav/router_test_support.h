// The app's router shown in a headless window, with the stores its real screens read when they
// open; stand-in screens show each argument under the key "arg-" + its name.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom/nav/nav.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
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
  void open(const std::string& location, base::Json extra = nullptr) {
    (void)router->push(location, std::move(extra));
    settle();
  }
  // The locations of the page stack, bottom first.
  std::vector<std::string> stack() const {
    std::vector<std::string> out;
    for (const ui::RouterPage& p : router->pages()) out.push_back(p.state.location);
    return out;
  }
  // The text of the field at `at`.
  std::string field(const ui::Finder& at) {
    return t
        .props<ui::EditableTextProps>(ui::find::descendant(at, ui::find::byKind("EditableText")))
        .text;
  }
  std::string field(const char* key) { return field(ui::find::byKey(ui::ValueKey(key))); }
  void type(const ui::Finder& at, const std::string& text) {
    t.ensureVisible(at);
    t.enterText(at, text);
  }
  void type(const char* key, const std::string& text) {
    type(ui::find::byKey(ui::ValueKey(key)), text);
  }
  void tapKey(const std::string& key) {
    t.ensureVisible(ui::find::byKey(ui::ValueKey(key)));
    t.tap(ui::find::byKey(ui::ValueKey(key)));
    settle();
  }
  bool enabled(const std::string& key) {
    return t.props<ui::ButtonProps>(ui::find::byKey(ui::ValueKey(key))).enabled;
  }
  bool shows(const std::string& s) { return t.exists(ui::find::text(s)); }
  // Lets the snack bar that is shown go, so that what lies under it can be tapped.
  void waitOutSnackBar() {
    t.pump(std::chrono::seconds(5));
    t.pump(std::chrono::seconds(1));
  }

  // The line a stand-in shows for one argument ("name: value"), or none when it shows none.
  std::optional<std::string> arg(const std::string& name) {
    const auto key = ui::find::byKey(ui::ValueKey("arg-" + name));
    if (t.findAll(key).empty()) return std::nullopt;
    return t.props<ui::RawTextProps>(key).text;
  }
};

}  // namespace app::testing
