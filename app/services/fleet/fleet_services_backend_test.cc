// The fleet services on the local backend: saving the vehicle form, meter readings, the
// organization found after one refresh, maintenance plans and schedules with their due dates, and
// the upkeep requests and log of tools and trucks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/fleet/maintenance_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/clock.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Shared setup for the fleet tests: an owner signed in to one organization, and a second
// organization whose rows must stay out of reach. Rows are prepared and read back with plain SQL,
// so a test can check what was stored apart from what a service returned.
class FleetServicesTest : public testing::FleetBackendTest<testing::OwnerBackendTest> {
 protected:
  FleetServicesTest()
      : FleetBackendTest(
            {.tag = "fleet-services", .organization = "Fleet Co", .otherOrganization = true}) {}

  FleetVehicleService& vehicles() { return FleetVehicleService::instance(); }
  FleetMaintenanceService& maintenance() { return FleetMaintenanceService::instance(); }

  // Takes the first result without a check, so the id must exist. Deleted vehicles are found too,
  // as nothing is filtered.
  Json vehicleRow(std::int64_t id) {
    return rows("select * from public.fleet_vehicles where id = $1::bigint",
                {std::to_string(id)})[0];
  }
  // Reads inactive schedules as well, which lets a test look at a schedule after it was removed.
  Json scheduleRow(std::int64_t id) {
    return rows("select * from public.fleet_maintenance_schedules where id = $1::bigint",
                {std::to_string(id)})[0];
  }
  // An empty organization means the test's own. Parameters travel as text, so a missing mileage is
  // sent as an empty string that nullif turns into NULL.
  std::int64_t newVehicle(std::optional<std::int64_t> mileage = std::nullopt,
                          const std::string& org = "") {
    return std::stoll(value(
        "insert into public.fleet_vehicles (organization_id, make, mileage) values ($1::uuid, "
        "'Ford', nullif($2, '')::integer) returning id::text",
        {org.empty() ? org_ : org, mileage ? std::to_string(*mileage) : ""}));
  }
  // The name also serves as the code. An empty make or model is stored as NULL, which means any
  // vehicle, and an empty organization would make a shared plan. The deleted argument is pasted
  // into the statement, not bound, so it must be an SQL expression such as now().
  std::int64_t newTemplate(const std::string& org, const std::string& name, const std::string& make,
                           const std::string& model, int sort,
                           const std::string& deleted = "null") {
    return std::stoll(
        value("insert into public.fleet_maintenance_templates (organization_id, code, name, "
              "applies_make, applies_model, default_interval_miles, default_interval_days, "
              "checklist_json, sort_order, deleted_at) values (nullif($1, '')::uuid, $2, $2, "
              "nullif($3, ''), nullif($4, ''), 5000, 90, '[\"Oil\", \"Filter\"]', $5::float8, " +
                  deleted + ") returning id::text",
              {org, name, make, model, std::to_string(sort)}));
  }
};

