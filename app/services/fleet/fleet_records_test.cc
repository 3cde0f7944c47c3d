// The fleet rows as every screen reads them: a vehicle's name, facts and meter reminder, a
// schedule's due rule and wording, checklists, expense labels, the plans that fit a vehicle, the
// next due date across a change of clocks, and the tool custody rules.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "base/clock.h"
#include "base/testing/scoped_time_zone.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using namespace std::chrono_literals;

TEST(FleetVehiclesRow, DisplayLabelTakesTheFirstNameItHas) {
  const struct {
    Json row;
    const char* want;
  } cases[] = {
      {{{"id", 3},
        {"unit_number", " 7 "},
        {"year", 2019},
        {"make", "Ford"},
        {"model", " Transit "}},
       "Unit 7 \u00b7 2019 Ford Transit"},
      {{{"id", 3}, {"unit_number", "7"}, {"nickname", "Blue"}}, "Unit 7"},
      {{{"id", 3}, {"unit_number", "  "}, {"nickname", " Blue "}, {"make", "Ford"}},
       "Blue \u00b7 Ford"},
      {{{"id", 3}, {"year", 2021}, {"model", "Utility"}, {"license_plate", "abc"}}, "2021 Utility"},
      {{{"id", 3}, {"make", " "}, {"license_plate", " abc 12 "}, {"vin", "1FT"}}, "ABC 12"},
      {{{"id", 3}, {"vin", " 1FTBW3XM "}}, "VIN 1FTBW3XM"},
      {{{"id", 3}, {"asset_kind", "trailer"}}, "Fleet #3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FleetVehiclesRow(c.row).displayLabel(), c.want) << c.row;
}

TEST(FleetVehiclesRow, SubtitleListsTheFactsItHas) {
  const struct {
    Json row;
    const char* want;
  } cases[] = {
      {{{"id", 1}}, ""},
      {{{"id", 1},
        {"status", "in_shop_now"},
        {"gvwr_lbs", 14000},
        {"max_trailer_lbs", 12000},
        {"license_plate", " abc1 "},
        {"vin", " 1FT "},
        {"mileage", 120345},
        {"engine_hours", 812.46},
        {"meter_reminder_enabled", true}},
       "in shop now \u00b7 GVWR 14000 lbs \u00b7 Tow 12000 lbs \u00b7 ABC1 \u00b7 VIN 1FT \u00b7 "
       "120345 mi \u00b7 812.5 hrs \u00b7 meter reminder on"},
      // A trailer never shows a tow rating.
      {{{"id", 1}, {"asset_kind", "trailer"}, {"max_trailer_lbs", 5000}, {"engine_hours", 3}},
       "Trailer \u00b7 3.0 hrs"},
      {{{"id", 1}, {"status", "active"}, {"meter_reminder_enabled", false}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FleetVehiclesRow(c.row).subtitle(), c.want) << c.row;
}

TEST(FleetVehiclesRow, MeterReminderIsDueAfterItsCadence) {
  base::FakeClock clock;
  auto ago = [](base::Duration d) {
    return base::DateTime::nowUtc().subtract(d).toIso8601String();
  };
  const struct {
    const char* name;
    Json row;
    bool due;
  } cases[] = {
      {"off", {{"last_meter_recorded_at", ago(30 * 24h)}}, false},
      {"weekly by default, 6 d 1 h",
       {{"meter_reminder_enabled", true}, {"last_meter_recorded_at", ago(6 * 24h + 1h)}},
       true},
      {"weekly by default, 5 d 23 h",
       {{"meter_reminder_enabled", true}, {"last_meter_recorded_at", ago(5 * 24h + 23h)}},
       false},
      {"daily, 19 h 59",
       {{"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "daily"},
        {"last_meter_recorded_at", ago(19h + 59min)}},
       false},
      {"daily, 20 h",
       {{"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "daily"},
        {"last_meter_recorded_at", ago(20h)}},
       true},
      {"monthly, 27 d",
       {{"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "monthly"},
        {"last_meter_recorded_at", ago(27 * 24h + 23h)}},
       false},
      {"monthly, 28 d",
       {{"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "monthly"},
        {"last_meter_recorded_at", ago(28 * 24h)}},
       true},
      // The reading counts before the prompt, the prompt before the vehicle's creation.
      {"reading before prompt",
       {{"meter_reminder_enabled", true},
        {"last_meter_recorded_at", ago(1h)},
        {"last_meter_prompt_at", ago(10 * 24h)}},
       false},
      {"prompt before creation",
       {{"meter_reminder_enabled", true},
        {"last_meter_prompt_at", ago(1h)},
        {"created_at", ago(10 * 24h)}},
       false},
      {"created long ago", {{"meter_reminder_enabled", true}, {"created_at", ago(7 * 24h)}}, true},
      {"nothing to count from", {{"meter_reminder_enabled", true}}, true},
      {"in the future",
       {{"meter_reminder_enabled", true},
        {"meter_reminder_cadence", "daily"},
        {"last_meter_recorded_at", ago(-48h)}},
       false},
  };
  for (const auto& c : cases) {
    Json row = c.row;
    row["id"] = 1;
    EXPECT_EQ(FleetVehiclesRow(row).meterReminderDue(), c.due) << c.name;
  }
}

TEST(FleetMaintenanceSchedulesRow, IsDueAndItsLabel) {
  base::testing::ScopedTimeZone zone("America/Denver");
  // 2026-06-15, 20:00 in Denver: already the 16th in UTC.
  base::FakeClock clock(1'781'575'200'000'000);
  const struct {
    const char* name;
    Json row;
    std::optional<std::int64_t> mileage;
    bool due;
    const char* label;
  } cases[] = {
      {"due today by date",
       {{"next_due_at", "2026-06-15"}, {"next_due_odometer", 90000}},
       1000,
       true,
       "due in 89000 mi or by 2026-06-15"},
      {"date tomorrow", {{"next_due_at", "2026-06-16"}}, std::nullopt, false, "or by 2026-06-16"},
      {"at the odometer", {{"next_due_odometer", 50000}}, 50000, true, "due at 50000 mi (overdue)"},
      {"one mile short", {{"next_due_odometer", 50000}}, 49999, false, "due in 1 mi"},
      {"no mileage known", {{"next_due_odometer", 50000}}, std::nullopt, false, "due at 50000 mi"},
      {"neither", Json::object(), 70000, false, "No due date set"},
  };
  for (const auto& c : cases) {
    Json row = c.row;
    row["id"] = 1;
    row["fleet_vehicle_id"] = 2;
    const FleetMaintenanceSchedulesRow schedule(row);
    EXPECT_EQ(schedule.isDue(c.mileage), c.due) << c.name;
    EXPECT_EQ(schedule.dueLabel(c.mileage), c.label) << c.name;
  }
}

TEST(FleetMaintenanceRows, ChecklistsKeepTheirNonBlankItems) {
  const struct {
    Json stored;
    std::vector<std::string> templateItems, scheduleItems;
  } cases[] = {
      {Json::array({"Oil", " ", nullptr, " Filter "}), {"Oil", "Filter"}, {"Oil", "Filter"}},
      {R"(["Oil", "", null, "Filter", 5])", {"Oil", "Filter", "5"}, {}},
      {"not json", {}, {}},
      {R"({"Oil": 1})", {}, {}},
      {nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    const Json row = {{"id", 1}, {"fleet_vehicle_id", 2}, {"checklist_json", c.stored}};
    EXPECT_EQ(FleetMaintenanceTemplatesRow(row).checklist(), c.templateItems) << c.stored;
    EXPECT_EQ(FleetMaintenanceSchedulesRow(row).checklist(), c.scheduleItems) << c.stored;
  }
}

TEST(FleetMaintenanceTemplatesRow, SubtitleNamesIntervalsAndVehicle) {
  const struct {
    Json row;
    const char* want;
  } cases[] = {
      {{{"default_interval_miles", 5000},
        {"default_interval_days", 180},
        {"applies_make", "Ford"},
        {"applies_model", "F-150"}},
       "every 5000 mi \u00b7 or 180 days \u00b7 Ford F-150"},
      {{{"default_interval_days", 365}, {"applies_model", "Sprinter"}},
       "or 365 days \u00b7 Sprinter"},
      {Json::object(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FleetMaintenanceTemplatesRow(c.row).subtitle(), c.want) << c.row;
}

TEST(FleetExpensesRow, TypeLabelAndPayment) {
  const struct {
    Json type;
    const char* label;
  } cases[] = {{"fuel", "Fuel"},       {"service", "Service"}, {"maintenance", "Maintenance"},
               {"toll", "Toll"},       {"parking", "Parking"}, {"other", "Other"},
               {"insurance", "Other"}, {nullptr, "Other"}};
  for (const auto& c : cases)
    EXPECT_EQ(FleetExpensesRow(Json{{"expense_type", c.type}}).typeLabel(), c.label) << c.type;
  const FleetExpensesRow plain(Json{{"id", 1}});
  EXPECT_EQ(plain.paymentMethod(), "company_card");
  EXPECT_FALSE(plain.isPersonalReimbursement());
  EXPECT_EQ(plain.amount(), 0.0);
  EXPECT_TRUE(FleetExpensesRow(Json{{"payment_method", "personal_reimbursement"}})
                  .isPersonalReimbursement());
}

TEST(FleetMaintenanceService, PlansFitByContainedMakeAndModel) {
  using S = FleetMaintenanceService;
  const std::optional<std::string> none;
  const struct {
    std::optional<std::string> make, model;
    bool fits;
  } plans[] = {
      {"ford", "F-150", true},        // the wanted model contains the plan's
      {none, "F-150 XL Crew", true},  // the plan's model contains the wanted one
      {none, none, true},             // any vehicle
      {"Chevrolet", none, false},
      {" FORD ", "Transit", false},
  };
  for (const auto& p : plans)
    EXPECT_EQ(S::templateFits(p.make, p.model, "Ford", " F-150 XL "), p.fits)
        << p.make.value_or("-") << " " << p.model.value_or("-");
  EXPECT_TRUE(S::templateFits("Chevrolet", none, none, "F-150"));
}

TEST(FleetMaintenanceService, NextDueValues) {
  using S = FleetMaintenanceService;
  EXPECT_EQ(S::nextDueOdometer(5000, std::nullopt), 5000);
  EXPECT_EQ(S::nextDueOdometer(5000, 42000), 47000);
  EXPECT_EQ(S::nextDueOdometer(std::nullopt, 42000), std::nullopt);

  base::testing::ScopedTimeZone zone("America/Denver");
  // Clocks go forward on 8 March 2026: still 90 calendar days.
  EXPECT_EQ(S::nextDueDate(90, base::DateTime::local(2026, 3, 1)), "2026-05-30");
  EXPECT_EQ(S::nextDueDate(90, base::DateTime::local(2026, 3, 1, 23, 30)), "2026-05-30");
  // 20:00 in Denver is the next day in UTC; the local day counts.
  EXPECT_EQ(S::nextDueDate(10, base::DateTime::utc(2026, 6, 16, 2)), "2026-06-25");
  EXPECT_EQ(S::nextDueDate(std::nullopt, base::DateTime::utc(2026, 6, 16)), std::nullopt);
}

TEST(ToolCustody, RefusalsAndWhereabouts) {
  const std::optional<std::string> none;
  EXPECT_FALSE(ToolCustody::isCheckedOut("   "));
  EXPECT_FALSE(ToolCustody::isCheckedOut(none));
  EXPECT_TRUE(ToolCustody::isCheckedOut(" Ann "));

  const struct {
    std::optional<std::string> current;
    std::string next;
    std::optional<std::string> refusal;
  } checkouts[] = {
      {" Ann ", "Bo", "Already checked out to Ann."},
      {" Ann ", " ", "Already checked out to Ann."},
      {"  ", " ", "Choose who is taking the tool."},
      {none, "Bo", none},
  };
  for (const auto& c : checkouts)
    EXPECT_EQ(ToolCustody::refuseCheckout(c.current, c.next), c.refusal) << c.next;
  EXPECT_EQ(ToolCustody::refuseCheckIn("  "), "This tool is already in.");
  EXPECT_EQ(ToolCustody::refuseCheckIn(none), "This tool is already in.");
  EXPECT_EQ(ToolCustody::refuseCheckIn("Ann"), none);

  const struct {
    std::optional<std::string> holder, place;
    const char* label;
  } places[] = {
      {" Ann ", " Van 2 ", "With Ann \u00b7 last at Van 2"},
      {"Ann", none, "With Ann"},
      {" ", "Shop", "Shop"},
      {none, "  ", "Location not set"},
  };
  for (const auto& p : places) EXPECT_EQ(ToolCustody::placeLabel(p.holder, p.place), p.label);
}

TEST(ToolTrackingService, ADuplicateCodeIsNamedWhicheverWayTheBackendSaysIt) {
  const struct {
    const char* name;
    std::exception_ptr error;
    const char* text;
  } cases[] = {
      {"code",
       std::make_exception_ptr(supabase::PostgrestException(409, "23505", "conflict", "", "")),
       "A tool with this barcode is already in inventory."},
      {"message", std::make_exception_ptr(std::runtime_error("Duplicate tool code")),
       "A tool with this barcode is already in inventory."},
      {"other", std::make_exception_ptr(std::runtime_error("offline")),
       "Could not register tool: offline"},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(ToolTrackingService::registrationFailure(e), c.text) << c.name;
    }
  }
}

}  // namespace
}  // namespace app
