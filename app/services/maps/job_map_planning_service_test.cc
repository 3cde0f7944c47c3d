// The map planning over a local database and local geocoders: addresses composed and scrubbed,
// the shorter-text fallback, load details, the per-day cache and what makes it stale, calendar
// windows across daylight-saving changes, nearby groups, the drive order and summed hours.
#include "app/services/maps/job_map_planning_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/services/maps/testing/fake_geocoders.h"
#include "base/run_loop.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using base::DateTime;

// Each row holds the five parts and the text they must compose to. Blanks around a part are
// trimmed, and a lone dash or the words null and undefined, in either letter case, count as
// missing. The zip follows the state or city after a space, but with neither it stands behind a
// comma, as in "12 Main St, 62701". "Nullarbor Rd" must survive because only a whole part equal to
// null is dropped.
TEST(MapPlanningAddressTest, ComposeAndScrub) {
  using S = std::optional<std::string>;
  const struct {
    S street, unit, city, state, zip;
    const char* address;
  } composed[] = {
      {"12 Main St", "Apt 4", "Springfield", "IL", "62701",
       "12 Main St, Apt 4, Springfield, IL 62701"},
      {"  12 Main St ", "null", "Springfield", "", "62701", "12 Main St, Springfield 62701"},
      {"12 Main St", {}, "Springfield", "IL", {}, "12 Main St, Springfield, IL"},
      {{}, "Apt 4", "Springfield", {}, {}, "Springfield"},  // a unit needs its street
      {"-", "UNDEFINED", " NULL ", "-", "   ", ""},
      {"12 Main St", {}, {}, {}, "62701", "12 Main St, 62701"},
      {"null, Springfield, , IL", {}, {}, {}, {}, "Springfield, IL"},
      {"Nullarbor Rd, null", {}, {}, {}, {}, "Nullarbor Rd"},
      {", , 4 Elm,,, Mesa ,", {}, {}, {}, {}, "4 Elm, Mesa"},
  };
  for (const auto& c : composed)
    EXPECT_EQ(JobMapPlanningService::composeAddress(c.street, c.unit, c.city, c.state, c.zip),
              c.address)
        << c.street.value_or("<none>");
  EXPECT_EQ(JobMapPlanningService::scrubAddress("  "), "");
  // A run of commas shrinks to one, while the blank before the first comma stays: "a ,  ,, b"
  // becomes "a , b".
  EXPECT_EQ(JobMapPlanningService::scrubAddress("a ,  ,, b"), "a , b");
}

TEST(MapPlanningCalendarTest, DayKeysAndWeeks) {
  // Local midnights and the dates of the clock changes depend on the zone, so it is fixed before
  // the first date is built.
  base::testing::ScopedTimeZone zone("America/Chicago");
  // The time of day plays no part and nothing is padded with zeros: 23:59 and midnight of 9
  // January share the key "2026-1-9".
  EXPECT_EQ(JobMapPlanningService::dayKey(DateTime::local(2026, 1, 9, 23, 59)), "2026-1-9");
  EXPECT_EQ(JobMapPlanningService::dayKey(DateTime::local(2026, 1, 9)), "2026-1-9");
  EXPECT_EQ(JobMapPlanningService::dayKey(DateTime::local(2025, 3, 7, 12)), "2025-3-7");
  // Sunday 15 March 2026 belongs to the week of Monday the 9th.
  EXPECT_EQ(JobMapPlanningService::weekStart(DateTime::local(2026, 3, 15, 18)),
            DateTime::local(2026, 3, 9));
  // Monday's own midnight already belongs to the week it opens, so it maps to itself and not to
  // the Monday before.
  EXPECT_EQ(JobMapPlanningService::weekStart(DateTime::local(2026, 3, 9, 0)),
            DateTime::local(2026, 3, 9));
  // The week's end is the midnight at which Sunday begins, not the one at which it is over.
  EXPECT_EQ(JobMapPlanningService::weekEnd(DateTime::local(2026, 3, 9, 7)),
            DateTime::local(2026, 3, 15));
  // The week holding the spring change (8 March) ends on its own Sunday.
  EXPECT_EQ(JobMapPlanningService::weekEnd(DateTime::local(2026, 3, 3)),
            DateTime::local(2026, 3, 8));
  // The clock falls back on 1 November 2026: the next date is still the next midnight.
  const struct {
    DateTime anchor;
    int delta;
    // With weeks, the result is moved back to a Monday: Wednesday 28 October plus one week is
    // Wednesday 4 November, which gives Monday 2 November.
    bool week;
    DateTime result;
  } shifts[] = {
      {DateTime::local(2026, 11, 1), 1, false, DateTime::local(2026, 11, 2)},
      {DateTime::local(2026, 11, 1, 23, 30), 1, false, DateTime::local(2026, 11, 2)},
      {DateTime::local(2026, 11, 2), -1, false, DateTime::local(2026, 11, 1)},
      {DateTime::local(2026, 3, 8), 1, false, DateTime::local(2026, 3, 9)},
      {DateTime::local(2026, 10, 28, 15), 1, true, DateTime::local(2026, 11, 2)},
      {DateTime::local(2026, 11, 4), -1, true, DateTime::local(2026, 10, 26)},
      {DateTime::local(2026, 12, 31), 1, false, DateTime::local(2027, 1, 1)},
  };
  // These rows fail if a day is taken as 24 hours. 1 November 2026 lasts 25, so midnight plus 24
  // hours would still be 23:00 on the 1st instead of midnight on the 2nd.
  for (const auto& s : shifts)
    EXPECT_EQ(JobMapPlanningService::shiftAnchor(s.anchor, s.delta, s.week), s.result)
        << s.anchor.toIso8601String() << " " << s.delta << (s.week ? " weeks" : " days");
}