// The kind decides which weights are kept. A trailer stores its own tongue weight but none of the
// towing limits, and a vehicle does the opposite. Text is trimmed, blank text becomes NULL, and
// the VIN and plate are put in capitals.
TEST_F(FleetServicesTest, TheVehicleFormStoresItsColumnsByKind) {
  // The expected JSON names just the columns a case is about. The trailer's cadence is dropped
  // because its reminder is off. "Trailer" with a capital does not match the kind and is stored as
  // a vehicle.
  struct Case {
    const char* name;
    FleetVehicleFields fields;
    Json want;
  } cases[] = {
      {"trailer",
       {.assetKind = "trailer",
        .vin = " 1hgcm82633a004352 ",
        .licensePlate = "abc 1",
        .gvwrLbs = 10000,
        .gcwrLbs = 20000,
        .maxTrailerLbs = 7000,
        .maxTongueLbs = 700,
        .tongueWeightLbs = 900,
        .meterReminderEnabled = false,
        .meterReminderCadence = "daily"},
       {{"asset_kind", "trailer"},
        {"vin", "1HGCM82633A004352"},
        {"license_plate", "ABC 1"},
        {"gvwr_lbs", 10000},
        {"gcwr_lbs", nullptr},
        {"max_trailer_lbs", nullptr},
        {"max_tongue_lbs", nullptr},
        {"tongue_weight_lbs", 900},
        {"meter_reminder_cadence", nullptr},
        {"make", nullptr},
        {"notes", nullptr}}},
      {"vehicle, kind in capitals",
       {.assetKind = "Trailer",
        .year = 2019,
        .make = " Ford ",
        .model = "  ",
        .notes = " ",
        .mileage = 120000,
        .engineHours = 812.5,
        .gcwrLbs = 20000,
        .maxTrailerLbs = 7000,
        .tongueWeightLbs = 900,
        .meterReminderEnabled = true,
        .meterReminderCadence = "daily"},
       {{"asset_kind", "vehicle"},
        {"year", 2019},
        {"make", "Ford"},
        {"model", nullptr},
        {"notes", nullptr},
        {"mileage", 120000},
        {"engine_hours", 812.5},
        {"gcwr_lbs", 20000},
        {"max_trailer_lbs", 7000},
        {"tongue_weight_lbs", nullptr},
        {"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "daily"}}},
  };
  for (auto& c : cases) {
    // Names the case in each failure below, as the column alone would not tell the two apart.
    SCOPED_TRACE(c.name);
    const auto saved = wait(vehicles().saveVehicle(c.fields));
    const Json row = vehicleRow(saved.id());
    for (const auto& [column, want] : c.want.items()) EXPECT_EQ(row[column], want) << column;
    // These columns are not in the form: the service fills them in for a new vehicle. The 36
    // characters are the length of a UUID in text form.
    EXPECT_EQ(row["status"], "active");
    EXPECT_EQ(row["organization_id"], org_);
    EXPECT_EQ(row["user_id"], ownerId_);
    EXPECT_EQ(row["fleet_vehicle_id"].get<std::string>().size(), 36u);
  }
}

// An update writes all the form's columns, including those left empty, but must not touch columns
// the form does not hold, such as the status and the assigned driver.
TEST_F(FleetServicesTest, AnUpdateKeepsWhatTheFormDoesNotHold) {
  const auto id = wait(vehicles().saveVehicle({.make = "Ford", .mileage = 1000})).id();
  sql("update public.fleet_vehicles set status = 'retired', assigned_driver_user_id = $2::uuid "
      "where id = $1::bigint",
      {std::to_string(id), ownerId_});
  // Read before the update, so that the comparison below shows the creation time was not written
  // again.
  const std::string created = vehicleRow(id)["created_at"];
  const auto saved =
      wait(vehicles().saveVehicle({.vehicleId = id, .make = "Ram", .licensePlate = "x9"}));
  EXPECT_EQ(saved.make(), "Ram");
  const Json row = vehicleRow(id);
  EXPECT_EQ(row["status"], "retired");
  EXPECT_EQ(row["assigned_driver_user_id"], ownerId_);
  EXPECT_EQ(row["license_plate"], "X9");
  // The second save gave no mileage, so the 1000 stored earlier is cleared. A caller must
  // therefore pass the values it wants to keep.
  EXPECT_EQ(row["mileage"], nullptr);
  EXPECT_EQ(row["created_at"], created);

  // Another organization's vehicle is not visible: nothing changes and the save fails.
  const auto theirs = newVehicle(5, otherOrg_);
  EXPECT_THROW(wait(vehicles().saveVehicle({.vehicleId = theirs, .make = "Mine"})), std::exception);
  EXPECT_EQ(vehicleRow(theirs)["make"], "Ford");
}

// Readings and prompts stamp separate columns. The meter reminder prefers the reading, so showing
// a prompt must not look like a reading.
TEST_F(FleetServicesTest, MeterReadingsStampTheReadingTime) {
  const auto id = newVehicle(42000);
  sql("update public.fleet_vehicles set engine_hours = 10, updated_at = now() - interval '1 day' "
      "where id = $1::bigint",
      {std::to_string(id)});
  // With neither value given, the stored mileage and hours stay as they are and the reading time
  // is still set, which records that the meter was checked.
  const auto read = wait(vehicles().recordMeterReading(id, std::nullopt, std::nullopt));
  EXPECT_EQ(read.mileage(), 42000);
  EXPECT_EQ(read.engineHours(), 10.0);
  EXPECT_TRUE(read.lastMeterRecordedAt());
  // A lower reading is stored as given.
  EXPECT_EQ(wait(vehicles().recordMeterReading(id, 41000, 12.5)).mileage(), 41000);
  wait(vehicles().markMeterPromptShown(id));
  EXPECT_NE(vehicleRow(id)["last_meter_prompt_at"], nullptr);
  EXPECT_EQ(wait(vehicles().updateMileage(id, 43000)).mileage(), 43000);

  // The row stays in the table with a deletion time. Reading it then gives nothing, and updating
  // it fails instead of quietly changing no row.
  sql("update public.fleet_vehicles set deleted_at = now() where id = $1::bigint",
      {std::to_string(id)});
  EXPECT_EQ(wait(vehicles().getById(id)), std::nullopt);
  EXPECT_THROW(wait(vehicles().updateMileage(id, 44000)), std::exception);
}

// A missing organization is looked up once from the signed-in user and put back into the shared
// AuthService, so later calls find it there.
TEST_F(FleetServicesTest, TheOrganizationIsLoadedOnceWhenTheContextHasNone) {
  // One vehicle must exist, so that a count of 1 shows the right organization was used and not
  // merely that the call succeeded.
  newVehicle();
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(vehicles().listFleet()).size(), 1u);
  EXPECT_EQ(AuthService::instance().currentOrganizationId(), org_);

  AuthService::instance().setOrganizationContext(std::nullopt);
  // Without a user there is nothing to look the organization up from, so the call has to fail with
  // its fixed message.
  AuthService::instance().setCurrentUser(std::nullopt);
  try {
    wait(vehicles().listFleet());
    // Records a failure without throwing, so reaching this point is not mistaken for the expected
    // exception.
    ADD_FAILURE() << "listed without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), FleetVehicleService::kNoOrganization);
  }
}

// A listing holds the shared plans and the organization's own, without deleted plans or those of
// others. The shared plans named below are already in the backend before the test adds its own.
TEST_F(FleetServicesTest, PlansForAVehicleAreSharedOrOurOwn) {
  // The sort orders rise from -30 to -4, and the expected lists follow them, so a change of
  // ordering would show.
  const auto ours = newTemplate(org_, "Ours any", "", "", -30);
  const auto ford = newTemplate(org_, "Ford F-150", "ford", "F-150", -20);
  const auto crew = newTemplate(org_, "Crew", "", "F-150 XL Crew", -10);
  newTemplate(org_, "Chevy", "Chevrolet", "", -5);
  newTemplate(org_, "Gone", "", "", -4, "now()");
  newTemplate(otherOrg_, "Theirs", "", "", -25);

  std::vector<std::string> names;
  // "F-150" is contained in the wanted model and "F-150 XL Crew" contains it, so both plans fit.
  // The plan for another make drops out here and returns in the unfiltered list below.
  const auto forFord = wait(maintenance().listTemplates("Ford", "F-150 XL"));
  for (const auto& t : forFord) names.push_back(t.name().value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"Ours any", "Ford F-150", "Crew",
                                             "Oil and filter change", "Cabin air filter"}));

  names.clear();
  const auto all = wait(maintenance().listTemplates(std::nullopt, std::nullopt));
  for (const auto& t : all) names.push_back(t.name().value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"Ours any", "Ford F-150", "Crew", "Chevy",
                                             "Oil and filter change", "Cabin air filter",
                                             "Sprinter Service A", "Sprinter Service B"}));
  (void)ours, (void)ford, (void)crew;

  // Shared plans are read by all and written by none.
  const auto shared = value(
      "select id::text from public.fleet_maintenance_templates where code = 'oil_filter' "
      "and organization_id is null");
  // Uses the client directly, as the service offers no such update. An update that may not touch a
  // row matches nothing and reports no error, so the name is read again to prove it did not
  // change.
  auto update = SupaLoom::client()->from("fleet_maintenance_templates");
  update.update({{"name", "Mine now"}}).eq("id", std::stoll(shared));
  wait(update.execute());
  EXPECT_EQ(
      value("select name from public.fleet_maintenance_templates where id = $1::bigint", {shared}),
      "Oil and filter change");
}

