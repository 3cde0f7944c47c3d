// Directions to a job's client against a local database: the client is looked up by either of its
// ids, an address of blank parts counts as none, and a found address opens in the device's default
// navigation app, Google Maps without one.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/backend/sqlite/test_support.h"
#include "app/services/clients/map_directions_launcher.h"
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
  const std::string google =
      "https://www.google.com/maps/dir/?api=1&destination=12%20Elm%20St%2C%20Springfield"
      "&travelmode=driving";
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
       "waze",
       false,
       std::nullopt,
       {"https://waze.com/ul?q=12%20Elm%20St%2C%20Springfield&navigate=yes"}},
      // Without coordinates the apps that need them cannot be opened.
      {"C-HOME", "osm", false, "Could not locate address: 12 Elm St, Springfield", {}},
      {"C-HOME", "Google", false, "Could not locate address: 12 Elm St, Springfield", {}},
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
}

}  // namespace
}  // namespace app
