// Directions to a job's client against a local database and local geocoders: the client is looked
// up by either of its ids, an address of blank parts counts as none, and a found address opens at
// its geocoded place in the device's default navigation app, Google Maps without one.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/backend/sqlite/test_support.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/services/maps/testing/fake_geocoders.h"
#include "app/widgets/job_directions.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

TEST(OpenJobDirectionsTest, ChecksTheClientAndOpensItsAddressInTheDefaultApp) {
  testing::ManagedDatabase local;
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  plugins::testing::FakeUrlLauncher desktop(hub);
  testing::FakeGeocoders geocoders;
  auto& hosts = JobGeocodingService::instance().hosts();
  const auto publicHosts = hosts;
  hosts.photon = geocoders.photonUrl();
  hosts.nominatim = geocoders.nominatimUrl();
  geocoders.place("12 Elm St, Springfield", 39.5, -98.35);
  auto client = [&](int id, const char* clientId, sqlite::Value street, sqlite::Value unit,
                    sqlite::Value city) {
    local.db()
        .insert("local_clients", {{"id", id},
                                  {"client_id", clientId},
                                  {"street", street},
                                  {"unit", unit},
                                  {"city", city},
                                  {"synced", 1}})
        .get();
  };
  client(7, "C-HOME", "12 Elm St", "", "Springfield");
  client(8, "C-BLANK", "  ", nullptr, "null");
  client(9, "C-NONE", nullptr, nullptr, nullptr);
  client(10, "C-LOST", "1 Nowhere Rd", nullptr, nullptr);
  const std::string google =
      "https://www.google.com/maps/dir/?api=1&destination=39.5,-98.35&travelmode=driving";
  struct Case {
    std::string clientId;
    std::optional<std::string> stored;  // the default app's id
    bool refuse;
    std::optional<std::string> answer;
    std::vector<std::string> opened;
  } cases[] = {
      {"C-HOME", std::nullopt, false, std::nullopt, {google}},
      {"7", std::nullopt, false, std::nullopt, {google}},  // the backend id as text
      {"C-HOME",
       "osm",
       false,
       std::nullopt,
       {"https://www.openstreetmap.org/directions?to=39.5,-98.35"}},
      // A stored id of no app reads as the system default, which opens Google Maps at the place.
      {"C-HOME", "Google", false, std::nullopt, {google}},
      // An address no geocoder places: the apps that need coordinates cannot be opened.
      {"C-LOST", "osm", false, "Could not locate address: 1 Nowhere Rd", {}},
      {"C-LOST",
       "waze",
       false,
       std::nullopt,
       {"https://waze.com/ul?q=1%20Nowhere%20Rd&navigate=yes"}},
      {"C-HOME",
       std::nullopt,
       true,
       "Could not open maps app. Install Google Maps, Waze, or Apple Maps.",
       {google}},
      {"C-BLANK", std::nullopt, false, "No address on file for this client.", {}},
      {"C-NONE", std::nullopt, false, "No address on file for this client.", {}},
      {"C-GONE", std::nullopt, false, "Client not found", {}},
      {"", std::nullopt, false, "Client not found", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clientId + " " + c.stored.value_or("<no default>"));
    std::map<std::string, base::Json> stored;
    if (c.stored) stored[kPreferredMapNavAppKey] = *c.stored;
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(stored));
    desktop.opened.clear();
    desktop.refuse = c.refuse;
    EXPECT_EQ(base::runUntil(openJobDirections(c.clientId, "Fence")), c.answer);
    EXPECT_EQ(desktop.opened, c.opened);
  }
  prefs::Preferences::setInstanceForTesting(nullptr);
  ui::setAppEndpoint(nullptr);
  hosts = publicHosts;
}

}  // namespace
}  // namespace app
