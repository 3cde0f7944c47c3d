// The vehicle page against the local backend: a gone vehicle closes it, the header's facts and
// reminder line, completing with its odometer, connecting expenses, adding and removing
// schedules, the meter prompt after the lists, and failures told with Retry or in a snack bar.
#include "app/maintenance/fleet_vehicle_detail_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/maintenance/fleet_expense_dialog.h"
#include "app/maintenance/fleet_vehicle_editor.h"
#include "app/maintenance/fleet_screens_fixture.h"
#include "engine/core/navigator.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/cards.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::keyed;

// Each test writes its rows through the fixture, opens the page on them and then checks both the
// widgets and what the database holds. A row's id is part of its card's key, so cards are found by
// id and not by their place in the list.
class FleetDetailTest : public testing::FleetScreensTest {
 protected:
  FleetDetailTest() : FleetScreensTest("fleet-detail") {}

  // The page pushed over a first one, as the fleet tab pushes it.
  void open(WidgetTester& t, std::int64_t id) {
    // The first page has to be there: the vehicle page closes itself by popping, and a test can
    // then see the opener again.
    pumpOpener(t, [id](BuildContext& c) -> base::Future<void> {
      co_await Navigator::push(c, PageRoute([id](BuildContext&) {
                                 return make<FleetVehicleDetailScreen>(id);
                               }));
    });
  }
  // The heading is built only with the loaded list, not with the spinner or the error, so finding
  // it means that the load is over.
  void loadedPage(WidgetTester& t) {
    t.pumpUntil([&] { return t.exists(find::text("Maintenance schedules")); }, "the page");
  }
  // Looks for the text inside the keyed widget only, since a title such as "Oil & filter" can
  // stand on a schedule's card and in an expense's line at once.
  Finder on(const std::string& key, const std::string& text) {
    return find::descendant(keyed(key), find::text(text));
  }
  // Settles twice: the menu has to be open before its entry can be tapped, and the entry's dialog
  // has to be in place before the test goes on.
  void menu(WidgetTester& t, std::int64_t scheduleId, const char* entry) {
    t.tap(keyed("fleet-schedule-menu-" + std::to_string(scheduleId)));
    t.pumpAndSettle();
    t.tap(find::text(entry));
    t.pumpAndSettle();
  }
  // Reads the stored row anew at each call, so a check sees what the page's write left. The id
  // must exist, as the first row is taken without a look at the size.
  Json scheduleRow(std::int64_t id) {
    return rows("select * from public.fleet_maintenance_schedules where id = $1::bigint",
                {std::to_string(id)})[0];
  }
};

// The editor's flow for a new vehicle; the flag it marks is its own, as the tester that shows it
// may go first.
base::Future<void> addVehicle(BuildContext& c, std::shared_ptr<bool> closed) {
  return testing::onPage<std::optional<FleetVehiclesRow>>(
      showFleetVehicleEditor(testing::pageOf(c)),
      [closed](std::optional<FleetVehiclesRow>) { *closed = true; });
}

TEST_F(FleetDetailTest, AVehicleThatIsGoneClosesThePage) {
  const auto id = vehicle({{"make", "Ford"}});
  // The row stays in the table and is only marked deleted, which the page has to treat as a
  // vehicle that is gone.
  sql("update public.fleet_vehicles set deleted_at = now() where id = $1::bigint",
      {std::to_string(id)});
  WidgetTester t;
  open(t, id);
  // "Open" is on the page below, so it shows up again only once the vehicle page has popped
  // itself.
  t.pumpUntil([&] { return t.exists(find::text("Open")); }, "the page closed");
  EXPECT_FALSE(t.exists(find::text("Fleet vehicle")));
}

