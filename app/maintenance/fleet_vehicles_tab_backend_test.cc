// The fleet tab and the meter reading dialog against the local backend: the empty state, the
// vehicle and due cards, the prompts of due reminders one after another and stopped by leaving,
// a failed load, and what each reading asks for and records.
#include "app/maintenance/fleet_vehicles_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/maintenance/fleet_screens_fixture.h"
#include "engine/core/builders.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;
using testing::keyed;

// Hosts the tab behind a switch, so a test can remove it while a dialog it opened is still on
// screen. The removal tests rest on that gap: the dialog's buttons still work, but the page that
// asked is gone.
class FleetTabTest : public testing::FleetScreensTest {
 protected:
  FleetTabTest() : FleetScreensTest("fleet-tab") {}

  // The tab on a page that the test can take it off.
  void pumpTab(WidgetTester& t) {
    // Each build stores the setter again, so leaveTab() acts on the live host. The builder
    // captures the fixture, which is fine because every tester is a local of the test body and
    // ends before the fixture does.
    pumpApp(t, StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& setState) {
              setTabShown_ = setState;
              return Scaffold({.body = tabShown_ ? make<FleetVehiclesTab>() : Text("Elsewhere")});
            }}));
  }
  // Needs an earlier pumpTab(), since the setter is empty until the host has been built. The swap
  // shows only at the next frame, so callers pump right after it.
  void leaveTab() {
    setTabShown_([&] { tabShown_ = false; });
  }
  // The title carries the vehicle's label, which lets a test with two due vehicles tell whose
  // prompt is open.
  bool prompting(WidgetTester& t, const FleetVehiclesRow& v) {
    return t.exists(find::text("Meter reading · " + v.displayLabel()));
  }

  bool tabShown_ = true;
  StateSetter setTabShown_;
};

TEST_F(FleetTabTest, AnEmptyFleetShowsItsOwnAddButtonAndNoDueSection) {
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return t.exists(find::text("No fleet vehicles yet.")); }, "the empty card");
  EXPECT_TRUE(t.exists(find::text("Add company trucks and the trailers they tow.")));
  EXPECT_TRUE(t.exists(keyed("fleet-empty-add")));
  EXPECT_FALSE(t.exists(find::text("Due now")));
  EXPECT_EQ(t.snackBarText(), "");
}

TEST_F(FleetTabTest, VehiclesShowTheirFactsAndDueSchedulesTheirVehicle) {
  const auto bare = vehicle();
  const auto van = vehicle({{"unit_number", "7"}, {"make", "Ford"}, {"model", "Transit"},
                            {"mileage", 52000}, {"asset_kind", "vehicle"}});
  // The van's 52000 has passed 50000, so this schedule must be listed. The next one, at 90000, is
  // still ahead and must leave no trace on the page.
  const auto oil = schedule(van, "Oil & filter", "50000");
  schedule(van, "Brakes", "90000");  // not due
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return t.exists(find::text("Due now")); }, "the due section");
  EXPECT_TRUE(t.exists(find::descendant(keyed("fleet-vehicle-" + std::to_string(bare)),
                                        find::text("No mileage on file"))));
  // The expected text comes from the stored row's own subtitle(), so the test checks that the card
  // shows it without fixing its wording.
  const FleetVehiclesRow row = loaded(van);
  EXPECT_TRUE(t.exists(find::descendant(keyed("fleet-vehicle-" + std::to_string(van)),
                                        find::text(row.subtitle()))));
  // Read back from the database so that dueLabel() works on the stored columns. It is then given
  // 52000, the same mileage the van was stored with.
  const FleetMaintenanceSchedulesRow due(
      rows("select * from public.fleet_maintenance_schedules where id = $1::bigint",
           {std::to_string(oil)})[0]);
  const Finder card = keyed("fleet-due-" + std::to_string(oil));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Oil & filter"))));
  EXPECT_TRUE(t.exists(find::descendant(
      card, find::text("Unit 7 · Ford Transit\n" + due.dueLabel(52000)))));
  EXPECT_FALSE(t.exists(find::text("Brakes")));
}

TEST_F(FleetTabTest, AddingEditingAndVisitingReloadTheList) {
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return t.exists(keyed("fleet-empty-add")); }, "the empty card");
  t.tap(keyed("fleet-empty-add"));
  t.pumpUntil([&] { return t.exists(find::text("Add fleet vehicle")); }, "the editor");
  t.enterText(keyed("vehicle-make"), "Isuzu");
  t.enterText(keyed("fleet-unit"), "5");
  t.tap(keyed("fleet-save"));
  t.pumpUntil([&] { return t.exists(find::text("Unit 5 · Isuzu")); }, "the new vehicle");

  // A long press opens the editor on the vehicle, while the plain tap further down opens its page.
  t.longPress(find::text("Unit 5 · Isuzu"));
  t.pumpUntil([&] { return t.exists(find::text("Edit vehicle")); }, "the editor on it");
  t.enterText(keyed("fleet-unit"), "6");
  t.tap(keyed("fleet-save"));
  t.pumpUntil([&] { return t.exists(find::text("Unit 6 · Isuzu")); }, "the edit");

  // Back from the vehicle's page, the list is read again.
  t.tap(find::text("Unit 6 · Isuzu"));
  t.pumpUntil([&] { return t.exists(find::text("Maintenance schedules")); }, "the page");
  // The number is changed directly in the database, where the tab can't notice it. "Unit 8" can
  // therefore appear only if coming back reads the list again.
  sql("update public.fleet_vehicles set unit_number = '8' where organization_id = $1::uuid",
      {org_});
  t.tap(keyed("app-bar-back"));
  t.pumpUntil([&] { return t.exists(find::text("Unit 8 · Isuzu")); }, "the reload");
}

