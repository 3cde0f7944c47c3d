// The job map headless on fake tiles, over a local database whose addresses were placed in an
// earlier run (no geocoder is asked): why a map is empty, where the camera goes, the colours and
// labels of pins, stepping days and weeks, the route chosen across days and the batch banner.
#include "app/widgets/job_schedule_map_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/models/job_duration_color_scale.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/services/maps/job_map_planning_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "base/run_loop.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/channels/message_hub.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/text.h"
#include "platform/supabase/supabase_client.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Every tile a one-pixel picture, at once.
class FakeTiles : public ImageLoader {
 public:
  // The future is already resolved when it is returned, so tiles are there within the first pumps
  // and no test waits on a tile server.
  base::Future<Bytes> load(const ImageSource&) override {
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng()));
  }
};

Finder byKey(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Pairs each hour value with its colour and label, mostly at the band edges. Colour follows the
// exact hours while the label rounds: 7.99 keeps the 4–8 colour but reads "8h", and 8.0 takes the
// next colour with the same label. A job without hours is coloured like the shortest ones and
// labelled "2h".
TEST(JobMapColoursTest, HoursGiveTheScaleColourAndALabel) {
  const struct {
    std::optional<double> hours;
    const char* hex;
    const char* label;
  } cases[] = {
      {std::nullopt, "#2E7D32", "2h"}, {0, "#2E7D32", "0h"},   {2.5, "#2E7D32", "3h"},
      {3.5, "#2E7D32", "4h"},          {4.0, "#7CB342", "4h"}, {7.99, "#7CB342", "8h"},
      {8.0, "#F9A825", "8h"},          {16, "#EF6C00", "16h"}, {24, "#E65100", "24h"},
      {39.9, "#E65100", "40h"},        {40, "#C62828", "40h"}, {NAN, "#2E7D32", "2h"},
  };
  for (const auto& c : cases) {
    const MapJobPin pin{.estimatedHours = c.hours};
    EXPECT_EQ(JobDurationColorScale::colorHexForHours(c.hours), c.hex) << c.hours.value_or(-1);
    // The label is compared for missing or finite hours; the NAN row checks the colour alone.
    if (!c.hours || std::isfinite(*c.hours))
      EXPECT_EQ(job_map::hoursLabel(pin), c.label) << c.hours.value_or(-1);
  }
  // The six hex digits become the low 24 bits and the alpha byte is filled with FF, so the colour
  // is opaque.
  EXPECT_EQ(JobDurationColorScale::argbOf("#F9A825"), 0xFFF9A825u);
  EXPECT_EQ(JobDurationColorScale::legend()[1].label, std::string("4–8h"));
}

// Jobs of the week of Monday 2 March 2026 in a local database, with the map's pieces installed.
class JobMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageLoader::install(std::make_shared<FakeTiles>());
    setAppEndpoint(&hub_.app());
    // A reference into the process-wide service, so the copy in publicHosts_ has to be taken
    // before the lists are cleared; TearDown puts that copy back.
    auto& hosts = JobGeocodingService::instance().hosts();
    publicHosts_ = hosts;
    hosts.photon.clear();  // addresses not placed before stay unplaced
    hosts.nominatim.clear();
    // The planning service outlives a single test, and the tests share the same Monday, so pins
    // remembered from one could otherwise answer for the next.
    JobMapPlanningService::instance().invalidatePinCache();
    // The service makes its cache table on its first lookup.
    base::runUntil(JobGeocodingService::instance().geocodeAddress("nowhere"));
  }
  // Undoes what SetUp changed in process-wide objects. It runs before the fixture's members are
  // destroyed, so the app endpoint is dropped while hub_ still exists.
  void TearDown() override {
    JobGeocodingService::instance().hosts() = publicHosts_;
    JobMapPlanningService::instance().invalidatePinCache();
    setAppEndpoint(nullptr);
    ImageLoader::install(nullptr);
  }

  // An address placed in an earlier run.
  void placed(const std::string& address, double lat, double lng) {
    // Writes straight into the geocoder's cache table, which the lookup in SetUp has made. The key
    // goes through normalizeKey so that it matches what the service looks up for a job: street "1
    // Oak St" and city "Mesa" are found under "1 Oak St, Mesa". With replace, placing an address
    // again overwrites its position.
    local_.db()
        .insert("local_geocode_cache",
                {{"address_key", JobGeocodingService::normalizeKey(address)},
                 {"latitude", lat},
                 {"longitude", lng},
                 {"updated_at", 1}},
                sqlite::Conflict::replace)
        .get();
  }
  void job(const std::string& id, DateTime at, const char* street, const char* city,
           std::optional<double> hours = std::nullopt) {
    // The date is stored as microseconds since the epoch, and absent hours are stored as null
    // rather than 0, which matters because 0 has a label of its own ("0h").
    local_.db()
        .insert("local_jobs", {{"job_Id", id},
                               {"client_id", "C-" + id},
                               {"title", "Job " + id},
                               {"scheduled_date", at.microsecondsSinceEpoch()},
                               {"service_street", street},
                               {"service_city", city},
                               {"estimated_hours", hours}})
        .get();
  }

  // The one header flag also drives the day/week toggle, so false gives the bare map of the
  // dispatch board. The map has settled on return, so callers can look for pins straight away.
  void show(WidgetTester& t, DateTime day, bool header = true,
            std::function<void(const MapJobPin&)> onPinTap = {}) {
    t.pumpWidget(App({.home = Scaffold({.body = make<JobScheduleMapWidget>(JobScheduleMapProps{
                                            .initialDay = day,
                                            .showHeader = header,
                                            .showDayWeekToggle = header,
                                            .onPinTap = std::move(onPinTap)})})}));
    t.pumpAndSettle();
  }
  // Joins the texts found under the key with nothing between them, which is why the batch banner
  // reads "…batch route?Route". When the key sits on a text itself, nothing is found below it and
  // its own text is used.
  std::string textAt(WidgetTester& t, const std::string& key) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(byKey(key), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    if (text.empty()) text = t.props<RawTextProps>(byKey(key)).text;
    return text;
  }
  // The camera, read through a layer of the map.
  MapCamera camera(WidgetTester& t, const std::string& layerKey) {
    // The camera comes from the map scope above the keyed element, so the key must name something
    // on the map at that moment: a pin, or the message card when there are no pins.
    return MapScope::of(t.findOne(byKey(layerKey))).camera;
  }

  // Must stay above monday_, since members are initialised in order and local midnight depends on
  // the zone in force. Phoenix has no daylight saving, so adding hours gives plain clock times: 33
  // hours after Monday's midnight is Tuesday 09:00, and 57 is Wednesday 09:00.
  base::testing::ScopedTimeZone zone_{"America/Phoenix"};
  const DateTime monday_ = DateTime::local(2026, 3, 2);
  testing::ManagedDatabase local_;
  JobGeocodingService::Hosts publicHosts_;
  MessageHub hub_;
  // Built on hub_, so it is declared after it and destroyed before it.
  plugins::testing::FakeUrlLauncher desktop_{hub_};
};