TEST_F(FleetDetailTest, TheHeaderListsFactsTheReminderAndNotes) {
  // The notes have spaces around them and the mileage reminder is off, so the header must show
  // "lift kit" trimmed and a reminder line with hours alone.
  const auto id = vehicle({{"unit_number", "4"},
                           {"make", "Ram"},
                           {"notes", "  lift kit  "},
                           {"meter_reminder_enabled", true},
                           {"meter_reminder_cadence", "monthly"},
                           {"meter_reminder_mileage", false},
                           {"meter_reminder_engine_hours", true},
                           {"last_meter_recorded_at", "2025-12-31T00:00:00Z"}});
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  const FleetVehiclesRow row = loaded(id);
  EXPECT_TRUE(t.exists(find::text("Unit 4 · Ram")));
  // One text with line breaks holds the three facts in order: subtitle, reminder, notes. The
  // subtitle is taken from the row itself, so its wording is not fixed here.
  EXPECT_TRUE(t.exists(on("fleet-detail-header",
                          row.subtitle() + "\nReminder: every month · hours\nlift kit")));
  EXPECT_TRUE(t.exists(find::text("No expenses yet. Log fuel-ups, service, tolls, and more.")));
  EXPECT_TRUE(t.exists(
      find::text("No schedules yet. Add Oil & filter, cabin filter, or Sprinter Schedule A / B.")));
}