// Covers both ways to make a schedule. A plan counts from the last service and copies the plan's
// intervals, title and checklist; a custom interval counts from today and records no service.
TEST_F(FleetServicesTest, SchedulesFromAPlanOrACustomInterval) {
  base::testing::ScopedTimeZone zone("America/Denver");
  const auto vehicle = newVehicle(42000);
  const auto plans = wait(maintenance().listTemplates("Ford", "Transit"));
  // Stops here when the list is empty, because front() on an empty vector is undefined. The name
  // is also required to match, as the figures below belong to this plan.
  ASSERT_FALSE(plans.empty());
  const auto plan = plans.front();
  ASSERT_EQ(plan.name(), "Oil and filter change");

  const auto performed = base::DateTime::utc(2026, 3, 1, 18);
  // The plan's 5000 miles on top of 42000 give 47000. The moment is still 1 March in Denver, and
  // 180 calendar days later is 28 August.
  const auto fromPlan = wait(maintenance().assignTemplate(vehicle, 42000, performed, plan));
  Json row = scheduleRow(fromPlan.id());
  EXPECT_EQ(row["next_due_odometer"], 47000);
  EXPECT_EQ(row["last_odometer"], 42000);
  EXPECT_EQ(row["interval_days"], 180);
  EXPECT_EQ(row["next_due_at"], "2026-08-28");
  EXPECT_EQ(row["title"], "Oil and filter change");
  EXPECT_EQ(row["template_id"], plan.getField<std::int64_t>("id"));
  EXPECT_EQ(row["checklist_json"].size(), 5u);
  // Formatting in UTC inside the query keeps the text independent of the session's time zone and
  // shows the exact moment was stored, not just its day.
  EXPECT_EQ(value("select to_char(last_performed_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI') "
                  "from public.fleet_maintenance_schedules where id = $1::bigint",
                  {std::to_string(fromPlan.id())}),
            "2026-03-01 18:00");
  // With no known mileage the plan counts from 0, so the first service is due at 5000.
  EXPECT_EQ(
      wait(maintenance().assignTemplate(vehicle, std::nullopt, performed, plan)).nextDueOdometer(),
      5000);

  {
    // 20:00 in Denver on 15 June is already the 16th in UTC.
    base::FakeClock clock(1'781'575'200'000'000);
    // Ten days from the local 15 June give the 25th; counting from the UTC day would give the
    // 26th. A mileage is passed, but without a mileage interval no due odometer is set.
    const auto custom =
        wait(maintenance().assignCustom(vehicle, 10, std::nullopt, 42000, "  Tires  "));
    row = scheduleRow(custom.id());
    EXPECT_EQ(row["next_due_at"], "2026-06-25");
    EXPECT_EQ(row["title"], "Tires");
    EXPECT_EQ(row["template_id"], nullptr);
    EXPECT_EQ(row["last_performed_at"], nullptr);
    EXPECT_EQ(row["next_due_odometer"], nullptr);
  }
  // A schedule without any interval is accepted. It has no due value and so cannot become due by
  // itself.
  const auto bare =
      wait(maintenance().assignCustom(vehicle, std::nullopt, std::nullopt, std::nullopt, "Look"));
  EXPECT_EQ(bare.dueLabel(42000), "No due date set");

  // A plan of another organization cannot be followed.
  const auto theirs = newTemplate(otherOrg_, "Theirs", "", "", 1);
  // The organization and vehicle are the caller's own, so the plan's id is the one foreign value
  // and the refusal must come from it.
  auto insert = SupaLoom::client()->from("fleet_maintenance_schedules");
  insert.insert(
      {{"organization_id", org_}, {"fleet_vehicle_id", vehicle}, {"template_id", theirs}});
  EXPECT_THROW(wait(insert.execute()), std::exception);
}

// Completing counts again from the service itself, not from the earlier due values. A late entry
// with a low odometer still rolls the schedule but must not turn the vehicle's mileage back.
TEST_F(FleetServicesTest, CompletingRollsTheScheduleAndRaisesOnlyAHigherOdometer) {
  base::testing::ScopedTimeZone zone("America/Denver");
  const auto vehicle = newVehicle(42000);
  const auto schedule = wait(maintenance().assignCustom(vehicle, 90, 5000, 40000, "Service")).id();

  // Before the clocks go forward on 8 March: 90 calendar days on.
  auto done =
      wait(maintenance().completeService(41000, schedule, base::DateTime::local(2026, 3, 1)));
  // 41000 + 5000 = 46000. Rolling from the old due value of 45000 would have given 50000.
  EXPECT_EQ(done.nextDueOdometer(), 46000);
  Json row = scheduleRow(schedule);
  EXPECT_EQ(row["next_due_at"], "2026-05-30");
  EXPECT_EQ(row["last_odometer"], 41000);
  // Midnight in Denver on 1 March is 07:00 in UTC, as summer time has not started yet.
  EXPECT_EQ(value("select to_char(last_performed_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI') "
                  "from public.fleet_maintenance_schedules where id = $1::bigint",
                  {std::to_string(schedule)}),
            "2026-03-01 07:00");
  Json car = vehicleRow(vehicle);
  // 41000 is below the vehicle's 42000, so neither the mileage nor the reading time is written.
  EXPECT_EQ(car["mileage"], 42000);
  EXPECT_EQ(car["last_meter_recorded_at"], nullptr);

  // The odometer comes first and the schedule id second. Both are 64-bit integers, so swapping
  // them would compile. Without a moment the service counts as performed now.
  done = wait(maintenance().completeService(43000, schedule));
  EXPECT_EQ(done.nextDueOdometer(), 48000);
  car = vehicleRow(vehicle);
  // 43000 is above the stored 42000, so this time the mileage rises and the reading time is set
  // with it.
  EXPECT_EQ(car["mileage"], 43000);
  EXPECT_NE(car["last_meter_recorded_at"], nullptr);

  try {
    // The id is one the test never created. The exact message matters because the header promises
    // it to callers.
    wait(maintenance().completeService(1, 987654321));
    ADD_FAILURE() << "completed a missing schedule";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Schedule not found");
  }
}

// Schedules are matched with the fleet list, so one belonging to a retired vehicle is left out
// even when due. Inactive schedules are left out as well.
TEST_F(FleetServicesTest, TheDueListPairsDueSchedulesWithTheirVehicles) {
  const auto a = newVehicle(50000), b = newVehicle(100);
  const auto retired = newVehicle(99999);
  sql("update public.fleet_vehicles set status = 'retired' where id = $1::bigint",
      {std::to_string(retired)});
  // An empty string for either limit becomes NULL, so each call sets just the limit it is about.
  auto schedule = [&](std::int64_t vehicle, const std::string& dueOdometer,
                      const std::string& dueAt) {
    return std::stoll(
        value("insert into public.fleet_maintenance_schedules (organization_id, fleet_vehicle_id, "
              "title, next_due_odometer, next_due_at) values ($1::uuid, $2::bigint, 'S', "
              "nullif($3, '')::integer, nullif($4, '')::date) returning id::text",
              {org_, std::to_string(vehicle), dueOdometer, dueAt}));
  };
  // Four of these are due. The others each fail for one reason: 50001 is a mile away, the date
  // lies far ahead, the vehicle is retired, or the schedule gets removed.
  const auto atOdometer = schedule(a, "50000", "");
  const auto lower = schedule(a, "10000", "");
  const auto byDate1 = schedule(b, "", "2020-01-01");
  const auto byDate2 = schedule(a, "", "2020-01-02");
  schedule(a, "50001", "");
  schedule(b, "", "2999-01-01");
  schedule(retired, "1", "");
  const auto removed = schedule(a, "1", "");
  wait(maintenance().removeSchedule(removed));

  std::vector<std::int64_t> due;
  const auto dueList = wait(maintenance().listDueSchedules());
  for (const auto& d : dueList) {
    due.push_back(d.schedule.id());
    EXPECT_EQ(d.vehicle.id(), d.schedule.fleetVehicleId());
  }
  // Must stop the test on a wrong count, because the checks below index into the list.
  ASSERT_EQ(due.size(), 4u);
  EXPECT_EQ(due[0], lower);
  EXPECT_EQ(due[1], atOdometer);
  // Schedules without a due odometer come last, but their order among themselves is not promised,
  // so they are compared as a set.
  EXPECT_EQ((std::set<std::int64_t>{due[2], due[3]}), (std::set<std::int64_t>{byDate1, byDate2}));

  // The vehicle's own list includes schedules that are not due yet: two due by odometer, one by
  // date and the one at 50001 make four, with the removed one left out.
  std::vector<std::int64_t> listed;
  const auto forA = wait(maintenance().listSchedulesForVehicle(a));
  for (const auto& s : forA) listed.push_back(s.id());
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed.front(), lower);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), removed), 0);
  // Removing clears the active flag and keeps the row.
  EXPECT_EQ(scheduleRow(removed)["is_active"], false);
}