TEST_F(JobMapTest, EmptyMapsSayWhy) {
  // A street holding the text "null" and a blank city count as no address, so this job leads to
  // the same message as a day without addressed jobs.
  job("NOADDR", monday_.add(std::chrono::hours(9)), "null", " ");
  WidgetTester t({.size = {800, 900}});
  show(t, monday_);
  EXPECT_EQ(textAt(t, "job-map-message"),
            "No jobs with an address for this day.\nAdd a street on the job or the client to show "
            "pins.");
  // With no pins to frame, the camera rests on a fixed centre at zoom 4.
  EXPECT_EQ(camera(t, "job-map-message"), (MapCamera{{39.8283, -98.5795}, 4}));
  EXPECT_FALSE(t.exists(byKey("job-map-open-route")));

  // Tuesday's only addressed job was never placed.
  job("LOST", monday_.add(std::chrono::hours(33)), "1 Nowhere Rd", "Mesa");
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  // Both counts are 1 here: one job has an address and that one could not be placed. The wording
  // also switches to the singular "1 job".
  EXPECT_EQ(textAt(t, "job-map-message"),
            "Found 1 job with an address for this day, but could not place 1 on the map.\nCheck "
            "the address or try again when online.");
  // The week records no details, so it always explains the empty map the same way.
  t.tap(byKey("job-map-week"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-message"),
            "No jobs with an address for this week.\nAdd a street on the job or the client to show "
            "pins.");

  // Two of three addressed jobs not placed: one pin and no message.
  placed("5 Pine Rd, Mesa", 33.4, -111.8);
  job("W1", monday_.add(std::chrono::hours(57)), "5 Pine Rd", "Mesa");
  job("W2", monday_.add(std::chrono::hours(58)), "2 Nowhere Rd", "Mesa");
  job("W3", monday_.add(std::chrono::hours(59)), "3 Nowhere Rd", "Mesa");
  // Leaving the week lands on its Monday, not on the Tuesday shown before, so two steps forward
  // reach Wednesday and its three jobs.
  t.tap(byKey("job-map-day"));
  t.pumpAndSettle();
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey("job-map-pin-W1")));
  EXPECT_FALSE(t.exists(byKey("job-map-message")));
}

