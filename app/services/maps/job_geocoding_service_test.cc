// The geocoding service against local Photon and Nominatim servers and a local database, on a fake
// clock: what is sent, what is cached where, the fallback and the spacing between requests; then
// distances and the directions links handed to a fake desktop link opener.
#include "app/services/maps/job_geocoding_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/services/maps/testing/fake_geocoders.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

// Base fixture: one geocoding service wired to the fake geocoders and run on the fake clock.
// DirectionsTest builds on it, so a change here reaches the link tests too.
class GeocodingTest : public ::testing::Test {
 protected:
  // Runs before each test body, because a service starts out with the public hosts and would
  // otherwise send its lookups there.
  void SetUp() override { point(service_); }
  void point(JobGeocodingService& service) {
    service.hosts().photon = fake_.photonUrl();
    service.hosts().nominatim = fake_.nominatimUrl();
  }
  std::optional<GeoPoint> lookup(const std::string& address) { return lookup(service_, address); }
  // Takes the service as an argument so that a test can ask a second instance that shares the
  // clock, the database and the fake servers with the first.
  std::optional<GeoPoint> lookup(JobGeocodingService& service, const std::string& address) {
    return testing::pump(clock_, service.geocodeAddress(address));
  }
  // Reduces the recorded requests to their service names, so one comparison checks both how many
  // were sent and in which order.
  std::vector<std::string> services() const {
    std::vector<std::string> out;
    for (const auto& r : fake_.requests) out.push_back(r.service);
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the clock, the database and the
  // fake servers outlive the service that works with them.
  base::FakeClock clock_;
  testing::ManagedDatabase local_;
  testing::FakeGeocoders fake_;
  JobGeocodingService service_;
};

TEST_F(GeocodingTest, BlankAddressesSendNothing) {
  for (const char* blank : {"", "   ", "\t\n"}) EXPECT_EQ(lookup(blank), std::nullopt);
  EXPECT_TRUE(fake_.requests.empty());
}

TEST_F(GeocodingTest, AnAddressIsAskedOnceThenAnsweredFromMemoryAndFromTheTable) {
  // The feature takes longitude first, as GeoJSON does, while GeoPoint takes latitude first. The
  // two calls here hold the same place with the numbers swapped.
  fake_.photon("12  Main St", {200, testing::FakeGeocoders::photonFeature(-98.35, 39.5)});
  const GeoPoint place{39.5, -98.35};
  // Sent trimmed, with its inner spaces and letter case as typed.
  EXPECT_EQ(lookup("  12  Main St "), place);
  // An ASSERT rather than an EXPECT, because the next lines index the first request and must not
  // run when there is none.
  ASSERT_EQ(fake_.requests.size(), 1u);
  EXPECT_EQ(fake_.requests[0].path, "/api/");
  EXPECT_EQ(fake_.requests[0].params["q"], "12  Main St");
  EXPECT_EQ(fake_.requests[0].params["limit"], "1");
  EXPECT_EQ(fake_.requests[0].accept, "application/json");
  // Spaced or cased differently: the same key, from memory.
  EXPECT_EQ(lookup("12 main st"), place);
  EXPECT_EQ(lookup("12\tMAIN   st"), place);
  EXPECT_EQ(fake_.requests.size(), 1u);
  // Case folding has to reach beyond ASCII: É and Ü become é and ü, and the newline between the
  // words collapses with its spaces into one space.
  EXPECT_EQ(JobGeocodingService::normalizeKey(" Café \n ZÜRICH "), "café zürich");

  // A fresh service over the same database file answers from the table.
  JobGeocodingService fresh;
  // The new instance has an empty memory, so its first answer can only come from the table or the
  // network; the unchanged request count below rules out the network.
  point(fresh);
  EXPECT_EQ(lookup(fresh, "12 Main St"), place);
  EXPECT_EQ(lookup(fresh, "12 Main St"), place);
  EXPECT_EQ(fake_.requests.size(), 1u);
  const auto rows = local_.db()
                        .rawQuery(
                            "SELECT address_key, latitude, longitude, updated_at "
                            "FROM local_geocode_cache")
                        .get();
  // Every spelling used above shares the key "12 main st", so the lookups leave a single row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["address_key"], sqlite::Value("12 main st"));
  EXPECT_GT(rows[0]["updated_at"].asInteger(), 0);
}

// Each case gives Photon an answer that holds no usable place, so Nominatim must be asked as well.
// Its coordinates may be numbers or text, even text with spaces around it; text that is no number,
// an error status or an object in place of the list gives no place.
TEST_F(GeocodingTest, PhotonWithoutAPlaceFallsBackToNominatimAfterItsSpacing) {
  const struct {
    const char* name;
    testing::FakeGeocoders::Answer photon;
    std::string nominatim;
    std::optional<GeoPoint> found;
  } cases[] = {
      {"photon 503", {503, "busy"}, R"([{"lat":"39.5","lon":-98.35}])", GeoPoint{39.5, -98.35}},
      {"a one-number feature",
       {200, R"({"features":[{"geometry":{"coordinates":[-98.35]}}]})"},
       R"([{"lat":39.5,"lon":"-98.35"}])",
       GeoPoint{39.5, -98.35}},
      {"photon not JSON",
       {200, "<html>"},
       R"([{"lat":" 40.25 ","lon":"-97"}])",
       GeoPoint{40.25, -97}},
      {"a lat that is no number",
       {200, R"({"features":[]})"},
       R"([{"lat":"north","lon":-98.35}])",
       std::nullopt},
      {"nominatim 429", {200, R"({"features":[]})"}, "", std::nullopt},
      {"nominatim object", {200, R"({"features":[]})"}, R"({"lat":"1","lon":"2"})", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new address per case ("Farm road 1", "Farm road 2" and so on), since one found in an
    // earlier case would be answered from memory and send nothing.
    const std::string address = "Farm road " + std::to_string(++n);
    fake_.photon(address, c.photon);
    // An empty body in the table stands for a refusal with status 429, not for an empty answer
    // with status 200.
    if (!c.nominatim.empty())
      fake_.nominatim(address, {200, c.nominatim});
    else
      fake_.nominatim(address, {429, "slow down"});
    fake_.requests.clear();
    EXPECT_EQ(lookup(address), c.found);
    ASSERT_EQ(services(), (std::vector<std::string>{"photon", "nominatim"}));
    const auto& nominatim = fake_.requests[1];
    // Nominatim's request must leave at least 1.1 seconds after Photon's, even though they go to
    // different servers. The times are in microseconds.
    EXPECT_GE(nominatim.atMicros - fake_.requests[0].atMicros, 1'100'000);
    EXPECT_EQ(nominatim.path, "/search");
    EXPECT_EQ(nominatim.params.at("q"), address);
    EXPECT_EQ(nominatim.params.at("format"), "json");
    EXPECT_EQ(nominatim.params.at("limit"), "1");
    EXPECT_EQ(nominatim.userAgent, "BaltruneOskendel/1.0 (field-service; map-planning)");
    EXPECT_EQ(nominatim.accept, "application/json");
  }
}

// A miss is stored neither in memory nor in the table. The second lookup therefore repeats both
// requests, which makes four in all, and a place the geocoders learn later can still be found.
TEST_F(GeocodingTest, AnAddressNotFoundIsAskedAgainNextTime) {
  EXPECT_EQ(lookup("Nowhere 1"), std::nullopt);
  EXPECT_EQ(lookup("Nowhere 1"), std::nullopt);
  EXPECT_EQ(services(), (std::vector<std::string>{"photon", "nominatim", "photon", "nominatim"}));
  EXPECT_TRUE(local_.db().rawQuery("SELECT * FROM local_geocode_cache").get().empty());
}

TEST_F(GeocodingTest, LookupsStartedTogetherAreSentSpacedInTurn) {
  fake_.place("North yard", 45, -93);
  fake_.place("South yard", 44, -93);
  fake_.place("East yard", 44.5, -92);
  // All three lookups start before the first one is waited for, so they compete for the request
  // queue. Awaiting each before starting the next would not test that.
  auto a = service_.geocodeAddress("North yard");
  auto b = service_.geocodeAddress("South yard");
  auto c = service_.geocodeAddress("East yard");
  EXPECT_EQ(testing::pump(clock_, a), (GeoPoint{45, -93}));
  EXPECT_EQ(testing::pump(clock_, b), (GeoPoint{44, -93}));
  EXPECT_EQ(testing::pump(clock_, c), (GeoPoint{44.5, -92}));
  ASSERT_EQ(fake_.requests.size(), 3u);
  // Compares neighbouring requests: each must leave at least 0.4 seconds after the one before it.
  // Photon places all three yards, so no Nominatim request comes in between.
  for (std::size_t i = 1; i < 3; ++i)
    EXPECT_GE(fake_.requests[i].atMicros - fake_.requests[i - 1].atMicros, 400'000) << i;
}

// These addresses hold characters with a meaning of their own in a link, such as & # % + = ? and
// /, along with quotes, accents and an emoji. Each must arrive unchanged.
TEST_F(GeocodingTest, AddressesReachTheGeocoderExactlyAsTyped) {
  for (const char* address : {"12 \"Old\" Mill Rd", "Smith & Sons, 4 Elm", "Unit #4, 9 Oak Ave",
                              "100% Plaza, 1 Main", "Café 🚚 Depot, Zürich", "a+b=c?d/e"}) {
    fake_.requests.clear();
    fake_.place(address, 10, 20);
    EXPECT_EQ(lookup(address), (GeoPoint{10, 20})) << address;
    ASSERT_EQ(fake_.requests.size(), 1u) << address;
    EXPECT_EQ(fake_.requests[0].path, "/api/") << address;
    EXPECT_EQ(fake_.requests[0].params["q"], address);
    // The two parameters are q and limit. If the & in "Smith & Sons" went out unescaped, it would
    // end q early and start a third.
    EXPECT_EQ(fake_.requests[0].params.size(), 2u) << address;  // nothing split off
  }
}

TEST(GeocodingDistanceTest, Haversine) {
  EXPECT_EQ(JobGeocodingService::distanceKm(41.5, -87.5, 41.5, -87.5), 0);
  // One degree along the equator is 6371 km times pi / 180, about 111.19 km.
  EXPECT_NEAR(JobGeocodingService::distanceKm(0, 0, 0, 1), 111.19, 0.01);
  EXPECT_TRUE(std::isnan(JobGeocodingService::distanceKm(NAN, 0, 0, 1)));
}

// Directions handed to the desktop, whose link opener knows neither Waze nor Organic Maps unless
// told; geocoders that place only "12 Oak Rd, Mesa".
class DirectionsTest : public GeocodingTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since it points the service at the fake geocoders that the
    // address below is given to.
    GeocodingTest::SetUp();
    ui::setAppEndpoint(&hub_.app());
    fake_.place("12 Oak Rd, Mesa", 39.5, -98.0);
  }
  // The endpoint was set to this fixture's hub, and members are destroyed after TearDown, so it is
  // cleared here before it could dangle.
  void TearDown() override { ui::setAppEndpoint(nullptr); }

  ui::MessageHub hub_;
  // Takes hub_ in its constructor, so it has to be declared after it.
  plugins::testing::FakeUrlLauncher desktop_{hub_};
};

// When an address cannot be placed, Google Maps, Apple Maps and Waze still get a link with the
// address text, while OpenStreetMap, Organic Maps and the system default give a message instead.
TEST_F(DirectionsTest, EachAppWithAndWithoutCoordinates) {
  using L = std::vector<std::string>;
  // The whole number -98 is expected as "-98.0" in the links, so coordinates keep a decimal.
  const std::optional<double> lat = 39.5, lng = -98.0, none;
  const std::string google = "https://www.google.com/maps/dir/?api=1&destination=";
  const struct {
    MapNavApp app;
    const char* address;
    std::optional<double> lat, lng;
    const char* label;
    L refused;  // schemes the desktop cannot open
    std::optional<std::string> answer;
    // Links handed to the desktop in the order tried, refused ones included: with "waze:" refused,
    // the list holds the app link and then the web link.
    L opened;
  } cases[] = {
      {MapNavApp::googleMaps,
       " 1 Far Rd ",
       none,
       none,
       "",
       {},
       {},
       {google + "1%20Far%20Rd&travelmode=driving"}},
      {MapNavApp::googleMaps,
       "1 Far Rd",
       lat,
       lng,
       "",
       {},
       {},
       {google + "39.5,-98.0&travelmode=driving"}},
      // A missing coordinate: the address is placed first.
      {MapNavApp::googleMaps,
       "12 Oak Rd, Mesa",
       lat,
       none,
       "",
       {},
       {},
       {google + "39.5,-98.0&travelmode=driving"}},
      {MapNavApp::appleMaps,
       "1 Far Rd",
       none,
       none,
       "",
       {},
       {},
       {"https://maps.apple.com/?daddr=1%20Far%20Rd&dirflg=d"}},
      {MapNavApp::appleMaps,
       "12 Oak Rd, Mesa",
       none,
       none,
       "",
       {},
       {},
       {"https://maps.apple.com/?daddr=39.5,-98.0&dirflg=d"}},
      {MapNavApp::waze,
       "1 Far Rd",
       none,
       none,
       "",
       {},
       {},
       {"https://waze.com/ul?q=1%20Far%20Rd&navigate=yes"}},
      {MapNavApp::waze,
       "12 Oak Rd, Mesa",
       none,
       none,
       "",
       {},
       {},
       {"waze://?ll=39.5,-98.0&navigate=yes"}},
      // Waze's app first, its web page when the app is not there.
      {MapNavApp::waze,
       "12 Oak Rd, Mesa",
       none,
       none,
       "",
       {"waze:"},
       {},
       {"waze://?ll=39.5,-98.0&navigate=yes", "https://waze.com/ul?ll=39.5,-98.0&navigate=yes"}},
      {MapNavApp::openStreetMap,
       "12 Oak Rd, Mesa",
       none,
       none,
       "",
       {"https://www.openstreetmap.org/directions"},
       {},
       {"https://www.openstreetmap.org/directions?to=39.5,-98.0",
        "https://www.openstreetmap.org/?mlat=39.5&mlon=-98.0#map=16/39.5/-98.0"}},
      {MapNavApp::openStreetMap,
       "1 Far Rd",
       none,
       none,
       "",
       {},
       "Could not locate address: 1 Far Rd",
       {}},
      {MapNavApp::organicMaps,
       "1 Far Rd",
       lat,
       lng,
       "Roof job",
       {"om://route"},
       {},
       {"om://route?saddr=&daddr=39.5,-98.0&type=vehicle",
        "om://map?v=1&ll=39.5,-98.0&n=Roof%20job"}},
      // Without a label only the route link, and without the app nothing opens.
      {MapNavApp::organicMaps,
       "1 Far Rd",
       lat,
       lng,
       "  ",
       {"om:"},
       "Could not open maps app. Install Google Maps, Waze, or Apple Maps.",
       {"om://route?saddr=&daddr=39.5,-98.0&type=vehicle"}},
      {MapNavApp::organicMaps,
       "1 Far Rd",
       none,
       none,
       "Roof job",
       {},
       "Could not locate address: 1 Far Rd",
       {}},
      {MapNavApp::systemDefault,
       "12 Oak Rd, Mesa",
       none,
       none,
       "",
       {},
       {},
       {google + "39.5,-98.0&travelmode=driving"}},
      {MapNavApp::systemDefault,
       "1 Far Rd",
       none,
       none,
       "",
       {},
       "Could not locate address: 1 Far Rd",
       {}},
      {MapNavApp::waze, "   ", lat, lng, "", {}, "No address on file.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.app.id()) + " " + c.address);
    desktop_.opened.clear();
    desktop_.refusedPrefixes = c.refused;
    fake_.requests.clear();
    EXPECT_EQ(
        testing::pump(clock_, service_.openDirections(c.address, c.app, c.label, c.lat, c.lng)),
        c.answer);
    EXPECT_EQ(desktop_.opened, c.opened);
    // With both coordinates given the address is never geocoded; with only one of them it is, as
    // in the third case.
    if (c.lat && c.lng) EXPECT_TRUE(fake_.requests.empty());
  }
}

// One stop is only a destination, and two become origin and destination. With five, B, C and D go
// into waypoints, where the comma and the bar between stops are escaped as %2C and %7C, though the
// commas in origin and destination stay plain.
TEST_F(DirectionsTest, RoutesThroughTheStopsInOrder) {
  const RouteStop a{41.1, -87.1, "A"}, b{41.2, -87.2, "B"}, c{41.3, -87.3, "C"},
      d{41.4, -87.4, "D"}, e{41.5, -87.5, "E"};
  const std::string dir = "https://www.google.com/maps/dir/?api=1&";
  const struct {
    std::vector<RouteStop> stops;
    bool opened;
    std::vector<std::string> links;
  } cases[] = {
      {{}, false, {}},
      {{a}, true, {dir + "destination=41.1,-87.1&travelmode=driving"}},
      {{a, b}, true, {dir + "origin=41.1,-87.1&destination=41.2,-87.2&travelmode=driving"}},
      {{a, b, c, d, e},
       true,
       {dir + "origin=41.1,-87.1&destination=41.5,-87.5&waypoints=41.2%2C-87.2%7C41.3%2C-87.3%7C"
              "41.4%2C-87.4&travelmode=driving"}},
  };
  for (const auto& c : cases) {
    desktop_.opened.clear();
    EXPECT_EQ(testing::pump(clock_, service_.openRouteInNativeMaps(c.stops)), c.opened)
        << c.stops.size();
    EXPECT_EQ(desktop_.opened, c.links) << c.stops.size();
  }
  // With every link refused, both calls must report false rather than raise.
  desktop_.refuse = true;
  EXPECT_FALSE(testing::pump(clock_, service_.openRouteInNativeMaps({a, b})));
  EXPECT_FALSE(testing::pump(clock_, service_.openInNativeMaps("A", 41.1, -87.1)));
}

}  // namespace
}  // namespace app
