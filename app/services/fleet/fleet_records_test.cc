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
#include "app/services/finance/expense_receipt_service.h"
#include "app/services/fleet/fleet_expense_service.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/tool_label_identity.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "base/clock.h"
#include "base/testing/scoped_time_zone.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using namespace std::chrono_literals;

// The label has a lead and a description joined by a middle dot. A non-blank unit number leads and
// hides the nickname; year, make and model follow. The plate, then the VIN, then the row id are
// used just when nothing before them is present, so a row with year 2021, a model and a plate
// shows no plate. Values are trimmed, and blank ones count as absent.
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
  // Streaming the row prints its JSON when a case fails, since the cases carry no names.
  for (const auto& c : cases) EXPECT_EQ(FleetVehiclesRow(c.row).displayLabel(), c.want) << c.row;
}

// Facts appear in a fixed order, and absent ones leave no separator behind. Underscores in the
// status become spaces, while "active" is the normal state and is not mentioned. Engine hours are
// shown with one decimal, so 812.46 reads as 812.5 and 3 as 3.0.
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

// Each cadence is tested close to both sides of its limit. The limits sit a little below the
// nominal period: 20 hours for daily, about six days for weekly and 28 days for monthly, so a
// reading taken slightly earlier than last time does not miss its reminder.
TEST(FleetVehiclesRow, MeterReminderIsDueAfterItsCadence) {
  // Declared before the table, because ago() runs while the table is being built. With the time
  // held still, a case such as exactly 20 hours stays on its limit until it is checked.
  base::FakeClock clock;
  // Builds the ISO text a timestamp column holds. A negative duration gives a moment ahead of now,
  // which the "in the future" case uses.
  auto ago = [](base::Duration d) {
    return base::DateTime::nowUtc().subtract(d).toIso8601String();
  };
  // A vehicle with the reminder on but no reading, prompt or creation time counts as due, while a
  // moment in the future counts as not due.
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
    // The table leaves the id out to stay short, so it is added to a copy of the row here.
    row["id"] = 1;
    EXPECT_EQ(FleetVehiclesRow(row).meterReminderDue(), c.due) << c.name;
  }
}

// Either limit alone makes a schedule due. The first case is due by its date although 90000 - 1000
// = 89000 miles remain, and its label still states both limits.
TEST(FleetMaintenanceSchedulesRow, IsDueAndItsLabel) {
  // The due date is a calendar day compared with the local date. In UTC the "date tomorrow" case
  // would already be due.
  base::testing::ScopedTimeZone zone("America/Denver");
  // 2026-06-15, 20:00 in Denver: already the 16th in UTC.
  base::FakeClock clock(1'781'575'200'000'000);
  // Reaching the odometer exactly is due: 50000 against 50000 is overdue, 49999 is one mile short.
  // Without a known mileage the odometer limit cannot make a schedule due, and the label names the
  // target instead of the distance.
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

// Items are trimmed, and blank or null ones are dropped. The two row types differ on text: a
// template also parses a string holding a JSON array and turns the number 5 into "5", while a
// schedule accepts just a real array and yields an empty list. Text that does not parse, an object
// or null gives an empty list for both.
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
    // The same row is given to both types, so any difference in the result comes from how each
    // reads the stored value.
    const Json row = {{"id", 1}, {"fleet_vehicle_id", 2}, {"checklist_json", c.stored}};
    EXPECT_EQ(FleetMaintenanceTemplatesRow(row).checklist(), c.templateItems) << c.stored;
    EXPECT_EQ(FleetMaintenanceSchedulesRow(row).checklist(), c.scheduleItems) << c.stored;
  }
}

// The days part carries its "or" even when no mileage interval stands before it, and a missing
// make leaves just the model.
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