TEST_F(JobMapTest, OnePinOrPinsOnOneSpotAreShownAtZoom12) {
  placed("1 Oak St, Mesa", 33.4, -111.8);
  placed("2 Elm St, Mesa", 33.41, -111.81);
  // A different address at exactly the position of 1 Oak St, so Wednesday's two pins span no area
  // that a camera could be fitted to.
  placed("7 Oak St, Mesa", 33.4, -111.8);
  job("A", monday_.add(std::chrono::hours(9)), "1 Oak St", "Mesa", 3.5);
  // Wednesday: two jobs on one spot; Thursday: two jobs apart.
  job("B", monday_.add(std::chrono::hours(57)), "1 Oak St", "Mesa");
  job("C", monday_.add(std::chrono::hours(58)), "7 Oak St", "Mesa");
  job("D", monday_.add(std::chrono::hours(81)), "1 Oak St", "Mesa");
  job("E", monday_.add(std::chrono::hours(82)), "2 Elm St", "Mesa");
  WidgetTester t({.size = {800, 900}});
  show(t, monday_);
  EXPECT_FALSE(t.exists(byKey("job-map-message")));
  EXPECT_EQ(camera(t, "job-map-pin-A"), (MapCamera{{33.4, -111.8}, 12}));
  // 3.5 hours round up to "4h", though the pin's colour would still be that of the band below 4.
  EXPECT_EQ(textAt(t, "job-map-pin-A"), "4h");
  EXPECT_TRUE(t.exists(byKey("job-map-open-route")));

  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  EXPECT_EQ(camera(t, "job-map-pin-B"), (MapCamera{{33.4, -111.8}, 12}));
  // Two places a kilometre apart are fitted, no closer than zoom 16.
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  const auto fitted = camera(t, "job-map-pin-D");
  // A zoom above 12 shows that the two pins were really fitted instead of falling back to the
  // single-spot view. The centre latitude is midway between 33.4 and 33.41.
  EXPECT_GT(fitted.zoom, 12);
  EXPECT_LE(fitted.zoom, 16);
  EXPECT_NEAR(fitted.center.latitude, 33.405, 1e-3);
}

// A job moved onto the day elsewhere (the scheduling service of the board and the job page) gets
// its pin on the open map, and one moved off loses it; the camera stays where it was.
TEST_F(JobMapTest, JobsMovedElsewhereMoveTheirPinsAndTheCameraStays) {
  placed("1 Oak St, Mesa", 33.4, -111.8);
  placed("2 Elm St, Mesa", 33.41, -111.81);
  placed("7 Oak St, Mesa", 33.4, -111.8);
  job("A", monday_.add(std::chrono::hours(9)), "1 Oak St", "Mesa");
  job("C", monday_.add(std::chrono::hours(10)), "7 Oak St", "Mesa");
  job("B", monday_.add(std::chrono::hours(33)), "2 Elm St", "Mesa");
  WidgetTester t({.size = {800, 900}});
  show(t, monday_);
  // A and C share one spot, so the map opens at zoom 12 on it. Once B replaces C the pins lie
  // apart, and a refit would move both centre and zoom; an unchanged camera therefore proves that
  // none took place.
  const MapCamera before = camera(t, "job-map-pin-A");
  ASSERT_FALSE(t.exists(byKey("job-map-pin-B")));
  SyncContext ctx;
  ctx.db = SQLiteManager::database();
  ctx.client = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
  // A second service over the same database, with its sync request and cache clearing left empty.
  // The open map cannot learn of the moves through those callbacks, so it has to notice them by
  // other means.
  SchedulingService elsewhere({.context = [ctx] { return base::Future<SyncContext>::ready(ctx); },
                               .requestSync = [](bool, bool) {},
                               .clearPinCaches = [] {}});
  // B goes from Tuesday 09:00 to Monday 11:00, and C from Monday 10:00 to Tuesday 11:00, so one
  // pin must appear and another vanish on the same open day.
  base::runUntil(elsewhere.updateScheduledDate("B", monday_.add(std::chrono::hours(11))));
  base::runUntil(elsewhere.updateScheduledDate("C", monday_.add(std::chrono::hours(35))));
  t.pumpUntil([&] { return t.exists(byKey("job-map-pin-B")) && !t.exists(byKey("job-map-pin-C")); },
              "the pins as the jobs now are");
  EXPECT_EQ(camera(t, "job-map-pin-A"), before);
  // Waits for the service's remaining writes, so that none is pending when it and the database go
  // out of scope.
  base::runUntil(elsewhere.backgroundWritesDone());
}