// Adds the upkeep service and makers for tools and storage places. The tests of the base class are
// not run again for this one, as each belongs to the fixture it names.
class MaintenanceLogTest : public FleetServicesTest {
 protected:
  MaintenanceService& service() { return MaintenanceService::instance(); }
  std::string place(const std::string& name, const std::string& type, const std::string& org) {
    return value(
        "insert into public.storage_locations (organization_id, name, location_type) "
        "values ($1::uuid, $2, $3) returning id::text",
        {org, name, type});
  }
  // The brand is fixed and no serial number is given, which the listing test relies on. The id
  // comes back as text, so callers that need a number convert it.
  std::string tool(const std::string& name, const std::string& barcode, const std::string& org) {
    return value(
        "insert into public.tool_assets (organization_id, name, barcode, brand) "
        "values ($1::uuid, $2, $3, 'Acme') returning id::text",
        {org, name, barcode});
  }
};

// Tools come back in reverse order of insertion. Trucks are the active storage places of type
// "truck", so the switched-off van and the warehouse shelf are left out.
TEST_F(MaintenanceLogTest, ListsToolsAndTrucksOfTheOrganization) {
  tool("Anvil", "A-1", org_);
  tool("Wrench", "W-1", org_);
  tool("Zed", "Z-1", otherOrg_);
  place("Van 1", "truck", org_);
  place("Van 2", "truck", org_);
  place("Shelf", "warehouse", org_);
  sql("update public.storage_locations set is_active = false where name = 'Van 1'");

  const auto tools = wait(service().listTools());
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0]["name"], "Wrench");
  EXPECT_EQ(tools[1]["name"], "Anvil");
  EXPECT_EQ(tools[1]["brand"], "Acme");
  // The key itself is expected to be absent, not present with a null value.
  EXPECT_FALSE(tools[1].contains("serial_number"));
  const auto trucks = wait(service().listTrucks());
  ASSERT_EQ(trucks.size(), 1u);
  EXPECT_EQ(trucks[0]["name"], "Van 2");

  actAs("owner");
  // Unlike the vehicle list, these calls do not look the organization up or throw: lists come back
  // empty and creating returns nothing.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().listTools()).empty());
  EXPECT_TRUE(wait(service().listTrucks()).empty());
  EXPECT_TRUE(wait(service().listLogs()).empty());
  EXPECT_TRUE(wait(service().listRequests()).empty());
  EXPECT_EQ(wait(service().createRequest("tool", std::nullopt, std::nullopt, "x", std::nullopt)),
            std::nullopt);
  EXPECT_EQ(wait(service().logService("tool", std::nullopt, "x", "service", std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt)),
            std::nullopt);
  // The empty results above could hide a stored row, so the table is counted directly under the
  // organization.
  EXPECT_EQ(value("select count(*)::text from public.maintenance_requests where organization_id "
                  "= $1::uuid",
                  {org_}),
            "0");
}