TEST_F(FleetTabTest, DueRemindersArePromptedInTurnAndLeavingStopsThem) {
  const Json due{{"meter_reminder_enabled", true}, {"meter_reminder_cadence", "weekly"},
                 {"mileage", 100}};
  // Copies the shared columns before adding the unit number, so the two vehicles differ in nothing
  // else.
  auto dueVehicle = [&](const char* unit) {
    Json columns = due;
    columns["unit_number"] = unit;
    return vehicle(columns);
  };
  dueVehicle("A");
  dueVehicle("B");
  // Clears both stamps, since the first half of the test leaves them set and the reminders would
  // no longer count as due in the second half.
  auto neverPrompted = [&] {
    sql("update public.fleet_vehicles set last_meter_prompt_at = null, last_meter_recorded_at = "
        "null where organization_id = $1::uuid",
        {org_});
  };
  // The expected order of prompts is taken from the service's list, not from the order of
  // creation, so the test doesn't depend on how the fleet is sorted.
  const auto fleet = wait(FleetVehicleService::instance().listFleet());
  // An assertion that ends the test, because the next lines index both rows.
  ASSERT_EQ(fleet.size(), 2u);
  const FleetVehiclesRow& first = fleet[0];
  const FleetVehiclesRow& second = fleet[1];
  {
    WidgetTester t;
    pumpTab(t);
    t.pumpUntil([&] { return prompting(t, first); }, "the first prompt");
    EXPECT_FALSE(prompting(t, second));
    EXPECT_TRUE(t.exists(find::text("Enter the current reading (weekly reminder).")));
    t.tap(keyed("meter-later"));
    t.pumpUntil([&] { return prompting(t, second); }, "the second prompt");
    // The spaces are deliberate: the reading must still be stored as 250.
    t.enterText(keyed("meter-mileage"), " 250 ");
    t.tap(keyed("meter-save"));
    t.pumpUntil([&] { return t.snackBarText() == "Meter reading saved."; }, "the reading");
    // Later stamped only the prompt.
    const Json a = vehicleRow(first.id());
    EXPECT_FALSE(a["last_meter_prompt_at"].is_null());
    EXPECT_TRUE(a["last_meter_recorded_at"].is_null());
    EXPECT_EQ(a["mileage"], 100);
    EXPECT_EQ(vehicleRow(second.id())["mileage"], 250);
  }
  neverPrompted();
  {
    WidgetTester t;
    pumpTab(t);
    t.pumpUntil([&] { return prompting(t, first); }, "the first prompt again");
    // Leaves while the first prompt is open. Answering it afterwards would normally bring up the
    // second one, as the first half showed.
    leaveTab();
    t.pump();
    t.tap(keyed("meter-later"));
    t.pumpAndSettle();
    EXPECT_FALSE(prompting(t, second));
    // The stamp is written before a reading is asked for, so a null here proves the second
    // vehicle's turn never began, not just that its dialog wasn't seen.
    EXPECT_TRUE(vehicleRow(second.id())["last_meter_prompt_at"].is_null());
  }
}

// The prompt outlives the tab it was asked from: saved then, it used to read the gone tab.
TEST_F(FleetTabTest, APromptSavedAfterLeavingTheTabRecordsNothing) {
  const auto id = vehicle({{"meter_reminder_enabled", true}, {"mileage", 100}});
  const FleetVehiclesRow row = loaded(id);
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return prompting(t, row); }, "the prompt");
  leaveTab();
  t.pump();
  t.enterText(keyed("meter-mileage"), "250");
  t.tap(keyed("meter-save"));
  // Lets everything the tap started run out, so that the missing snack bar and the unchanged row
  // below aren't merely checked too early.
  t.pumpAndSettle();
  EXPECT_FALSE(prompting(t, row));
  EXPECT_EQ(t.snackBarText(), "");
  const Json stored = vehicleRow(id);
  EXPECT_TRUE(stored["last_meter_recorded_at"].is_null());
  EXPECT_EQ(stored["mileage"], 100);
}

