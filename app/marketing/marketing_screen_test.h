// A fixture for the marketing screens headless against the local backend: the owner of a new
// organization, the screen under a router of a few routes, and the taps, typing and reads the
// tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app::testing {

inline ui::Finder keyed(const std::string& k) {
  return ui::find::byKey(ui::ValueKey(k));
}

class MarketingScreenTest : public OwnerBackendTest {
 protected:
  using OwnerBackendTest::OwnerBackendTest;

  // A page that only names itself, standing in for a screen the tested one opens.
  static ui::RouteEntry standIn(std::string name, std::string path, std::string said) {
    return {std::move(name), std::move(path), [said](ui::BuildContext&, const ui::RouterState&) {
              return ui::Scaffold({.body = ui::Text(said)});
            }};
  }
  void show(ui::WidgetTester& t, std::vector<ui::RouteEntry> routes, const std::string& location,
            ui::Brightness b = ui::Brightness::light) {
    router_ = std::make_shared<ui::Router>(
        ui::RouterConfig{.routes = std::move(routes), .initialLocation = location});
    auto r = router_;
    t.setBrightness(b);
    t.pumpWidget(ui::App(
        {.theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(ui::Brightness::dark).toThemeData(),
         .themeMode = ui::ThemeMode::system,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [r](ui::BuildContext&) { return ui::RouterView({.router = r}); }}));
    t.pump();
  }
  // Reads of the organization's rows of a table fail until `allowReads`; a column in the divisor
  // keeps the planner from folding the error into every organization's reads, and only members
  // are hit: the policy runs before other tests' filters on every row they scan.
  void failReads(const std::string& table, const std::string& orgColumn,
                 const std::string& textColumn = "name") {
    sql("create policy " + failPolicy(table) + " on public." + table +
        " as restrictive for select to authenticated using (case when " + orgColumn + " = '" +
        org_ + "'::uuid and public.is_org_member('" + org_ + "'::uuid) then 1 / (0 * length(" +
        textColumn + ")) = 1 else true end)");
  }
  void allowReads(const std::string& table) {
    sql("drop policy " + failPolicy(table) + " on public." + table);
  }
  std::string failPolicy(const std::string& table) {
    std::string policy = "mk_fail_" + table + "_" + org_;
    std::replace(policy.begin(), policy.end(), '-', '_');
    return policy;
  }
  static void gone(ui::WidgetTester& t, const std::string& key) {
    t.pumpUntil([&] { return !t.exists(keyed(key)); }, key + " gone");
    t.pumpAndSettle();
  }
  static void tap(ui::WidgetTester& t, const std::string& key) {
    t.ensureVisible(keyed(key));
    t.tap(keyed(key));
    t.pumpAndSettle();
  }
  static ui::Finder field(const std::string& key) {
    return ui::find::descendant(keyed(key), ui::find::byKind("EditableText"));
  }
  static std::string text(ui::WidgetTester& t, const std::string& key) {
    return t.props<ui::EditableTextProps>(field(key)).text;
  }
  static bool editable(ui::WidgetTester& t, const std::string& key) {
    return t.props<ui::EditableTextProps>(field(key)).enabled;
  }
  static void type(ui::WidgetTester& t, const std::string& key, const std::string& value) {
    t.ensureVisible(keyed(key));
    t.enterText(field(key), value);
    t.pump();
  }
  static const ui::ToggleProps& toggle(ui::WidgetTester& t, const std::string& key) {
    return t.props<ui::ToggleProps>(ui::find::descendant(keyed(key), ui::find::byKind("Toggle")));
  }
  static bool enabled(ui::WidgetTester& t, const std::string& key) {
    return t.props<ui::ButtonProps>(ui::find::descendant(keyed(key), ui::find::byKind("Button")))
        .enabled;
  }
  // Waits for what the screen says and lets the snack bar go.
  static std::string said(ui::WidgetTester& t) {
    t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the snack bar");
    std::string text = t.snackBarText();
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
    return text;
  }
  static void picture(ui::WidgetTester& t, const std::string& name) {
    EXPECT_TRUE(ui::EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(base::testing::buildPath("app/marketing") + "/" + name + ".png"));
  }

  std::shared_ptr<ui::Router> router_;
};

}  // namespace app::testing