// Types outside the known set, and a missing type, fall back to "Other" instead of showing the raw
// value.
TEST(FleetExpensesRow, TypeLabelAndPayment) {
  const struct {
    Json type;
    const char* label;
  } cases[] = {{"fuel", "Fuel"},       {"service", "Service"}, {"maintenance", "Maintenance"},
               {"toll", "Toll"},       {"parking", "Parking"}, {"other", "Other"},
               {"insurance", "Other"}, {nullptr, "Other"}};
  for (const auto& c : cases)
    EXPECT_EQ(FleetExpensesRow(Json{{"expense_type", c.type}}).typeLabel(), c.label) << c.type;
  // A row without payment or amount columns reads as a company card expense of zero, so callers
  // need no null checks for these.
  const FleetExpensesRow plain(Json{{"id", 1}});
  EXPECT_EQ(plain.paymentMethod(), "company_card");
  EXPECT_FALSE(plain.isPersonalReimbursement());
  EXPECT_EQ(plain.amount(), 0.0);
  EXPECT_TRUE(FleetExpensesRow(Json{{"payment_method", "personal_reimbursement"}})
                  .isPersonalReimbursement());
}

// A plan must pass on make and on model. Letter case and outer spaces are ignored, and a part the
// plan leaves empty accepts anything.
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
  // The wanted model is padded on purpose: it has to be trimmed to "F-150 XL" before the longer
  // plan model can be seen to contain it. In the last row a matching make does not make up for the
  // wrong model.
  for (const auto& p : plans)
    EXPECT_EQ(S::templateFits(p.make, p.model, "Ford", " F-150 XL "), p.fits)
        << p.make.value_or("-") << " " << p.model.value_or("-");
  // Without a wanted make the plan's make is not compared, so a plan for one make still fits when
  // just a model is asked for.
  EXPECT_TRUE(S::templateFits("Chevrolet", none, none, "F-150"));
}

// The odometer and the date are derived separately, and each is absent when its own interval is
// absent.
TEST(FleetMaintenanceService, NextDueValues) {
  using S = FleetMaintenanceService;
  // An unknown odometer counts as 0, so the first service falls due at 0 + 5000.
  EXPECT_EQ(S::nextDueOdometer(5000, std::nullopt), 5000);
  EXPECT_EQ(S::nextDueOdometer(5000, 42000), 47000);
  EXPECT_EQ(S::nextDueOdometer(std::nullopt, 42000), std::nullopt);

  // Set before the dates below are built, since both DateTime::local and the conversion to a local
  // day depend on the zone.
  base::testing::ScopedTimeZone zone("America/Denver");
  // Clocks go forward on 8 March 2026: still 90 calendar days.
  EXPECT_EQ(S::nextDueDate(90, base::DateTime::local(2026, 3, 1)), "2026-05-30");
  // The late hour matters: adding 90 times 24 hours across the lost hour would reach 00:30 on 31
  // May. Counting calendar days stays on 30 May.
  EXPECT_EQ(S::nextDueDate(90, base::DateTime::local(2026, 3, 1, 23, 30)), "2026-05-30");
  // 20:00 in Denver is the next day in UTC; the local day counts.
  EXPECT_EQ(S::nextDueDate(10, base::DateTime::utc(2026, 6, 16, 2)), "2026-06-25");
  // No interval gives no date, whatever moment is passed.
  EXPECT_EQ(S::nextDueDate(std::nullopt, base::DateTime::utc(2026, 6, 16)), std::nullopt);
}

