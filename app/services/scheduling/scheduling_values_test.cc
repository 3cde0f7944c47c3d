// Values the scheduling screens show: the fill-in day key, the capacity row's marks, the
// technician's-day labels, what counts as open work and where a card says the work is.
#include <gtest/gtest.h>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/resources/capacity_day_board.h"
#include "app/services/scheduling/technician_today_data_service.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using base::DateTime;

// The last minute of 7 March keeps that date whatever the device's zone, and one-digit months and
// days are padded with a zero.
TEST(SchedulingValues, DayKeysAreTheLocalCalendarDate) {
  EXPECT_EQ(TechnicianLocationService::dateKey(DateTime::local(2026, 3, 7, 23, 59)), "2026-03-07");
  EXPECT_EQ(TechnicianLocationService::dateKey(DateTime::local(2027, 1, 1)), "2027-01-01");
}

// Booked hours may exceed capacity by 0.05 before it matters: 8.04 against 8 passes and 8.06 does
// not. With a leave badge the row is not overbooked but needs coverage instead, again only past
// the tolerance, so exactly 0.05 does not count and 0.06 does.
TEST(SchedulingValues, CapacityRowsAreOverbookedPastTheToleranceAndNeverOnLeave) {
  struct Case {
    double capacity, booked;
    std::optional<std::string> leave;
    bool overbooked, coverage;
  };
  const Case cases[] = {{8, 8.04, std::nullopt, false, false},
                        {8, 8.06, std::nullopt, true, false},
                        {0, 3, "Off · Sick", false, true},
                        {0, 0.05, "Off · Vacation", false, false},
                        {0, 0.06, "Off · Vacation", false, true}};
  for (const auto& c : cases) {
    const CapacityRow row{
        .capacityHours = c.capacity, .bookedHours = c.booked, .leaveBadge = c.leave};
    EXPECT_EQ(row.isOverbooked(), c.overbooked) << c.booked;
    EXPECT_EQ(row.needsCoverage(), c.coverage) << c.booked;
  }
  // One row of each kind, so the first of each list shows that the rows were sorted by kind.
  const CapacityDayBoard board{{CapacityRow{.kind = CapacityRowKind::technician, .name = "Ann"},
                                CapacityRow{.kind = CapacityRowKind::resource, .name = "Lathe"}}};
  EXPECT_EQ(board.technicians().front().name, "Ann");
  EXPECT_EQ(board.resources().front().name, "Lathe");
}

// Letter case does not matter, and both spellings of cancelled and both forms of complete are
// closed. A status outside that set counts as open, and so does an empty one.
TEST(SchedulingValues, OpenWorkIsAnyStatusButFinishedBilledOrCancelled) {
  for (const char* closed :
       {"Completed", "completed", "complete", "Invoiced", "INVOICED", "Cancelled", "canceled"})
    EXPECT_FALSE(TechnicianTodayDataService::isOpenStatus(closed)) << closed;
  for (const char* open : {"Scheduled", "In Progress", "Pending", ""})
    EXPECT_TRUE(TechnicianTodayDataService::isOpenStatus(open)) << open;
}

TEST(SchedulingValues, TimeLabelsShowTheStartOrBothDays) {
  const DateTime start = DateTime::local(2026, 3, 2, 9, 30);
  // The expected text comes from the formatter itself, since the characters around 9:30 depend on
  // the locale data.
  const std::string startTime = intl::formatDate("jm", start);
  EXPECT_NE(startTime.find("9:30"), std::string::npos) << startTime;
  EXPECT_EQ(TechnicianTodayDataService::timeLabel(start, std::nullopt), startTime);
  // An end on the same day adds nothing to the label; only an end on another day replaces the time
  // with two dates.
  EXPECT_EQ(TechnicianTodayDataService::timeLabel(start, DateTime::local(2026, 3, 2, 17)),
            startTime);
  EXPECT_EQ(TechnicianTodayDataService::timeLabel(start, DateTime::local(2026, 3, 4, 12)),
            "Mar 2 \u2013 Mar 4");
}

// The extra columns are appended and do not replace the defaults, so a caller should pass only
// names not listed here.
GetJobsCopyRow jobRow(sqlite::ColumnValues extra) {
  sqlite::ColumnValues columns{
      {"job_Id", "J-1"},
      {"title", "Boiler"},
      {"client_id", "C-1"},
      {"status", "Scheduled"},
      {"scheduled_date", DateTime::local(2026, 3, 2, 9).microsecondsSinceEpoch()},
      {"display_name", "Ann Lee"}};
  for (auto& c : extra) columns.push_back(std::move(c));
  return GetJobsCopyRow(sqlite::Row(columns));
}

TEST(SchedulingValues, CardsTakeThePlaceThenTheCustomFieldThenTheClientsAddress) {
  const TechnicianClientContact client{"555-0100", "1 Main St, Springfield"};
  JobCustomFieldData fields;
  fields.location = "Dock 4";
  const sqlite::ColumnValues place{{"service_location_name", "Plant"},
                                   {"service_street", "9 Mill Rd"},
                                   {"service_latitude", 40.5},
                                   {"service_longitude", -74.25}};
  struct Case {
    const char* what;
    sqlite::ColumnValues row;
    JobCustomFieldData fields;
    std::optional<std::string> address;
    bool pinned;
  };
  // The first case has all three sources and the next ones drop the best that is left, so each
  // shows which source wins. A missing expected address means that only the street is looked for,
  // as the place's full text is put together from several columns.
  const Case cases[] = {{"place", place, fields, std::nullopt, true},
                        {"custom field", {}, fields, "Dock 4", false},
                        {"client", {}, {}, "1 Main St, Springfield", false}};
  for (const auto& c : cases) {
    const auto card = TechnicianTodayDataService::cardOf(jobRow(c.row), c.fields, client,
                                                         /*canViewClients=*/true);
    if (c.address)
      EXPECT_EQ(card.siteAddress, c.address) << c.what;
    else
      EXPECT_NE(card.siteAddress->find("9 Mill Rd"), std::string::npos) << c.what;
    // Only the service place carries coordinates, so a card addressed from the custom field or the
    // client has no pin.
    EXPECT_EQ(card.siteLatitude.has_value(), c.pinned) << c.what;
    EXPECT_EQ(card.contactPhone, "555-0100") << c.what;
    EXPECT_TRUE(card.showClient) << c.what;
    EXPECT_EQ(card.subtitle, "Ann Lee") << c.what;
  }
  // Without the clients right nothing comes from the client record and the work is production.
  const auto hidden = TechnicianTodayDataService::cardOf(jobRow({}), {}, client, false);
  EXPECT_FALSE(hidden.siteAddress);
  EXPECT_FALSE(hidden.contactPhone);
  EXPECT_FALSE(hidden.clientName);
  EXPECT_FALSE(hidden.showClient);
  EXPECT_TRUE(hidden.isProduction);
  EXPECT_EQ(hidden.subtitle, "Boiler");
}

}  // namespace
}  // namespace app