// The id also fills other text fields, since these tests look only at identity, position and
// hours. Leaving out the hours makes a pin without any.
MapJobPin pinAt(const std::string& id, double lat, double lng,
                std::optional<double> hours = std::nullopt) {
  return {id, "", id, "Client", id, lat, lng, hours};
}

// Reducing pins to their ids lets one comparison check both which pins were chosen and their
// order.
std::vector<std::string> idsOf(const std::vector<MapJobPin>& pins) {
  std::vector<std::string> ids;
  for (const auto& p : pins) ids.push_back(p.jobId);
  return ids;
}

// Degrees of latitude that lie at most `km` north of the equator.
double northBy(double km) {
  // A degree on a sphere of 6371 km radius is about 111.19 km, so 8 km comes to roughly 0.0719
  // degrees. Rounding can leave that estimate a hair beyond the limit, so the loop steps down one
  // representable double at a time until distanceKm itself reports no more than `km`.
  double d = km / (6371 * M_PI / 180);
  while (JobGeocodingService::distanceKm(0, 0, d, 0) > km) d = std::nextafter(d, 0.0);
  return d;
}

TEST(MapPlanningGroupsTest, NearbyClusters) {
  using P = std::vector<MapJobPin>;
  // A group needs two pins, so neither an empty list nor a single pin yields one.
  EXPECT_TRUE(JobMapPlanningService::findNearbyClusters({}).empty());
  EXPECT_TRUE(JobMapPlanningService::findNearbyClusters({pinAt("A", 0, 0)}).empty());

  // The limit of 8 km is inclusive. northBy keeps B from landing just past it, which would turn
  // this boundary check into a matter of rounding.
  auto at8 =
      JobMapPlanningService::findNearbyClusters({pinAt("A", 0, 0), pinAt("B", northBy(8.0), 0)});
  ASSERT_EQ(at8.size(), 1u);
  EXPECT_EQ(idsOf(at8[0].pins), (std::vector<std::string>{"A", "B"}));
  EXPECT_NEAR(at8[0].maxDistanceKm, 8.0, 1e-9);
  EXPECT_TRUE(JobMapPlanningService::findNearbyClusters(
                  {pinAt("A", 0, 0), pinAt("B", northBy(8.01) + 1e-9, 0)})
                  .empty());

  // B and C within 8 km of A, 12 km from each other: one group from the seed A.
  const P abc = {pinAt("A", 0, 0), pinAt("B", northBy(6), 0), pinAt("C", -northBy(6), 0)};
  auto groups = JobMapPlanningService::findNearbyClusters(abc);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(idsOf(groups[0].pins), (std::vector<std::string>{"A", "B", "C"}));
  // The distance reported is the farthest member from the seed, 6 km here, and not the 12 km
  // between B and C.
  EXPECT_NEAR(groups[0].maxDistanceKm, 6, 1e-6);

  // A lone seed is dropped and can join a later seed; far groups stay apart.
  const P two = {pinAt("X", 10, 0), pinAt("A", 0, 0), pinAt("B", northBy(1), 0),
                 pinAt("Y", 10, 0.01)};
  // X comes first and takes Y from the end of the list, about 1.1 km away, passing over A and B
  // some 1100 km to the south. A then seeds the second group, so groups follow the order of their
  // seeds.
  groups = JobMapPlanningService::findNearbyClusters(two);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(idsOf(groups[0].pins), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(idsOf(groups[1].pins), (std::vector<std::string>{"A", "B"}));
}

TEST(MapPlanningGroupsTest, RouteOrderAndHours) {
  auto order = [](const std::vector<RouteStep>& steps) {
    std::vector<std::string> ids;
    for (const auto& s : steps) ids.push_back(s.pin.jobId);
    return ids;
  };
  using Ids = std::vector<std::string>;
  const std::vector<MapJobPin> pins = {pinAt("A", 0, 0), pinAt("B", 0, 2), pinAt("C", 0, 1)};
  EXPECT_TRUE(JobMapPlanningService::optimizeRoute({}).empty());
  // Without a start the route begins at the first pin of the list. From A at longitude 0, C at 1
  // is nearer than B at 2, so C is visited before B despite the input order.
  EXPECT_EQ(order(JobMapPlanningService::optimizeRoute(pins)), (Ids{"A", "C", "B"}));
  // With a start the first pin has no privilege: from longitude 2.1, B is 0.1 degrees away, then C
  // is 1 from B, and A is left for last.
  EXPECT_EQ(order(JobMapPlanningService::optimizeRoute(pins, 0, 2.1)), (Ids{"B", "C", "A"}));
  // Equally near: the earlier in the list.
  EXPECT_EQ(order(JobMapPlanningService::optimizeRoute(
                {pinAt("A", 0, 0), pinAt("L", 0, -1), pinAt("R", 0, 1)})),
            (Ids{"A", "L", "R"}));
  // A pin without a readable distance is never chosen.
  EXPECT_EQ(order(JobMapPlanningService::optimizeRoute({pinAt("A", 0, 0), pinAt("N", NAN, 0)})),
            (Ids{"A"}));

  // An empty list sums to zero; below, the 3 hours of A and the assumed 2 of B make 5.
  EXPECT_EQ(JobMapPlanningService::totalEstimatedHours({}), 0);
  EXPECT_EQ(JobMapPlanningService::totalEstimatedHours({pinAt("A", 0, 0, 3.0), pinAt("B", 0, 0)}),
            5.0);
}

// Jobs in a local database, placed by local geocoders.
class MapPlanningTest : public ::testing::Test {
 protected:
  // Both hosts must point at the local servers before the first lookup. The fixture's members are
  // already built when this runs, so the two addresses are known.
  void SetUp() override {
    geocoder_.hosts().photon = fake_.photonUrl();
    geocoder_.hosts().nominatim = fake_.nominatimUrl();
  }
  // Writes the row straight into the local table, with the scheduled moment as microseconds since
  // the epoch, and waits for the insert so that a following read sees it. `more` adds the columns
  // a single test cares about.
  void job(const std::string& id, DateTime at, sqlite::ColumnValues more = {}) {
    sqlite::ColumnValues values = {
        {"job_Id", id}, {"scheduled_date", at.microsecondsSinceEpoch()}, {"title", "Job " + id}};
    for (auto& v : more) values.push_back(std::move(v));
    local_.db().insert("local_jobs", values).get();
  }
  sqlite::ColumnValues site(const char* street, const char* city) {
    return {{"service_street", street}, {"service_city", city}};
  }
  // Returns a copy of the day's pins. Tests that need to know whether the same list was reused
  // call getPinsForDay themselves and compare the pointers.
  std::vector<MapJobPin> day(DateTime d) {
    return *testing::pump(clock_, planning_.getPinsForDay(d));
  }

  // pump moves this clock to its next timer whenever the loop has nothing left to do, so waits
  // cost the tests almost no real time.
  base::FakeClock clock_;
  testing::ManagedDatabase local_;
  testing::FakeGeocoders fake_;
  JobGeocodingService geocoder_;
  // Keeps a reference to geocoder_, so it has to be declared after it; members are destroyed in
  // reverse order and the reference never outlives its target.
  JobMapPlanningService planning_{geocoder_};
};

TEST_F(MapPlanningTest, RowsBecomePinsWithTheirCounts) {
  const DateTime monday = DateTime::local(2026, 3, 2);
  fake_.place("1 Oak St, Mesa", 33.4, -111.8);
  // Only the town is registered, not "999 Lost Ln, Tempe", so J3 can be placed only through the
  // shorter text.
  fake_.place("Tempe", 33.42, -111.94);
  fake_.place("7 Pine Rd, Gilbert, AZ", 33.35, -111.79);
  // The job names its client by the text "C-5" in client_id, not by the numeric row id 5.
  local_.db()
      .insert("local_clients", {{"id", 5},
                                {"client_id", "C-5"},
                                {"company_name", "Acme"},
                                {"street", "7 Pine Rd"},
                                {"city", "Gilbert"},
                                {"state", "AZ"}})
      .get();
  // The three jobs give their hours as a number, as the text "3.5" and as "soon"; the first two
  // are read as numbers and the last leaves the pin without hours.
  job("J1", monday.add(std::chrono::hours(8)),
      {{"service_street", "1 Oak St"}, {"service_city", "Mesa"}, {"estimated_hours", 4}});
  // Only the client's address.
  job("J2", monday.add(std::chrono::hours(9)), {{"client_id", "C-5"}, {"estimated_hours", "3.5"}});
  // The street is not found, the town is.
  job("J3", monday.add(std::chrono::hours(10)),
      {{"service_street", "999 Lost Ln"}, {"service_city", "Tempe"}, {"estimated_hours", "soon"}});
  // No comma: no second try.
  job("J4", monday.add(std::chrono::hours(11)), {{"service_street", "Nowhere"}});
  // Nothing usable anywhere: counted nowhere.
  job("J5", monday.add(std::chrono::hours(12)),
      {{"service_street", "null"}, {"service_city", "undefined"}, {"service_zip", "-"}});
  // Thirty hours after Monday's midnight is 06:00 on Tuesday: outside the day read below, but
  // inside its week.
  job("NEXT", monday.add(std::chrono::hours(30)), site("1 Oak St", "Mesa"));

  EXPECT_EQ(planning_.pinLoadMetaForDay(monday), std::nullopt);
  const auto pins = day(monday);
  ASSERT_EQ(idsOf(pins), (std::vector<std::string>{"J1", "J2", "J3"}));
  EXPECT_EQ(pins[0].estimatedHours, 4.0);
  EXPECT_EQ(pins[0].title, "Job J1");
  EXPECT_EQ(pins[1].displayName, "Acme");
  EXPECT_EQ(pins[1].clientId, "C-5");
  EXPECT_EQ(pins[1].address, "7 Pine Rd, Gilbert, AZ");
  EXPECT_EQ(pins[1].estimatedHours, 3.5);
  // A pin placed by the shorter text still carries the full address; only its position is that of
  // the town.
  EXPECT_EQ(pins[2].address, "999 Lost Ln, Tempe");
  EXPECT_EQ((GeoPoint{pins[2].lat, pins[2].lng}), (GeoPoint{33.42, -111.94}));
  EXPECT_EQ(pins[2].estimatedHours, std::nullopt);
  // Asking for 20:00 finds the details stored for the day. J1 to J4 had an address, which makes 4,
  // and only J4 found no place; J5 scrubs down to nothing and enters neither count.
  EXPECT_EQ(planning_.pinLoadMetaForDay(monday.add(std::chrono::hours(20))),
            (PinLoadMeta{.geocodeFailed = 1, .withAddress = 4}));
  // "Nowhere" went to both geocoders once, with no shorter text.
  int nowhere = 0;
  for (const auto& r : fake_.requests) nowhere += r.params.at("q") == "Nowhere";
  EXPECT_EQ(nowhere, 2);

  // The week holds both days and records no details.
  planning_.invalidatePinCache();
  // The day's details were just cleared, so their absence after this read proves that a week
  // stores none. Monday plus 72 hours is Thursday of the same week.
  const auto week =
      *testing::pump(clock_, planning_.getPinsForWeek(monday.add(std::chrono::hours(72))));
  EXPECT_EQ(idsOf(week), (std::vector<std::string>{"J1", "J2", "J3", "NEXT"}));
  EXPECT_EQ(planning_.pinLoadMetaForDay(monday), std::nullopt);

  // An empty day is an answer too.
  EXPECT_TRUE(day(DateTime::local(2026, 3, 20)).empty());
  // Two zeros mean the day was loaded and held nothing, which differs from no value, the answer
  // for a day not loaded.
  EXPECT_EQ(planning_.pinLoadMetaForDay(DateTime::local(2026, 3, 20)), (PinLoadMeta{0, 0}));
}

TEST_F(MapPlanningTest, ALoadedDayIsReusedOnlyWhileTheLocalJobsAreUnchanged) {
  const DateTime tuesday = DateTime::local(2026, 3, 3);
  fake_.place("1 Oak St, Mesa", 33.4, -111.8);
  fake_.place("2 Elm St, Mesa", 33.41, -111.81);
  job("J1", tuesday.add(std::chrono::hours(8)), site("1 Oak St", "Mesa"));
  // The shared pointer itself is kept: equal pointers below mean the very same list was handed
  // out, not merely one with equal contents.
  const auto first = testing::pump(clock_, planning_.getPinsForDay(tuesday));
  EXPECT_EQ(testing::pump(clock_, planning_.getPinsForDay(tuesday.add(std::chrono::hours(5)))),
            first);

  // A job added to the loaded day shows on the next read, without any reschedule.
  job("J2", tuesday.add(std::chrono::hours(9)), site("2 Elm St", "Mesa"));
  EXPECT_EQ(idsOf(day(tuesday)), (std::vector<std::string>{"J1", "J2"}));
  // An edited address too.
  local_.db()
      .rawUpdate("UPDATE local_jobs SET service_street = '2 Elm St' WHERE job_Id = 'J1'")
      .get();
  // J1 is still first because its time did not change. The write goes directly to the database,
  // past the service, so the cache has to notice it by itself.
  EXPECT_EQ(day(tuesday)[0].address, "2 Elm St, Mesa");
  // And a removed one.
  local_.db().rawDelete("DELETE FROM local_jobs WHERE job_Id = 'J2'").get();
  EXPECT_EQ(idsOf(day(tuesday)), (std::vector<std::string>{"J1"}));

  const auto again = testing::pump(clock_, planning_.getPinsForDay(tuesday));
  EXPECT_EQ(testing::pump(clock_, planning_.getPinsForDay(tuesday)), again);
  planning_.invalidatePinCache();
  EXPECT_EQ(planning_.pinLoadMetaForDay(tuesday), std::nullopt);
  // `again` keeps the old list alive, so a freshly loaded one cannot end up at the same address
  // and pass for it.
  EXPECT_NE(testing::pump(clock_, planning_.getPinsForDay(tuesday)), again);
}

TEST_F(MapPlanningTest, DaysFollowTheCalendarAcrossClockChanges) {
  // Set before any job is written, because both the stored moments and the day windows are built
  // from local time.
  base::testing::ScopedTimeZone zone("America/Chicago");
  fake_.place("1 Oak St, Mesa", 33.4, -111.8);
  // 8 March 2026 has 23 hours; 1 November 25.
  job("SPRING-LATE", DateTime::local(2026, 3, 8, 23, 30), site("1 Oak St", "Mesa"));
  job("SPRING-NEXT", DateTime::local(2026, 3, 9, 0, 30), site("1 Oak St", "Mesa"));
  job("FALL-LATE", DateTime::local(2026, 11, 1, 23, 30), site("1 Oak St", "Mesa"));
  job("FALL-NEXT", DateTime::local(2026, 11, 2, 0, 30), site("1 Oak St", "Mesa"));
  // A window of 24 hours would fail here in both directions. From midnight on 8 March it would
  // reach 01:00 on the 9th and take in SPRING-NEXT; from midnight on 1 November it would stop at
  // 23:00 and lose FALL-LATE.
  EXPECT_EQ(idsOf(day(DateTime::local(2026, 3, 8, 12))), (std::vector<std::string>{"SPRING-LATE"}));
  EXPECT_EQ(idsOf(day(DateTime::local(2026, 3, 9))), (std::vector<std::string>{"SPRING-NEXT"}));
  EXPECT_EQ(idsOf(day(DateTime::local(2026, 11, 1, 12))), (std::vector<std::string>{"FALL-LATE"}));
  EXPECT_EQ(idsOf(day(DateTime::local(2026, 11, 2))), (std::vector<std::string>{"FALL-NEXT"}));
  // The week of the spring change ends on that Sunday.
  EXPECT_EQ(idsOf(*testing::pump(clock_, planning_.getPinsForWeek(DateTime::local(2026, 3, 4)))),
            (std::vector<std::string>{"SPRING-LATE"}));
}

}  // namespace
}  // namespace app
