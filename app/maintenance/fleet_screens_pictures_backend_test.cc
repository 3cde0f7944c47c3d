// Pictures of the fleet tab, the vehicle page, the editor for a vehicle and for a trailer, and the expense
// dialog in both themes, for a developer to look at (BALTRUNE_SHOTS_DIR, else the test's
// temporary folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/maintenance/fleet_expense_dialog.h"
#include "app/maintenance/fleet_screens_fixture.h"
#include "app/maintenance/fleet_vehicle_detail_screen.h"
#include "app/maintenance/fleet_vehicle_editor.h"
#include "app/maintenance/fleet_vehicles_tab.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "engine/core/navigator.h"
#include "engine/layout/frame_layout.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::keyed;

// Each picture is taken with a tester of its own, so nothing of one theme or screen carries over
// into the next. Only the rows in the backend build up from one picture to the following one.
class FleetPicturesTest : public testing::FleetScreensTest {
 protected:
  FleetPicturesTest() : FleetScreensTest("fleet-pictures") {}

  // Each flow in light and dark, pictured once `ready` holds.
  // With `home`, that page is pictured instead of a flow opened from a button.
  void picture(const std::string& name, std::function<base::Future<void>(BuildContext&)> flow,
               std::function<void(WidgetTester&)> ready, Widget home = Widget()) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // An unset variable and an empty one both fall back to the temporary folder.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      WidgetTester t({.size = {900, 980}, .brightness = b});
      // With a home the flow is never run, which is why the tab's call passes one that returns at
      // once.
      if (home)
        pumpApp(t, Scaffold({.body = home}));
      else
        pumpOpener(t, flow);
      // `ready` waits for the rows from the backend and settling then ends what still moves, so
      // the picture shows loaded content at rest.
      ready(t);
      t.pumpAndSettle();
      const std::string path =
          folder + "/" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
      // An EXPECT and not an ASSERT: a light picture that can't be written still lets the dark one
      // be tried. The name "fleet-detail" gives fleet-detail-light.png and fleet-detail-dark.png.
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    }
  }
};

TEST_F(FleetPicturesTest, ThePageTheEditorAndTheExpenseDialog) {
  // At 52000 miles the schedule due at 50000 is past and the one due at 90000 is not, so the page
  // shows a tinted card beside a plain one.
  const auto van = vehicle({{"unit_number", "7"}, {"year", 2019}, {"make", "Ford"},
                            {"model", "Transit 250"}, {"mileage", 52000}, {"gvwr_lbs", 9070},
                            {"max_trailer_lbs", 7500}, {"license_plate", "8TRK221"},
                            {"meter_reminder_enabled", true}, {"meter_reminder_cadence", "weekly"},
                            {"last_meter_recorded_at", "2025-12-31T00:00:00Z"},
                            {"notes", "Ladder rack, shelving"}});
  const auto oil = schedule(van, "Oil & filter", "50000");
  schedule(van, "Brakes", "90000");
  expense(van, "fuel", 86.4, "2025-12-03");
  // Linked by id to the oil schedule, so that card gets an expense line and this expense names the
  // schedule.
  expense(van, "service", 129.99, "2025-11-20", std::to_string(oil));
  picture(
      "fleet-detail",
      [van](BuildContext& c) -> base::Future<void> {
        co_await Navigator::push(
            c, PageRoute([van](BuildContext&) { return make<FleetVehicleDetailScreen>(van); }));
      },
      [](WidgetTester& t) {
        t.pumpUntil([&] { return t.exists(find::text("Maintenance schedules")); }, "the page");
      });

  // Added after the page's picture and before the tab's, so the tab has a trailer next to the van.
  vehicle({{"nickname", "Big flatbed"}, {"asset_kind", "trailer"}, {"gvwr_lbs", 14000}});
  picture(
      "fleet-tab", [](BuildContext&) -> base::Future<void> { co_return; },
      [](WidgetTester& t) {
        t.pumpUntil([&] { return t.exists(find::text("Due now")); }, "the tab");
      },
      make<FleetVehiclesTab>());

  const FleetVehiclesRow row = loaded(van);
  picture(
      "fleet-editor-vehicle",
      [row](BuildContext& c) {
        (void)showFleetVehicleEditor(testing::pageOf(c), row);
        // The editor's result is dropped and the flow ends at once, while the editor stays open
        // for the picture.
        return base::readyFuture();
      },
      [](WidgetTester& t) {
        t.pumpUntil([&] { return t.exists(keyed("fleet-save")); }, "the editor");
      });
  const auto trailer = vehicle({{"nickname", "Big flatbed"}, {"asset_kind", "trailer"},
                                {"gvwr_lbs", 14000}, {"tongue_weight_lbs", 1400},
                                {"curb_weight_lbs", 3200}});
  const FleetVehiclesRow trailerRow = loaded(trailer);
  picture(
      "fleet-editor-trailer",
      [trailerRow](BuildContext& c) {
        (void)showFleetVehicleEditor(testing::pageOf(c), trailerRow);
        return base::readyFuture();
      },
      [](WidgetTester& t) {
        t.pumpUntil([&] { return t.exists(keyed("fleet-save")); }, "the editor");
        // Brings the tongue weight field into view before the picture is taken.
        t.ensureVisible(keyed("fleet-tongue"));
      });

  const auto schedules = wait(FleetMaintenanceService::instance().listSchedulesForVehicle(van));
  picture(
      "fleet-expense-dialog",
      [schedules, row, oil](BuildContext& c) {
        (void)showFleetExpenseDialog(testing::pageOf(c), schedules, row, oil);
        return base::readyFuture();
      },
      [](WidgetTester& t) {
        t.pumpUntil([&] { return t.exists(keyed("fleet-expense-save")); }, "the dialog");
      });
}

}  // namespace
}  // namespace app