// The editor outlives the tab too: saved then, a failed save told its snack on the gone tab.
TEST_F(FleetTabTest, AnEditorSavedAfterLeavingTheTabStoresNothing) {
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return t.exists(keyed("fleet-empty-add")); }, "the empty card");
  t.tap(keyed("fleet-empty-add"));
  t.pumpUntil([&] { return t.exists(keyed("fleet-save")); }, "the editor");
  t.pumpAndSettle();
  t.enterText(keyed("vehicle-make"), "Isuzu");
  leaveTab();
  t.pump();
  // With the organization gone, a save that went ahead would fail and say so. The empty snack bar
  // below thus tells a save that stopped from one that failed, and the count confirms that nothing
  // was stored.
  dropOrganization();
  t.tap(keyed("fleet-save"));
  t.pumpAndSettle();
  restoreOrganization();
  EXPECT_FALSE(t.exists(keyed("fleet-save")));
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_EQ(value("select count(*)::text from public.fleet_vehicles where organization_id = "
                  "$1::uuid",
                  {org_}),
            "0");
}

TEST_F(FleetTabTest, AFailedFirstLoadShowsTheEmptyStateAndTheFailure) {
  // One vehicle is stored on purpose: the empty card then comes from the failed load and not from
  // an empty fleet.
  vehicle({{"make", "Ford"}});
  dropOrganization();
  WidgetTester t;
  pumpTab(t);
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  EXPECT_EQ(t.snackBarText(),
            std::string("Could not load fleet: ") + FleetVehicleService::kNoOrganization);
  EXPECT_TRUE(t.exists(find::text("No fleet vehicles yet.")));
  restoreOrganization();
}

// Opens the dialog straight from a button, without the tab, so each test decides through the
// vehicle's columns what is asked.
class MeterDialogTest : public testing::FleetScreensTest {
 protected:
  MeterDialogTest() : FleetScreensTest("fleet-meter") {}

  // The row is read before the button is shown and captured by value, so the dialog works from the
  // vehicle as it was then. The callback returns a finished future, so the opener doesn't wait for
  // the dialog to close.
  void open(WidgetTester& t, std::int64_t id) {
    const FleetVehiclesRow row = loaded(id);
    // A task of the page around the button, left to it as the app's pages leave theirs.
    pumpOpener(t, [row](BuildContext& c) {
      (void)showFleetMeterReadingDialog(*c.findAncestorState<StateBase>(), row);
      return base::readyFuture();
    });
    t.pumpUntil([&] { return t.exists(keyed("meter-save")); }, "the dialog");
  }
};

TEST_F(MeterDialogTest, AsksWhatTheReminderWants) {
  // With both flags off the dialog falls back to asking for mileage, so it never opens without a
  // field. The last case sets only the hours flag and leaves the mileage flag as the fixture
  // stores it.
  const struct {
    const char* name;
    Json columns;
    bool mileage, hours;
  } cases[] = {
      {"hours only", {{"meter_reminder_mileage", false}, {"meter_reminder_engine_hours", true}},
       false, true},
      {"neither asks", {{"meter_reminder_mileage", false}, {"meter_reminder_engine_hours", false}},
       true, false},
      {"both", {{"meter_reminder_engine_hours", true}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    open(t, vehicle(c.columns));
    EXPECT_EQ(t.exists(keyed("meter-mileage")), c.mileage);
    EXPECT_EQ(t.exists(keyed("meter-hours")), c.hours);
    // No cadence stored: the sentence names none.
    EXPECT_TRUE(t.exists(find::text("Enter the current reading.")));
  }
}

// Blank hours are accepted, unlike blank mileage. The reading is stamped as recorded, the stored
// 900 is kept and not cleared, and the hours stay null.
TEST_F(MeterDialogTest, HoursOnlySavedBlankStampsAReadingWithNeitherValue) {
  const auto id = vehicle({{"meter_reminder_mileage", false},
                           {"meter_reminder_engine_hours", true},
                           {"mileage", 900}});
  WidgetTester t;
  open(t, id);
  t.tap(keyed("meter-save"));
  t.pumpUntil([&] { return t.snackBarText() == "Meter reading saved."; }, "the reading");
  const Json row = vehicleRow(id);
  EXPECT_FALSE(row["last_meter_recorded_at"].is_null());
  EXPECT_EQ(row["mileage"], 900);
  EXPECT_TRUE(row["engine_hours"].is_null());
}

// The refusal used to close the dialog, losing what was typed.
TEST_F(MeterDialogTest, AMissingMileageRecordsNothingAndKeepsTheDialog) {
  // Empty text, a thousands comma, letters and a negative number are all refused with the same
  // message, so "12,500" is not read as 12500 or cut to 12.
  for (const char* typed : {"", "12,500", "abc", "-3"}) {
    SCOPED_TRACE(typed);
    const auto id = vehicle({{"mileage", 900}});
    WidgetTester t;
    open(t, id);
    t.enterText(keyed("meter-mileage"), typed);
    t.tap(keyed("meter-save"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(keyed("meter-save"))) << "the dialog stays";
    EXPECT_TRUE(
        t.exists(find::descendant(keyed("meter-mileage"), find::text("Mileage is required."))));
    EXPECT_EQ(fieldText(t, "meter-mileage"), typed);
    const Json row = vehicleRow(id);
    EXPECT_TRUE(row["last_meter_recorded_at"].is_null());
    // The prompt is stamped when the dialog is opened, so this is set although the reading was
    // refused.
    EXPECT_FALSE(row["last_meter_prompt_at"].is_null());
  }
}

}  // namespace
}  // namespace app
