// The stock screens' tests: a signed-in owner's organization (the inventory fixture), the screen
// on a router whose "/create-part" stands in for the part editor, and pictures of the screen.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app::testing {

inline ui::Finder keyed(const std::string& key) {
  return ui::find::byKey(ui::ValueKey(key));
}

class StockScreenTest : public InventoryFixture {
 protected:
  void TearDown() override {
    for (const auto& policy : failing_) sql("drop policy if exists " + policy);
    InventoryFixture::TearDown();
  }

  // Reads of this organization's rows of the table fail while the test runs; the division by
  // zero depends on the row, so no other organization's query meets it.
  // Only members of this organization are hit: the policy runs before other tests' filters on
  // every row they scan.
  void failReads(const std::string& table) {
    std::string name = "stock_fail_" + table + "_" + org_;
    std::replace(name.begin(), name.end(), '-', '_');
    sql("create policy " + name + " on public." + table +
        " as restrictive for select to authenticated using (case when organization_id = '" + org_ +
        "'::uuid and public.is_org_member('" + org_ +
        "'::uuid) then 1 / (length(organization_id::text) - 36) = 1 else true end)");
    failing_.push_back(name + " on public." + table);
  }

  std::int64_t partWith(const std::string& number, const std::string& description,
                        const std::string& barcode, const std::string& tracking = "none") {
    return insertId(
        "insert into public.parts (organization_id, part_number, description, barcode, "
        "tracking_mode, is_active) values ($1, nullif($2, ''), nullif($3, ''), nullif($4, ''), "
        "$5, true)",
        {org_, number, description, barcode, tracking});
  }

  // The screen at `location` among `routes`, plus "/create-part": a page whose one button
  // saves a part (when saveOnCreate_) with the handed-over barcode and part number, and closes.
  void show(const std::string& location, std::vector<ui::RouteEntry> routes,
            ui::Brightness brightness, std::optional<ui::Locale> locale = {}) {
    using namespace ui;
    routes.push_back(
        {"CreatePart", "/create-part", [this](BuildContext&, const RouterState& s) -> Widget {
           const base::Json extra = s.extraMap();
           handedOver_.push_back(extra.dump());
           return Scaffold({.body = Builder({.builder = [this, extra](BuildContext& c) {
                              BuildContext* ctx = &c;
                              return TextButton(
                                  {.key = ValueKey("create-part-save"),
                                   .onPressed =
                                       [this, ctx, extra] {
                                         if (saveOnCreate_)
                                           partWith(extra.value("partNumber", "MADE-AT-DESK"),
                                                    "New part", extra.value("barcode", ""));
                                         Router::of(*ctx).popPage();
                                       },
                                   .child = Text("create part")});
                            }})});
         }});
    RouterConfig config{.initialLocation = location};
    config.routes = std::move(routes);
    router_ = std::make_shared<Router>(std::move(config));
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .locale = std::move(locale),
        .supportedLocales = AppLocalizations::supportedLocales(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder = [r = router_](BuildContext&) { return RouterView({.router = r}); },
    }));
  }

  void snackIs(const std::string& text) {
    t_.pumpUntil([&] { return t_.snackBarText() == text; }, "the message " + text);
  }

  // A PNG of the window in BALTRUNE_SHOTS_DIR, else the build folder's "shots".
  void picture(const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : base::testing::buildPath("shots");
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::EngineLayout::of(t_.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  ui::WidgetTester t_{{.size = {1100, 1400}}};
  std::shared_ptr<ui::Router> router_;
  std::vector<std::string> handedOver_;  // the extra maps "/create-part" was opened with
  bool saveOnCreate_ = true;
  std::vector<std::string> failing_;  // policies to drop
};

}  // namespace app::testing