TEST_F(FleetDetailTest, CompletingPrefillsTheOdometerAndNeedsOne) {
  // One vehicle has a mileage and the other has none, to reach both sources of the odometer that
  // the dialog fills in.
  const auto withMileage = vehicle({{"mileage", 52000}});
  const auto without = vehicle();
  const auto a = schedule(withMileage, "Oil & filter", "50000");
  const auto b = schedule(without, "Cabin filter", "15000");
  {
    WidgetTester t;
    open(t, withMileage);
    loadedPage(t);
    t.tap(on("fleet-schedule-" + std::to_string(a), "Oil & filter"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Complete Oil & filter?")));
    EXPECT_TRUE(t.exists(find::text("Checklist:")));
    EXPECT_TRUE(t.exists(find::text("• Filter")));
    // The vehicle's 52000 wins over the 50000 at which the schedule is due.
    EXPECT_EQ(fieldText(t, "fleet-complete-odometer"), "52000");
    t.enterText(keyed("fleet-complete-odometer"), "52100");
    t.tap(keyed("fleet-complete-done"));
    t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the completion");
    EXPECT_EQ(t.snackBarText(), "Oil & filter completed — next due rolled.");
    // The typed 52100 is stored, not the 52000 that was filled in.
    EXPECT_EQ(scheduleRow(a)["last_odometer"], 52100);
  }
  {
    WidgetTester t;
    open(t, without);
    loadedPage(t);
    menu(t, b, "Mark completed");
    // Without a mileage the field falls back to the schedule's next due odometer, 15000.
    EXPECT_EQ(fieldText(t, "fleet-complete-odometer"), "15000");
    // The refusal used to close the dialog, losing what was typed.
    for (const char* typed : {"", "52,1OO", "-5"}) {
      // Nothing, letters among the digits ("1OO" has the letter O) and a negative number are each
      // refused in the same dialog, one after the other, which also shows that a refusal leaves it
      // usable.
      SCOPED_TRACE(typed);
      t.enterText(keyed("fleet-complete-odometer"), typed);
      t.tap(keyed("fleet-complete-done"));
      t.pumpAndSettle();
      EXPECT_TRUE(t.exists(find::text("Complete Cabin filter?"))) << "the dialog stays";
      EXPECT_TRUE(t.exists(
          find::descendant(keyed("fleet-complete-odometer"), find::text("Enter odometer miles."))));
      EXPECT_EQ(fieldText(t, "fleet-complete-odometer"), typed);
      // A refusal must not reach the backend, so the schedule still has no last odometer.
      EXPECT_TRUE(scheduleRow(b)["last_odometer"].is_null());
    }
  }
}

TEST_F(FleetDetailTest, AFailedCompletionIsToldAndChangesNothing) {
  const auto id = vehicle({{"mileage", 52000}});
  const auto s = schedule(id, "Oil & filter", "50000");
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  // Deleted behind the page's back after the load: the card is still there to act on, but the
  // service no longer finds its row.
  sql("delete from public.fleet_maintenance_schedules where id = $1::bigint",
      {std::to_string(s)});
  menu(t, s, "Mark completed");
  t.tap(keyed("fleet-complete-done"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  EXPECT_EQ(t.snackBarText(), "Could not complete: Schedule not found");
  // A failed completion does not load the page again, so the card stays although its row is gone.
  EXPECT_TRUE(t.exists(keyed("fleet-schedule-" + std::to_string(s))));
}

TEST_F(FleetDetailTest, AFailedAdditionIsTold) {
  const auto id = vehicle({{"mileage", 52000}});
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  // Taken away only after the page has loaded, so that the load passes and the addition is what
  // fails.
  dropOrganization();
  t.tap(keyed("fleet-add-schedule"));
  t.pumpAndSettle();
  t.tap(keyed("fleet-template-custom"));
  t.pumpAndSettle();
  t.enterText(keyed("fleet-custom-name"), "Glow plugs");
  t.tap(keyed("fleet-custom-add"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  // Put back as soon as the failure has shown, ahead of the checks.
  restoreOrganization();
  EXPECT_EQ(t.snackBarText(),
            std::string("Could not add schedule: ") + FleetVehicleService::kNoOrganization);
  EXPECT_TRUE(rows("select id from public.fleet_maintenance_schedules where fleet_vehicle_id = "
                   "$1::bigint",
                   {std::to_string(id)})
                  .empty());
}

TEST_F(FleetDetailTest, ExpenseCardsAndTheScheduleTheyPaidFor) {
  const auto id = vehicle({{"mileage", 30000}});
  const auto s = schedule(id, "Oil & filter", "50000");
  // Both expenses are linked to the same schedule, so the dates decide which one its card shows:
  // the $12.50 of December 3, not the $80.00 of November 2.
  const auto older = expense(id, "service", 80, "2025-11-02", std::to_string(s));
  const auto newer = expense(id, "fuel", 12.5, "2025-12-03", std::to_string(s));
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  // The due line is computed from the stored row at the vehicle's 30000 miles, so this check
  // covers which lines stand on the card and in what order, not how the due line is worded.
  EXPECT_TRUE(t.exists(find::descendant(keyed("fleet-schedule-" + std::to_string(s)),
                                        find::text(FleetMaintenanceSchedulesRow(scheduleRow(s))
                                                       .dueLabel(30000) +
                                                   "\n2 checklist items\nExpense $12.50"))));
  // The schedule's title ends the line because the expense is linked to it.
  EXPECT_TRUE(t.exists(on("fleet-expense-" + std::to_string(newer),
                          "1000 mi · Company card · Dec 3, 2025 · Oil & filter")));
  EXPECT_TRUE(t.exists(on("fleet-expense-" + std::to_string(older), "Service · $80.00")));
}

TEST_F(FleetDetailTest, ConnectingAnExpense) {
  const auto id = vehicle({{"mileage", 30000}});
  const auto s = schedule(id, "Oil & filter", "50000");
  {
    // Without expenses the dialog to log one opens at once, on this schedule.
    WidgetTester t;
    open(t, id);
    loadedPage(t);
    menu(t, s, "Connect expense");
    EXPECT_TRUE(t.exists(find::text("Log fleet expense")));
    EXPECT_TRUE(t.exists(on("fleet-expense-type", "Maintenance")));
    EXPECT_TRUE(t.exists(on("fleet-expense-schedule", "Oil & filter")));
  }
  // With one expense stored, the same menu entry opens the picker instead of the dialog for a new
  // expense.
  const auto receipt = expense(id, "service", 80, "2025-12-03");
  {
    WidgetTester t;
    open(t, id);
    loadedPage(t);
    menu(t, s, "Connect expense");
    EXPECT_TRUE(t.exists(find::text("Connect Oil & filter")));
    t.tap(keyed("fleet-connect-" + std::to_string(receipt)));
    t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the link");
    EXPECT_EQ(t.snackBarText(), "Oil & filter connected to that expense.");
    // The link is kept on the expense's row, so that is the row to check.
    EXPECT_EQ(rows("select maintenance_schedule_id from public.fleet_expenses where id = "
                   "$1::bigint",
                   {std::to_string(receipt)})[0]["maintenance_schedule_id"],
              s);
  }
}

TEST_F(FleetDetailTest, ADueScheduleIsTintedAndRemovedAtOnce) {
  const auto id = vehicle({{"mileage", 52000}});
  const auto due = schedule(id, "Oil & filter", "50000");
  const auto later = schedule(id, "Brakes", "90000");
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  // Reads the colour the card was given, so the check needs no pixels.
  auto colour = [&](std::int64_t s) {
    return t.props<CardPrimitiveProps>(keyed("fleet-schedule-" + std::to_string(s))).color;
  };
  // At 52000 miles the schedule due at 50000 is tinted and the one due at 90000 is not. The value
  // is the page's own tint and has to change with it.
  EXPECT_EQ(colour(due), Color(0x14FF9800));
  EXPECT_NE(colour(later), Color(0x14FF9800));
  menu(t, due, "Remove schedule");
  t.pumpUntil([&] { return !t.exists(keyed("fleet-schedule-" + std::to_string(due))); },
              "the removal");
  // The card goes but the row stays, marked as deleted; reading it by id still works for that
  // reason.
  EXPECT_FALSE(scheduleRow(due)["deleted_at"].is_null());
}

TEST_F(FleetDetailTest, ACustomIntervalComesOnlyFromItsOwnRow) {
  const auto id = vehicle({{"mileage", 1000}});
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  // A sheet dismissed without a choice adds nothing and asks nothing.
  t.tap(keyed("fleet-add-schedule"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add maintenance schedule")));
  // Tapping beside the sheet closes it without a choice, which the page must tell apart from the
  // choice of a custom interval.
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Add maintenance schedule")));
  EXPECT_FALSE(t.exists(find::text("Custom maintenance")));
  t.tap(keyed("fleet-add-schedule"));
  t.pumpAndSettle();
  t.tap(keyed("fleet-template-custom"));
  t.pumpAndSettle();
  // The dialog starts with 5000 miles and 180 days; the rest of the test counts on the miles.
  EXPECT_EQ(fieldText(t, "fleet-custom-miles"), "5000");
  EXPECT_EQ(fieldText(t, "fleet-custom-days"), "180");
  t.enterText(keyed("fleet-custom-name"), "  Glow plugs ");
  // An interval that is no whole number keeps the dialog open with the reason under it (it used
  // to close and add the schedule without that interval).
  const std::pair<const char*, const char*> refused[] = {
      {"ten", "Enter a number."},
      {"-1", "Negative numbers are not allowed."},
      {"2.5", "Enter a whole number."}};
  for (const auto& [typed, reason] : refused) {
    SCOPED_TRACE(typed);
    t.enterText(keyed("fleet-custom-miles"), typed);
    t.tap(keyed("fleet-custom-add"));
    t.pumpAndSettle();
    // An ASSERT, since the checks after it read a field that exists only while the dialog is open.
    ASSERT_TRUE(t.exists(find::text("Custom maintenance")));
    EXPECT_EQ(fieldText(t, "fleet-custom-miles"), typed);
    EXPECT_EQ(t.props<EditableTextProps>(keyed("fleet-custom-miles")).decoration.errorText,
              std::optional<std::string>(reason));
  }
  // A good number after three refusals must go through in the same dialog.
  t.enterText(keyed("fleet-custom-miles"), "5000");
  t.tap(keyed("fleet-custom-add"));
  t.pumpUntil([&] { return t.exists(find::text("Glow plugs")); }, "the new schedule");
  const Json added = rows("select * from public.fleet_maintenance_schedules where "
                          "fleet_vehicle_id = $1::bigint",
                          {std::to_string(id)});
  // Exactly one row: neither the dismissed sheet nor the three refusals may have added any.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["interval_miles"], 5000);
  // The next due odometer is the vehicle's mileage plus the interval: 1000 + 5000 = 6000.
  EXPECT_EQ(added[0]["next_due_odometer"], 6000);
}

TEST_F(FleetDetailTest, APlanFromTheSheetBecomesASchedule) {
  const auto id = vehicle({{"make", "Mercedes-Benz"}, {"mileage", 20000}});
  // Inserted before the page opens, because the page reads its templates while it loads and the
  // sheet only shows what was read then.
  const auto plan = std::stoll(value(
      "insert into public.fleet_maintenance_templates (organization_id, code, name, description, "
      "default_interval_miles, default_interval_days, checklist_json) values ($1::uuid, "
      "'SPRINTER_A', 'Sprinter Schedule A', 'Oil, filters and a look underneath', 10000, 365, "
      "'[\"Oil\"]') returning id::text",
      {org_}));
  WidgetTester t;
  open(t, id);
  loadedPage(t);
  t.tap(keyed("fleet-add-schedule"));
  t.pumpAndSettle();
  // The sheet's list scrolls within part of the screen, so the row is brought into view before the
  // tap.
  t.ensureVisible(keyed("fleet-template-" + std::to_string(plan)));
  t.tap(keyed("fleet-template-" + std::to_string(plan)));
  t.pumpUntil(
      [&] {
        // The plan's name stands in the sheet too, so it counts as the new schedule's title only
        // once the sheet has closed.
        return !t.exists(find::text("Add maintenance schedule")) &&
               t.exists(find::text("Sprinter Schedule A"));
      },
      "the new schedule");
  const Json added = rows("select * from public.fleet_maintenance_schedules where "
                          "fleet_vehicle_id = $1::bigint",
                          {std::to_string(id)});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["template_id"], plan);
  // 20000 miles on the vehicle and the plan's interval of 10000 make 30000.
  EXPECT_EQ(added[0]["next_due_odometer"], 30000);
}

TEST_F(FleetDetailTest, TheMeterPromptComesAfterTheListsAndTheHeaderIsReadAgain) {
  const auto id = vehicle({{"unit_number", "9"},
                           {"mileage", 400},
                           {"meter_reminder_enabled", true},
                           {"meter_reminder_cadence", "weekly"}});
  // With no reading recorded at all the reminder is due, whatever day the test runs on.
  sql("update public.fleet_vehicles set last_meter_recorded_at = null where id = $1::bigint",
      {std::to_string(id)});
  WidgetTester t;
  open(t, id);
  t.pumpUntil([&] { return t.exists(keyed("meter-save")); }, "the prompt");
  // The lists are already behind the prompt, so the prompt does not hold them up.
  EXPECT_TRUE(t.exists(find::text("Maintenance schedules")));
  t.enterText(keyed("meter-mileage"), "650");
  t.tap(keyed("meter-save"));
  // The header changes from 400 to 650 miles without the page being opened again.
  t.pumpUntil([&] { return t.exists(find::textContaining("650 mi")); }, "the fresh header");
}

TEST_F(FleetDetailTest, AFailedLoadShowsItsErrorAndRetryLoadsAgain) {
  const auto id = vehicle({{"make", "Ford"}});
  // Taken away before the page opens, so the very first load fails and there is no vehicle to keep
  // showing.
  dropOrganization();
  WidgetTester t;
  open(t, id);
  t.pumpUntil([&] { return t.exists(keyed("fleet-detail-retry")); }, "the failure");
  EXPECT_TRUE(t.exists(find::text(std::string("Could not load vehicle: ") +
                                  FleetVehicleService::kNoOrganization)));
  restoreOrganization();
  // Retry works on the same page: it loads in place and the error gives way to the vehicle.
  t.tap(keyed("fleet-detail-retry"));
  loadedPage(t);
  EXPECT_TRUE(t.exists(find::text("Ford")));
}

// The maintenance area's number fields, swept against what the backend stored: Custom
// maintenance's two intervals and the fleet editor's engine hours and ratings store what was
// typed (blank as none) or refuse it under themselves.
TEST_F(FleetDetailTest, TheMaintenanceFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  const auto id = vehicle({{"mileage", 1000}});
  const std::string vehicleId = std::to_string(id);
  // Queries at each call, so every case of the sweep sees what is stored at that moment.
  auto schedules = [&] {
    return rows("select interval_miles, interval_days from public.fleet_maintenance_schedules "
                "where fleet_vehicle_id = $1::bigint",
                {vehicleId});
  };
  // One tester serves both sweeps and is replaced for each case; the reference `open` returns is
  // good until the next `open`.
  std::unique_ptr<WidgetTester> t;
  const ui::testing::SweepScreen custom{
      .name = "custom maintenance",
      .fields = {"Every (miles)", "Or every (days)"},
      .open =
          [&]() -> WidgetTester& {
        // Clears the schedules of the case before, so that the first row found later can only come
        // from this one.
        sql("delete from public.fleet_maintenance_schedules where fleet_vehicle_id = $1::bigint",
            {vehicleId});
        // The old tester ends before the new one is made, so two are never alive together.
        t.reset();
        t = std::make_unique<WidgetTester>();
        open(*t, id);
        loadedPage(*t);
        t->tap(keyed("fleet-add-schedule"));
        t->pumpAndSettle();
        t->tap(keyed("fleet-template-custom"));
        t->pumpAndSettle();
        t->enterText(keyed("fleet-custom-name"), "Glow plugs");
        return *t;
      },
      .save =
          [&](WidgetTester& w) {
            w.tap(keyed("fleet-custom-add"));
            w.pumpAndSettle();
            // An open dialog means the number was refused and there is nothing to wait for.
            // Otherwise the new card is awaited, and by then the row is stored.
            if (!w.exists(find::text("Custom maintenance")))
              w.pumpUntil([&] { return w.exists(find::text("Glow plugs")); }, "the new schedule");
          },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        const Json stored = schedules();
        // No row means that nothing was saved; a row with a null column gives an empty number
        // instead, meaning saved as blank. The sweep needs the two kept apart.
        if (stored.empty()) return std::nullopt;
        const Json& v = stored[0][label == "Every (miles)" ? "interval_miles" : "interval_days"];
        if (v.is_null()) return ui::testing::SavedNumber{};
        return ui::testing::SavedNumber{v.get<double>()};
      }};
  // A new vehicle each case: what the save stored is the row it added. A flag of its own each case
  // too: the editor a refused case leaves open ends with its tester, after the next case began.
  std::string before;
  std::shared_ptr<bool> closed;
  // Label and column side by side: the labels become the editor's list of fields below, and
  // `saved` uses the same pairs to find the column, so a label must read exactly as the form shows
  // it.
  const std::pair<const char*, const char*> ratings[] = {
      {"Engine hours (optional)", "engine_hours"}, {"GVWR (lbs)", "gvwr_lbs"},
      {"Max trailer weight (lbs)", "max_trailer_lbs"}, {"GCWR (lbs)", "gcwr_lbs"},
      {"Max tongue / hitch (lbs)", "max_tongue_lbs"}, {"Curb weight (lbs)", "curb_weight_lbs"}};
  ui::testing::SweepScreen editor{
      .name = "fleet vehicle editor",
      .open =
          [&]() -> WidgetTester& {
        // The highest id before the save, or 0 when there are no vehicles yet. Whatever the case
        // adds gets a higher one.
        before = value("select coalesce(max(id), 0)::text from public.fleet_vehicles "
                       "where organization_id = $1::uuid",
                       {org_});
        closed = std::make_shared<bool>(false);
        t.reset();
        t = std::make_unique<WidgetTester>();
        // The flag is captured by value, as a shared pointer, so an editor of an earlier case
        // marks its own flag and not the one made for this case.
        pumpOpener(*t, [closed](BuildContext& c) { return addVehicle(c, closed); });
        t->pumpUntil([&] { return t->exists(keyed("fleet-save")); }, "the editor");
        // Settled, so a tap lands on the dialog where it stays rather than where it slides in.
        t->pumpAndSettle();
        return *t;
      },
      .save =
          [&](WidgetTester& w) {
            // Refused, the button still reads "Save"; else it spins until the dialog closes.
            w.tap(keyed("fleet-save"));
            // One frame first, so that the button has changed before the wait looks at it; its old
            // "Save" would end the wait at once.
            w.pump();
            w.pumpUntil(
                [&] {
                  return *closed || w.exists(find::descendant(keyed("fleet-save"), find::text("Save")));
                },
                "the save");
            w.pumpAndSettle();
          },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        // Only rows above the id noted in `open` count, so the vehicles of earlier cases may stay
        // in the table.
        const Json added =
            rows("select * from public.fleet_vehicles where organization_id = $1::uuid and "
                 "id > $2::bigint",
                 {org_, before});
        if (added.empty()) return std::nullopt;
        for (const auto& [shown, column] : ratings)
          if (label == shown) {
            const Json& v = added[0][column];
            if (v.is_null()) return ui::testing::SavedNumber{};
            return ui::testing::SavedNumber{v.get<double>()};
          }
        return std::nullopt;
      }};
  for (const auto& [shown, column] : ratings) editor.fields.push_back(shown);
  // Both screens are swept even when the first has problems, and an empty list of problems is a
  // pass.
  for (const auto& form : {custom, editor})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(form)),
              std::vector<std::string>{})
        << form.name;
}

}  // namespace
}  // namespace app