// Follows a request from open through in progress to completed. Linking a log to a request is what
// completes it; no separate status call is made.
TEST_F(MaintenanceLogTest, ARequestIsOpenUntilALogCompletesIt) {
  const auto drill = std::stoll(tool("Drill", "D-1", org_));
  const auto van = std::stoll(place("Van 3", "truck", org_));
  const auto request =
      wait(service().createRequest("tool", "Chuck slips", std::nullopt, "  Fix chuck ", drill));
  ASSERT_TRUE(request);
  // A title of spaces is stored as an empty string, not refused. The last argument overrides the
  // default priority, "normal".
  const auto blank =
      wait(service().createRequest("truck", std::nullopt, van, "   ", std::nullopt, "urgent"));
  ASSERT_TRUE(blank);

  auto requests = wait(service().listRequests());
  ASSERT_EQ(requests.size(), 2u);
  // The newest request comes first, so the first one created is at index 1 from here on.
  EXPECT_EQ(requests[0]["id"], *blank);
  EXPECT_EQ(requests[0]["title"], "");
  EXPECT_EQ(requests[0]["priority"], "urgent");
  // The related place and tool arrive as nested objects holding just the columns asked for.
  // Comparing the whole object also catches an extra one.
  EXPECT_EQ(requests[0]["storage_locations"],
            (Json{{"name", "Van 3"}, {"location_type", "truck"}}));
  EXPECT_EQ(requests[1]["title"], "Fix chuck");
  EXPECT_EQ(requests[1]["priority"], "normal");
  EXPECT_EQ(requests[1]["status"], "open");
  EXPECT_EQ(requests[1]["requested_by"], ownerId_);
  EXPECT_EQ(requests[1]["tool_assets"], (Json{{"name", "Drill"}, {"barcode", "D-1"}}));

  wait(service().updateRequestStatus(*request, "in_progress"));
  // The arguments after the log type are odometer, request, truck and tool. All are optional, and
  // several take numbers, so their order needs care.
  const auto log = wait(service().logService("tool", 45.5, "  New chuck  ", "repair", std::nullopt,
                                             request, std::nullopt, drill));
  ASSERT_TRUE(log);
  // Logging again for a completed request marks it completed again.
  wait(service().logService("truck", std::nullopt, "Oil", "oil_change", 84211.0, request, van,
                            std::nullopt));
  requests = wait(service().listRequests());
  EXPECT_EQ(requests[1]["status"], "completed");

  const auto logs = wait(service().listLogs());
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1]["id"], *log);
  EXPECT_EQ(logs[1]["description"], "New chuck");
  EXPECT_EQ(logs[1]["cost"], 45.5);
  EXPECT_EQ(logs[1]["performed_by"], ownerId_);
  // A log carries fewer related columns than a request: the tool's name without its barcode, and
  // the request's title.
  EXPECT_EQ(logs[1]["tool_assets"], (Json{{"name", "Drill"}}));
  EXPECT_EQ(logs[1]["maintenance_requests"], (Json{{"title", "Fix chuck"}}));
  EXPECT_EQ(logs[0]["storage_locations"], (Json{{"name", "Van 3"}}));
  EXPECT_EQ(logs[0]["odometer_miles"], 84211.0);

  // Two requests and two logs make four events. The status change in between adds none under these
  // names.
  EXPECT_EQ(value("select count(*)::text from public.analytics_events where organization_id = "
                  "$1::uuid and event_name in ('maintenance_requested', 'maintenance_logged')",
                  {org_}),
            "4");
}

// The logs are an hour apart, so their order is certain. Of the 60, the latest fifty run from 60
// down to 11.
TEST_F(MaintenanceLogTest, TheLogListsTheLatestFifty) {
  sql("insert into public.maintenance_logs (organization_id, asset_type, log_type, description, "
      "performed_at) select $1::uuid, 'tool', 'service', 'log ' || n, "
      "timestamptz '2026-01-01' + n * interval '1 hour' from generate_series(1, 60) n",
      {org_});
  // A row of another organization, which must not take one of the fifty places.
  sql("insert into public.maintenance_logs (organization_id, asset_type, log_type, description) "
      "values ($1::uuid, 'tool', 'service', 'theirs')",
      {otherOrg_});
  const auto logs = wait(service().listLogs());
  ASSERT_EQ(logs.size(), 50u);
  EXPECT_EQ(logs.front()["description"], "log 60");
  EXPECT_EQ(logs.back()["description"], "log 11");
}

}  // namespace
}  // namespace app
