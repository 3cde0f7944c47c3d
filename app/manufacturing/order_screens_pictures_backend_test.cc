// Pictures of the returns list, the raise-return sheet with a covered machine, and the sales
// order list, margin view and detail, in both themes, against the local backend, for a developer
// to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/rma_screens.h"
#include "app/manufacturing/sales_order_screens.h"
#include "app/services/returns/rma_service.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Each test seeds its own rows through the services and raw SQL, then calls pictures() once for
// each screen. The one explicit check on a picture is that its PNG was written; how it looks is
// left to whoever opens it.
class OrderScreensPictures : public app::testing::OwnerBackendTest {
 protected:
  OrderScreensPictures() : OwnerBackendTest({.tag = "order-pictures", .organization = "Pictures Co"}) {}

  // Each picture in both themes: `home` shown, `ready` awaited, then `more` run before the picture.
  void pictures(const std::string& name, const std::function<Widget()>& home,
                const std::function<bool(WidgetTester&)>& ready,
                const std::function<void(WidgetTester&)>& more = {}) {
    // An unset variable and one set to nothing both fall back to the temporary folder.
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    // Each theme gets a new tester and a new `home()`, so the taps in `more` start from an
    // untouched screen both times. On a shared screen, the second tap on a toggle would start from
    // the state the first one left.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      WidgetTester t({.size = {900, 720}});
      t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                        .localizationsDelegates = AppLocalizations::delegates(),
                        .home = home()}));
      // `more` runs before the wait for `ready`, so `ready` can ask for something that only the
      // taps bring up, such as the field inside the raise-return sheet.
      if (more) more(t);
      t.pumpUntil([&] { return ready(t); }, name);
      // `ready` can turn true while something is still moving, so a further 600 ms is pumped
      // before the picture is taken.
      t.pump(std::chrono::milliseconds(600));
      // For example, "returns-list" gives returns-list-light.png and returns-list-dark.png.
      const std::string path = folder + "/" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    }
  }
};

TEST_F(OrderScreensPictures, ReturnsAndTheRaiseSheet) {
  auto& rmas = RmaService::instance();
  const Rma pump = wait(rmas.create({.direction = RmaDirection::fromCustomer,
                                     .failureReason = RmaFailure::failedInField,
                                     .machineSerial = "TB-2291",
                                     .partNumber = "PUMP-40",
                                     .serialNumber = "P-7781",
                                     .underWarranty = true}));
  const Rma valve = wait(rmas.create({.failureReason = RmaFailure::deadOnArrival,
                                      .partNumber = "VALVE-12"}));
  wait(rmas.setStatus(valve.id, "credited", 1250));
  wait(rmas.create({.partNumber = "SENSOR-3"}));
  pictures("returns-list", [] { return std::make_shared<RmaListScreen>(); },
           [&](WidgetTester& t) { return t.exists(find::textContaining(pump.rmaNumber)); },
           [](WidgetTester& t) {
             // The filter is tapped only once it exists and the loading mark has gone. After the
             // tap, pictures() still waits for the pump return's number to show.
             t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("rma-filter"))); }, "list");
             t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("rma-loading"))); }, "load");
             t.tap(find::byKey(ValueKey("rma-filter")));
           });

  // The serial matches the one typed into the sheet below. The shipping date is relative to now,
  // so the machine stays 20 days old whenever the test runs.
  sql("insert into public.machines (organization_id, machine_serial, shipped_at) values "
      "($1::uuid, 'TB-2291', now() - interval '20 days')",
      {org_});
  pictures(
      "raise-return-sheet",
      [] {
        return Scaffold({.body = Builder({.builder = [](BuildContext& c) {
                           BuildContext* ctx = &c;
                           return TextButton({.key = ValueKey("open"),
                                              .onPressed = [ctx] {
                                                // The press handler is synchronous, so the sheet's
                                                // future is let go here instead of being awaited.
                                                base::unawaited(
                                                    showRaiseRmaSheet(*ctx, std::nullopt, "TB-2291"));
                                              },
                                              .child = Text("Open")});
                         }})});
      },
      [](WidgetTester& t) { return t.exists(find::byKey(ValueKey("rma-warranty"))); },
      [](WidgetTester& t) {
        t.tap(find::byKey(ValueKey("open")));
        t.pump(std::chrono::milliseconds(400));
      });
}

TEST_F(OrderScreensPictures, SalesOrders) {
  const std::int64_t bom = std::stoll(value(
      "insert into public.assembly_boms (organization_id, name, assembly_number) "
      "values ($1::uuid, 'Dump body 12 ft', 'ASM-12') returning id::text",
      {org_}));
  auto& orders = SalesOrderService::instance();
  // Only the first line carries a `bomId`. The order comes to 2 × 18500 + 650 = 37650.
  const SalesOrder first = wait(orders.createOrder(
      {{.bomId = bom, .description = "Dump body 12 ft", .qty = 2, .unitPrice = 18500},
       {.description = "Delivery and hook-up", .qty = 1, .unitPrice = 650}}));
  // Builds are launched by line id, so the saved lines are read back first.
  const std::vector<SalesOrderItem> items = wait(orders.getItems(first.id));
  for (const auto& item : items)
    if (item.bomId) wait(orders.launchBuildForLine(item.id));
  // This must follow the launch, since before it there is no build order for the update to match.
  // It puts 14200 + 6100 = 20300 of cost on each build of the order.
  sql("update public.build_orders set material_cost = 14200, labor_cost = 6100 "
      "where sales_order_id = $1::bigint",
      {std::to_string(first.id)});
  // A second order with no build gives the list a plain row beside the costed one.
  wait(orders.createOrder({{.description = "Spare tailgate", .qty = 1, .unitPrice = 2400}}));

  const auto list = [] { return std::make_shared<SalesOrderListScreen>(); };
  const auto listed = [&](WidgetTester& t) {
    return t.exists(find::byKey(ValueKey("so-order-" + std::to_string(first.id))));
  };
  pictures("sales-order-list", list, listed);
  pictures("sales-order-margin", list,
           [](WidgetTester& t) { return t.exists(find::text("SO margin")); },
           [&](WidgetTester& t) {
             // The mode is switched only after the first order is listed, so the margin view opens
             // over loaded orders.
             t.pumpUntil([&] { return listed(t); }, "the orders");
             t.tap(find::byKey(ValueKey("so-mode")));
           });
  // The awaited text names a build order, so this picture depends on the launch above.
  pictures("sales-order-detail",
           [&] { return std::make_shared<SalesOrderDetailScreen>(first.id); },
           [](WidgetTester& t) { return t.exists(find::textContaining(" · BO #")); });
}

}  // namespace
}  // namespace app