// The pick is the live expense of the wanted schedule with the latest date. An undated expense is
// chosen over nothing but gives way to a dated one, and on equal dates the pick already made
// stays, so the order of the list decides.
TEST(FleetExpenseLink, TheLatestExpenseOfASchedule) {
  // A null date makes an undated expense. Leaving out the last argument makes an expense that has
  // not been removed.
  auto expense = [](int id, Json schedule, Json date, Json deleted = nullptr) {
    return FleetExpensesRow(Json{{"id", id},
                                 {"maintenance_schedule_id", schedule},
                                 {"expense_date", date},
                                 {"deleted_at", deleted}});
  };
  // In the "removed and other schedules" case both rejected expenses have later dates than the
  // pick, so ignoring either condition would change the result.
  const struct {
    const char* name;
    std::vector<FleetExpensesRow> list;
    std::optional<int> pick;
  } cases[] = {
      {"the later date",
       {expense(1, 7, "2026-05-03"), expense(2, 7, "2026-05-09"), expense(3, 7, nullptr)},
       2},
      {"a dated one replaces an undated pick",
       {expense(1, 7, nullptr), expense(2, 7, "2026-05-03")},
       2},
      {"same day: the earlier in the list",
       {expense(1, 7, "2026-05-09"), expense(2, 7, "2026-05-09")},
       1},
      {"removed and other schedules never",
       {expense(1, 7, "2026-05-01"), expense(2, 7, "2026-06-01", "2026-06-02T00:00:00Z"),
        expense(3, 8, "2026-07-01")},
       1},
      {"none", {expense(1, 8, "2026-05-01")}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto pick = latestExpenseForSchedule(c.list, 7);
    // Comparing ids lets one check cover both a pick and no pick; the cast brings the id to the
    // table's int.
    EXPECT_EQ(pick ? std::optional<int>(static_cast<int>(pick->id())) : std::nullopt, c.pick)
        << c.name;
  }
}

// The comparison is by local calendar day, not by moment, because an expense holds a date while a
// service holds a time. An expense on the day of the last service must not roll the schedule
// again.
TEST(FleetExpenseLink, AnExpenseRollsAScheduleOnALaterLocalDay) {
  base::testing::ScopedTimeZone zone("America/Denver");
  using base::DateTime;
  // A schedule never performed rolls on any expense. Midnight on 10 May is one minute after 23:59
  // on 9 May yet a new day, so it rolls; an earlier day does not.
  const struct {
    DateTime spent;
    std::optional<DateTime> last;
    bool rolls;
  } cases[] = {
      {DateTime::local(2026, 5, 9), std::nullopt, true},
      {DateTime::local(2026, 5, 9), DateTime::local(2026, 5, 9, 23, 59), false},
      {DateTime::local(2026, 5, 10), DateTime::local(2026, 5, 9, 23, 59), true},
      {DateTime::local(2026, 5, 8), DateTime::local(2026, 5, 9), false},
      // 20:00 in Denver is the next day in UTC, still the same local day.
      {DateTime::local(2026, 5, 9), DateTime::utc(2026, 5, 10, 2), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expenseRollsSchedule(c.spent, c.last), c.rolls) << c.spent.toIso8601String();
  // The note is trimmed, and a blank one is left out together with its separator.
  EXPECT_EQ(FleetExpenseService::receiptDescription(12, " diesel ", 84211),
            "Fleet vehicle #12 \u00b7 diesel \u00b7 at 84211 mi");
  EXPECT_EQ(FleetExpenseService::receiptDescription(12, "  ", 5),
            "Fleet vehicle #12 \u00b7 at 5 mi");
}

// The amount is compared with the automatic limit first and with the manager and owner limits
// after it. Limits are inclusive: with the defaults 50 is approved at once, 50.01 goes to a
// manager, 200 still does, and 200.01 needs the owner.
TEST(ExpenseReceipts, ApprovalTierByTheOrganizationsThresholds) {
  const OrgWorkflowSettings defaults;
  // The owner threshold of 120 lies below the manager limit of 300.5. The stricter one wins: 121
  // goes to the owner although a manager's limit would cover it, while 119 stays with the manager.
  const OrgWorkflowSettings lowOwner =
      OrgWorkflowSettings::fromJson({{"reimbursement_auto_approve_under_usd", 20},
                                     {"reimbursement_manager_approve_limit_usd", 300.5},
                                     {"reimbursement_require_owner_over_usd", 120},
                                     {"time_change_require_reason", false}});
  EXPECT_EQ(lowOwner.reimbursementManagerApproveLimitUsd, *Money::parse("300.5"));
  // A threshold that is not a number falls back to the default of 50 instead of failing the whole
  // settings row.
  EXPECT_EQ(OrgWorkflowSettings::fromJson({{"reimbursement_auto_approve_under_usd", "ten"}})
                .reimbursementAutoApproveUnderUsd,
            Money::fromInt(50));
  // The cases point at the two settings objects above, which outlive the table.
  const struct {
    const OrgWorkflowSettings* settings;
    const char* amount;
    ExpenseApproval want;
  } cases[] = {
      {&defaults, "50", {"auto", "approved"}},      {&defaults, "50.01", {"manager", "submitted"}},
      {&defaults, "200", {"manager", "submitted"}}, {&defaults, "200.01", {"owner", "submitted"}},
      {&lowOwner, "20", {"auto", "approved"}},      {&lowOwner, "121", {"owner", "submitted"}},
      {&lowOwner, "119", {"manager", "submitted"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveExpenseApproval(*Money::parse(c.amount), *c.settings), c.want) << c.amount;
  // Receipts adding up to the limit are at it, not a hair above as in doubles.
  const auto cents = OrgWorkflowSettings::fromJson({{"reimbursement_auto_approve_under_usd", 0.3}});
  EXPECT_EQ(resolveExpenseApproval(*Money::parse("0.1") + *Money::parse("0.2"), cents),
            (ExpenseApproval{"auto", "approved"}));
  // The extension is what follows the last dot, in lower case, and "jpg" when there is no dot. A
  // heic file keeps its extension but is given the JPEG content type.
  const struct {
    const char* file;
    const char* ext;
    const char* type;
  } files[] = {{"receipt.jpg", "jpg", "image/jpeg"},  {"SCAN.PNG", "png", "image/png"},
               {"a.b.pdf", "pdf", "application/pdf"}, {"noext", "jpg", "image/jpeg"},
               {"x.webp", "webp", "image/webp"},      {"x.heic", "heic", "image/jpeg"}};
  for (const auto& f : files) {
    EXPECT_EQ(ExpenseReceiptService::extensionOf(f.file), f.ext);
    EXPECT_EQ(ExpenseReceiptService::contentTypeFor(f.ext), f.type);
  }
}

// A holder that is null or just spaces means the tool is in. The refusal functions return the
// message to show, or nothing when the action is allowed.
TEST(ToolCustody, RefusalsAndWhereabouts) {
  const std::optional<std::string> none;
  EXPECT_FALSE(ToolCustody::isCheckedOut("   "));
  EXPECT_FALSE(ToolCustody::isCheckedOut(none));
  EXPECT_TRUE(ToolCustody::isCheckedOut(" Ann "));

  // The current holder is checked before the next one, so a tool that is out reports its holder
  // even when nobody was chosen to take it.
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

  // While someone holds the tool, the stored place is merely where it was last, and the wording
  // says so. With no holder the place stands alone, and a blank place reads as not set.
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

// 23505 is PostgreSQL's code for a unique violation. The first case has a message that does not
// mention a duplicate, so the code alone must be enough; the second has just the message. Other
// errors keep their own text after a prefix.
TEST(ToolTrackingService, ADuplicateCodeIsNamedWhicheverWayTheBackendSaysIt) {
  // Exception pointers let one table hold errors of different types without cutting them down to
  // their base class.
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
      // Rethrowing restores the real type behind the std::exception reference, which the check of
      // the backend code depends on.
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(ToolTrackingService::registrationFailure(e), c.text) << c.name;
    }
  }
}

// Lines end at CRLF, CR or LF, and runs of spaces shrink to one. Labelled values are picked out
// first-come, a known brand is cut from its line, and the remaining words form the name. A label
// standing alone takes its value from the next line, as the UPC does in the first case, where the
// spaces between the digits are removed.
TEST(ToolLabelIdentity, ReadsALabelIntoAnIdentity) {
  using T = ToolLabelIdentity;
  const std::optional<std::string> none;
  // The expected identity lists name, brand, model, serial number and barcode in that order. The
  // suggested name is brand plus name, without repeating a brand the name already starts with;
  // lacking those it falls back to the model, then to "Tool" and the barcode.
  const struct {
    const char* name;
    std::optional<std::string> barcode;
    std::string text;
    T want;
    std::string suggested;
  } cases[] = {
      {"DeWalt box",
       none,
       "DEWALT 20V MAX\r\nCompact   Drill/Driver\rModel XR200B\nSerial No. 55501\nUPC\n"
       "0 28877 31542 9\nMade in Mexico",
       {"20V MAX Compact Drill/Driver", "DeWalt", "XR200B", "55501", "028877315429"},
       "DeWalt 20V MAX Compact Drill/Driver"},
      {"longest brand",
       none,
       "Klein Tools wire stripper",
       {"wire stripper", "Klein Tools", none, none, none},
       "Klein Tools wire stripper"},
      {"a rest with a space is taken whole",
       none,
       "Klein Tools KT200 stripper",
       {"KT200 stripper", "Klein Tools", none, none, none},
       "Klein Tools KT200 stripper"},
      {"Cat. No.",
       none,
       "Cat. No. 2804-20",
       {none, none, "No. 2804-20", none, none},
       "No. 2804-20"},
      {"plain model, 18V and a size dropped",
       none,
       "2804-20\n18V\n1/2\"\n3/8\u2033",
       {none, none, "2804-20", none, none},
       "2804-20"},
      {"plain code; a passed barcode wins",
       "  B-77 ",
       "012345678905",
       {none, none, none, none, "B-77"},
       "Tool B-77"},
      {"plain code",
       none,
       "0123 4567 8905",
       {none, none, none, none, "012345678905"},
       "Tool 012345678905"},
      {"brand label with more words",
       none,
       "Brand: Milwaukee Tool\nBrand: Makita",
       {none, "Milwaukee Tool", none, none, none},
       "Milwaukee Tool"},
      {"brand label alone",
       none,
       "brand - milwaukee\nmodel: 2767-20 Fuel impact",
       {"Fuel impact", "Milwaukee", "2767-20", none, none},
       "Milwaukee Fuel impact"},
      {"first two name lines",
       none,
       "Name: Impact Wrench\nDescription: half-inch drive\nProduct: cordless",
       {"Impact Wrench half-inch drive", none, none, none, none},
       "Impact Wrench half-inch drive"},
      {"UPC N/A", none, "UPC: N/A\nS/N: A1", {none, none, none, "A1", "N/A"}, "Tool N/A"},
      {"snap-on and black & decker",
       none,
       "Snap-on wrench set\nBLACK & DECKER drill",
       {"wrench set drill", "Snap-on", none, none, none},
       "Snap-on wrench set drill"},
      {"nothing usable", none, "WARNING: sharp\n!!\n\n  ", T{}, ""},
      {"nothing usable, with a barcode",
       "12345",
       "www.example.com",
       {none, none, none, none, "12345"},
       "Tool 12345"},
      {"the name already starts with the brand",
       none,
       "Brand: Fluke\nName: fluke 117 meter",
       {"fluke 117 meter", "Fluke", none, none, none},
       "fluke 117 meter"},
  };
  for (const auto& c : cases) {
    const T got = T::parse(c.barcode, c.text);
    EXPECT_EQ(got.name, c.want.name) << c.name;
    EXPECT_EQ(got.brand, c.want.brand) << c.name;
    EXPECT_EQ(got.model, c.want.model) << c.name;
    EXPECT_EQ(got.serialNumber, c.want.serialNumber) << c.name;
    EXPECT_EQ(got.barcode, c.want.barcode) << c.name;
    EXPECT_EQ(got.suggestedName(), c.suggested) << c.name;
    // In these cases an identity exists exactly when there is something to suggest, so the
    // expected text serves both checks.
    EXPECT_EQ(got.hasIdentity(), !c.suggested.empty()) << c.name;
  }
  // A very long recognised line is read without trouble.
  EXPECT_EQ(T::parse(none, "Model " + std::string(200000, 'x')).model, std::string(200000, 'x'));

  // A generated code is built from the current time, so the clock must be fixed for the last check
  // to know it. A code that is not blank is trimmed and kept.
  base::FakeClock clock;
  EXPECT_EQ(T::barcodeOrGenerated(" ABC1 "), "ABC1");
  EXPECT_EQ(T::barcodeOrGenerated("  "), "tool-1767225600000");
}

}  // namespace
}  // namespace app