TEST_F(JobMapTest, WeekAndBackKeepsTheMondayAndTheHeaderFollows) {
  WidgetTester t({.size = {800, 900}});
  show(t, DateTime::local(2026, 3, 4, 15));  // a Wednesday
  EXPECT_EQ(textAt(t, "job-map-title"), "Wed, Mar 4, 2026");
  EXPECT_EQ(t.props<ButtonProps>(byKey("job-map-previous")).tooltip, "Previous day");
  t.tap(byKey("job-map-week"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-title"), "Week of Mar 2 – Mar 8");
  EXPECT_EQ(t.props<ButtonProps>(byKey("job-map-next")).tooltip, "Next week");
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-title"), "Week of Mar 9 – Mar 15");
  // The day shown after a week is that week's Monday, here 9 March, even though the map was opened
  // on a Wednesday.
  t.tap(byKey("job-map-day"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-title"), "Mon, Mar 9, 2026");
  EXPECT_TRUE(t.exists(byKey("job-map-legend")));
}

TEST_F(JobMapTest, TheRouteKeepsItsJobsAcrossDaysAndOpensOnlyTheDaysOwn) {
  placed("1 Oak St, Mesa", 33.4, -111.8);
  placed("2 Elm St, Mesa", 33.41, -111.81);
  placed("3 Ash St, Mesa", 33.42, -111.82);
  job("A", monday_.add(std::chrono::hours(9)), "1 Oak St", "Mesa");
  job("B", monday_.add(std::chrono::hours(10)), "2 Elm St", "Mesa");
  job("C", monday_.add(std::chrono::hours(34)), "3 Ash St", "Mesa");
  WidgetTester t({.size = {800, 900}});
  show(t, monday_);
  // Chosen B first, then A: the route runs in scheduled order.
  t.longPress(byKey("job-map-pin-B"));
  t.longPress(byKey("job-map-pin-A"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-selected"), "2 selected");
  t.tap(byKey("job-map-next"));
  t.pumpAndSettle();
  // The count covers choices from other days too, while the route button takes only those with a
  // pin on the day shown. Tuesday has none of the two, hence the message and no launch.
  EXPECT_EQ(textAt(t, "job-map-selected"), "2 selected");
  t.tap(byKey("job-map-open-route"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Select jobs on the map first.");
  EXPECT_TRUE(desktop_.opened.empty());
  // Lets the snack bar run out. The last step waits for any snack bar text, and one left over from
  // here would end that wait too early.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();

  // C through its card, then back to Monday.
  t.tap(byKey("job-map-pin-C"));
  t.tap(byKey("job-map-card-route"));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "job-map-card-route"), "In route");
  t.tap(byKey("job-map-previous"));
  t.pumpAndSettle();
  // Changing the day closes the card, since its pin is no longer on the map.
  EXPECT_FALSE(t.exists(byKey("job-map-pin-card")));
  t.tap(byKey("job-map-open-route"));
  t.pumpUntil([&] { return !desktop_.opened.empty(); }, "the route handed to the desktop");
  // The whole list is compared, so exactly one address was opened. A is the origin and B the
  // destination; C is chosen as well but belongs to Tuesday and is left out, while the count below
  // still includes it.
  EXPECT_EQ(desktop_.opened,
            (std::vector<std::string>{"https://www.google.com/maps/dir/?api=1&origin=33.4,-111.8"
                                      "&destination=33.41,-111.81&travelmode=driving"}));
  EXPECT_EQ(textAt(t, "job-map-selected"), "3 selected");

  // From here the launcher turns requests down, which must surface as a message to the user.
  desktop_.refuse = true;
  t.tap(byKey("job-map-open-route"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure shown");
  EXPECT_EQ(t.snackBarText(), "Could not open maps app.");
}

TEST_F(JobMapTest, ThePinCardAndTheBatchBanner) {
  placed("1 Oak St, Mesa", 33.4, -111.8);
  placed("2 Elm St, Mesa", 33.41, -111.81);
  // Far from the Mesa pair but about a kilometre from each other, so F and G form a second group
  // of their own.
  placed("9 Far Rd, Flagstaff", 35.2, -111.65);
  placed("8 Far Rd, Flagstaff", 35.21, -111.65);
  job("A", monday_.add(std::chrono::hours(9)), "1 Oak St", "Mesa", 3);
  job("B", monday_.add(std::chrono::hours(10)), "2 Elm St", "Mesa", 4.5);
  job("F", monday_.add(std::chrono::hours(11)), "9 Far Rd", "Flagstaff");
  job("G", monday_.add(std::chrono::hours(12)), "8 Far Rd", "Flagstaff");
  std::vector<std::string> handed;
  WidgetTester t({.size = {800, 900}});
  // The board's split view: no header, its own pin handler.
  show(t, monday_, false, [&](const MapJobPin& pin) { handed.push_back(pin.jobId); });
  EXPECT_FALSE(t.exists(byKey("job-map-title")));
  EXPECT_FALSE(t.exists(byKey("job-map-legend")));
  EXPECT_FALSE(t.exists(byKey("job-map-week")));
  EXPECT_TRUE(t.exists(byKey("job-map-open-route")));
  // Two groups; the banner offers the first.
  EXPECT_EQ(t.count(byKey("job-map-cluster")), 1u);
  // The 0.01 degree steps are about 1.1 km north and 0.9 km west, which makes 1.4 km in a straight
  // line. The hours, 3 + 4.5 = 7.5, are rounded to 8.
  EXPECT_EQ(textAt(t, "job-map-cluster"), "2 jobs within 1.4 km (8h total) — batch route?Route");
  // No pin has been long-pressed, so the batch route is built from the banner's group and not from
  // the chosen pins.
  t.tap(byKey("job-map-cluster-route"));
  t.pumpUntil([&] { return !desktop_.opened.empty(); }, "the batch route");
  EXPECT_EQ(desktop_.opened.back(),
            "https://www.google.com/maps/dir/?api=1&origin=33.4,-111.8&destination=33.41,-111.81"
            "&travelmode=driving");

  t.tap(byKey("job-map-pin-B"));
  t.pumpAndSettle();
  // The card gives the hours as 4.5, where the rounded label on the pin drops the fraction.
  const std::string card = textAt(t, "job-map-pin-card");
  for (const char* part : {"Job B", "Est. 4.5 hours", "2 Elm St, Mesa", "Maps", "Add to route",
                           "Job", "Long-press pin to add/remove from route"})
    EXPECT_NE(card.find(part), std::string::npos) << part << " in " << card;
  t.tap(byKey("job-map-card-job"));
  // One entry, although the pin was tapped as well: the tap only opens the card, and the handler
  // runs from the card's job button.
  EXPECT_EQ(handed, (std::vector<std::string>{"B"}));
  t.tap(byKey("job-map-card-maps"));
  // The batch route was the first launch, so the directions are the second. They name a
  // destination but no origin.
  t.pumpUntil([&] { return desktop_.opened.size() == 2; }, "directions to the pin");
  EXPECT_EQ(desktop_.opened.back(),
            "https://www.google.com/maps/dir/?api=1&destination=33.41,-111.81&travelmode=driving");
}

TEST(JobMapTextsTest, EmptyMessagesAndRoutePins) {
  EXPECT_EQ(job_map::emptyPinsMessage(PinLoadMeta{.geocodeFailed = 2, .withAddress = 3}, false),
            "Found 3 jobs with an address for this day, but could not place 2 on the map.\nCheck "
            "the address or try again when online.");
  // The same details as above, yet in week mode they are ignored and the general message is given.
  EXPECT_EQ(job_map::emptyPinsMessage(PinLoadMeta{.geocodeFailed = 2, .withAddress = 3}, true),
            "No jobs with an address for this week.\nAdd a street on the job or the client to show "
            "pins.");
  EXPECT_EQ(job_map::emptyPinsMessage(PinLoadMeta{0, 2}, false),
            "No jobs with an address for this day.\nAdd a street on the job or the client to show "
            "pins.");
  // Halves round away from zero: 6.5 gives "7" and 0.25 gives "0.3", where printf would round
  // these exact halves to the even digit, "6" and "0.2". Trailing zeros stay, as in "2.0".
  for (auto [value, decimals, text] :
       {std::tuple{6.5, 0, "7"}, std::tuple{7.5, 0, "8"}, std::tuple{0.25, 1, "0.3"},
        std::tuple{1.44, 1, "1.4"}, std::tuple{2.0, 1, "2.0"}})
    EXPECT_EQ(job_map::fixed(value, decimals), text) << value;
  const std::vector<MapJobPin> pins = {{.jobId = "A"}, {.jobId = "B"}, {.jobId = "C"}};
  std::vector<std::string> ids;
  // The chosen ids are a set and carry no order, so the result follows `pins`. An id without a
  // pin, such as "Z", is skipped.
  for (const auto& p : job_map::routePins(pins, {"C", "A", "Z"})) ids.push_back(p.jobId);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "C"}));
}

}  // namespace
}  // namespace app
