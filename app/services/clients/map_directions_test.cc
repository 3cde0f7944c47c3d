// The navigation apps and the stored default, and the directions button with its picker sheet
// headless: what opens with and without a default, the stars that set and clear it, a blank
// address and a request still running.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/maps/job_geocoding_service.h"
#include "base/future.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;

// Glyph codes by which star() below tells a filled star from an outlined one.
constexpr std::uint32_t kStar = 0xe838, kStarBorder = 0xe83a;

// An id that matches no app exactly falls back to systemDefault instead of failing. The last rows
// pin down how strict the match is: another letter case, a leading space, an empty text and the
// spelling "googleMaps" all miss.
TEST(MapNavAppTest, FromIdMatchesTheStoredIdExactly) {
  const struct {
    const char* id;
    MapNavApp app;
  } cases[] = {
      {"system", MapNavApp::systemDefault},     {"google", MapNavApp::googleMaps},
      {"apple", MapNavApp::appleMaps},          {"waze", MapNavApp::waze},
      {"osm", MapNavApp::openStreetMap},        {"organic", MapNavApp::organicMaps},
      {"Google", MapNavApp::systemDefault},     {"OSM", MapNavApp::systemDefault},
      {" waze", MapNavApp::systemDefault},      {"", MapNavApp::systemDefault},
      {"googleMaps", MapNavApp::systemDefault},
  };
  for (const auto& c : cases) EXPECT_EQ(MapNavApp::fromId(c.id), c.app) << '"' << c.id << '"';
}

// Puts an in-memory store in place of the preferences before each test and takes it out
// afterwards, so defaults set by one test can't leak into the next. The fixture keeps its own
// pointer to the store, which lets a test read the write log.
class MapNavStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { prefs::Preferences::setInstanceForTesting(store_); }
  void TearDown() override { prefs::Preferences::setInstanceForTesting(nullptr); }
  // Replaces the whole store, so earlier values and the earlier write log are gone. None leaves
  // the key absent, which is a different case from an empty id stored under it. Call it before the
  // button reads the default.
  void stored(std::optional<std::string> id) {
    store_ = std::make_shared<prefs::InMemoryPreferences>(
        id ? std::map<std::string, base::Json>{{kPreferredMapNavAppKey, *id}}
           : std::map<std::string, base::Json>{});
    prefs::Preferences::setInstanceForTesting(store_);
  }
  // Reads the raw id through Preferences and not through MapNavPreferenceService, so a mistake in
  // the service's own id mapping can't hide itself.
  std::optional<std::string> storedId() {
    return base::runUntil(prefs::Preferences::getInstance())->getString(kPreferredMapNavAppKey);
  }
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

// Separates two cases that are easy to merge: an absent key gives none, while a stored id that
// names no app, the empty one included, gives systemDefault.
TEST_F(MapNavStoreTest, PreferredIsReadWrittenAndCleared) {
  auto& service = MapNavPreferenceService::instance();
  const struct {
    std::optional<std::string> stored;
    std::optional<MapNavApp> preferred;
  } cases[] = {
      {std::nullopt, std::nullopt},        {"waze", MapNavApp::waze},
      {"organic", MapNavApp::organicMaps}, {"Google", MapNavApp::systemDefault},
      {"", MapNavApp::systemDefault},
  };
  for (const auto& c : cases) {
    stored(c.stored);
    EXPECT_EQ(base::runUntil(service.getPreferred()), c.preferred) << c.stored.value_or("<none>");
  }
  // A fresh store here keeps the log compared at the end down to the two writes that follow.
  stored(std::nullopt);
  base::runUntil(service.setPreferred(MapNavApp::openStreetMap));
  EXPECT_EQ(storedId(), "osm");
  base::runUntil(service.clearPreferred());
  EXPECT_EQ(storedId(), std::nullopt);
  // The exact log also proves that clearing removes the key instead of writing an empty value, and
  // that reads write nothing.
  EXPECT_EQ(store_->writeLog(),
            (std::vector<std::string>{"set " + std::string(kPreferredMapNavAppKey),
                                      "remove " + std::string(kPreferredMapNavAppKey)}));
}

Finder byKey(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Joins the texts without a separator, so a title and its subtitle run together in the expected
// strings, as in "WazeTurn-by-turn in Waze". Gives an empty string when the finder matches
// nothing, which is how the tests state that no snack bar is shown.
std::string textsBelow(WidgetTester& t, const Finder& of) {
  std::string text;
  for (Element* e : t.findAll(find::descendant(of, find::byKind("Text"))))
    text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
  return text;
}

// The directions button for a client on a page, with the desktop's link opener recording what it
// was asked to open. No geocoder is asked, so addresses open as typed.
class MapDirectionsButtonTest : public MapNavStoreTest {
 protected:
  void SetUp() override {
    MapNavStoreTest::SetUp();
    setAppEndpoint(&hub_.app());
    // A reference into the shared service: clearing the lists changes them for the whole process.
    // The copy must be taken before the clearing, since TearDown puts it back for later tests.
    auto& hosts = JobGeocodingService::instance().hosts();
    publicHosts_ = hosts;
    hosts.photon.clear();
    hosts.nominatim.clear();
  }
  // Undoes SetUp in reverse order, with the base fixture's store going last.
  void TearDown() override {
    JobGeocodingService::instance().hosts() = publicHosts_;
    setAppEndpoint(nullptr);
    MapNavStoreTest::TearDown();
  }

  void show(WidgetTester& t, MapDirectionsButton::Props props) {
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = Center(make<MapDirectionsButton>(props))})}));
    t.pumpAndSettle();
  }
  // The spaces around this address are deliberate input: the sheet and the links are expected to
  // carry "12 Oak Rd, Mesa" without them.
  void show(WidgetTester& t) { show(t, {.address = " 12 Oak Rd, Mesa ", .label = "Roof job"}); }
  bool sheet(WidgetTester& t) { return t.exists(byKey("map-app-picker")); }
  // Settles after the gesture, so on return the sheet is open or the link has been handed on. The
  // test of a running request taps by itself, because it has to look at the button before the
  // request ends.
  void press(WidgetTester& t, bool longPress = false) {
    if (longPress)
      t.longPress(byKey("map-directions-button"));
    else
      t.tap(byKey("map-directions-button"));
    t.pumpAndSettle();
  }
  // The star of the app: filled or not, and its tooltip.
  std::pair<bool, std::string> star(WidgetTester& t, const std::string& id) {
    const Finder s = byKey("map-app-star-" + id);
    // Two differing booleans mean that exactly one of the two icons is there; a star with both or
    // neither fails here.
    EXPECT_NE(t.exists(find::descendant(s, find::icon(kStar))),
              t.exists(find::descendant(s, find::icon(kStarBorder))));
    return {t.exists(find::descendant(s, find::icon(kStar))), t.props<ButtonProps>(s).tooltip};
  }
  // A failing ASSERT leaves only this helper, not the test that called it.
  void closeSheet(WidgetTester& t) {
    t.tapBarrier();
    t.pumpAndSettle();
    ASSERT_FALSE(sheet(t));
  }

  app::testing::ManagedDatabase local_;
  JobGeocodingService::Hosts publicHosts_;
  // Members are built in the order of declaration: the fake opener needs the hub, and opened_
  // refers to a list inside the fake, so these three must stay in this order.
  MessageHub hub_;
  plugins::testing::FakeUrlLauncher desktop_{hub_};
  std::vector<std::string>& opened_ = desktop_.opened;
};

// The address is percent-encoded as a query value, its comma as %2C, whereas the coordinate links
// expected further down keep a bare comma between latitude and longitude.
const std::string kWazeByAddress = "https://waze.com/ul?q=12%20Oak%20Rd%2C%20Mesa&navigate=yes";
const std::string kGoogleByAddress =
    "https://www.google.com/maps/dir/?api=1&destination=12%20Oak%20Rd%2C%20Mesa&travelmode=driving";

// Follows a first use: a press opens the sheet and launches nothing yet, a tapped row launches its
// link and closes the sheet. The row must not become the default, as only a star may store one.
TEST_F(MapDirectionsButtonTest, WithoutADefaultTheSheetOffersTheAppsAndARowStoresNothing) {
  WidgetTester t;
  show(t);
  EXPECT_EQ(t.props<ButtonProps>(byKey("map-directions-button")).tooltip, "Directions");
  press(t);
  ASSERT_TRUE(sheet(t));
  EXPECT_TRUE(opened_.empty());
  for (const char* text :
       {"Open directions in…", "12 Oak Rd, Mesa", "Free app links only — no Maps API charges."})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  EXPECT_FALSE(t.exists(byKey("map-app-picker-status")));
  // Compares the rows as one string, so their order is checked along with their wording.
  EXPECT_EQ(textsBelow(t, find::byKind("ListTile")),
            "System defaultOpens your device's default maps app"
            "Google MapsDriving directions in Google Maps"
            "WazeTurn-by-turn in Waze"
            "OpenStreetMapFree open maps in the browser"
            "Organic MapsOpen-source offline maps app"
            "Apple MapsDriving directions in Apple Maps");
  for (const char* id : {"system", "google", "waze", "osm", "organic", "apple"})
    EXPECT_EQ(star(t, id), std::make_pair(false, std::string("Set as default"))) << id;
  t.tap(byKey("map-app-waze"));
  t.pumpAndSettle();
  EXPECT_FALSE(sheet(t));
  EXPECT_EQ(opened_, std::vector<std::string>{kWazeByAddress});
  EXPECT_EQ(storedId(), std::nullopt);
  EXPECT_EQ(textsBelow(t, find::byKind("SnackBar")), "");
}

// Walks one default through its life in a single sitting: set by a star, used by a press, shown
// and cleared after a long press, and asked for again by the last press. Each step relies on the
// store and the opened list left by the one before.
TEST_F(MapDirectionsButtonTest, AStarMakesTheDefaultThatTheNextPressOpensAndClearingAsksAgain) {
  WidgetTester t;
  show(t);
  press(t);
  t.tap(byKey("map-app-star-google"));
  t.pumpAndSettle();
  EXPECT_TRUE(sheet(t));  // the star leaves the sheet open
  EXPECT_EQ(textsBelow(t, byKey("map-app-picker-status")), "Google Maps is now your default.");
  EXPECT_EQ(star(t, "google"), std::make_pair(true, std::string("Clear default")));
  EXPECT_EQ(star(t, "waze").first, false);
  EXPECT_EQ(storedId(), "google");
  EXPECT_TRUE(opened_.empty());
  closeSheet(t);

  press(t);
  EXPECT_FALSE(sheet(t));
  EXPECT_EQ(opened_, std::vector<std::string>{kGoogleByAddress});

  // A long press still asks, showing the default.
  press(t, true);
  ASSERT_TRUE(sheet(t));
  EXPECT_EQ(star(t, "google"), std::make_pair(true, std::string("Clear default")));
  // Still the one link of the earlier press: the long press launched nothing although a default
  // was set.
  EXPECT_EQ(opened_.size(), 1u);
  t.tap(byKey("map-app-star-google"));
  t.pumpAndSettle();
  EXPECT_EQ(textsBelow(t, byKey("map-app-picker-status")),
            "Default cleared — you will be asked each time.");
  EXPECT_EQ(star(t, "google"), std::make_pair(false, std::string("Set as default")));
  EXPECT_EQ(storedId(), std::nullopt);
  closeSheet(t);

  press(t);
  EXPECT_TRUE(sheet(t));
  EXPECT_EQ(opened_.size(), 1u);
}

// A stored id of no app opens the system default's link, which needs coordinates; failures of
// the directions step reach a snack bar, from a default and from a tapped row.
TEST_F(MapDirectionsButtonTest, DirectionsStepMessagesReachASnackBar) {
  // A null row means that a default is stored and no sheet may appear; otherwise the row is tapped
  // in the sheet. The opened list holds attempts, refused ones too, so the refused Waze default
  // lists its app link followed by its web link.
  const struct {
    const char* name;
    std::optional<std::string> stored;
    std::optional<double> lat, lng;
    const char* row;  // tapped in the sheet
    bool refuse;
    std::vector<std::string> opened;
    std::string snack;
  } cases[] = {
      {"unknown id with coordinates",
       "Google",
       39.5,
       -98.0,
       nullptr,
       false,
       {"https://www.google.com/maps/dir/?api=1&destination=39.5,-98.0&travelmode=driving"},
       ""},
      {"unknown id without coordinates",
       "Google",
       std::nullopt,
       std::nullopt,
       nullptr,
       false,
       {},
       "Could not locate address: 12 Oak Rd, Mesa"},
      {"default refused",
       "waze",
       39.5,
       -98.0,
       nullptr,
       true,
       {"waze://?ll=39.5,-98.0&navigate=yes", "https://waze.com/ul?ll=39.5,-98.0&navigate=yes"},
       "Could not open maps app. Install Google Maps, Waze, or Apple Maps."},
      {"row refused",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "map-app-google",
       true,
       {kGoogleByAddress},
       "Could not open maps app. Install Google Maps, Waze, or Apple Maps."},
      {"row without coordinates",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "map-app-organic",
       false,
       {},
       "Could not locate address: 12 Oak Rd, Mesa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store, the opened list and the refusal are set before the button is built and pressed,
    // so no case sees the outcome of the one before.
    stored(c.stored);
    opened_.clear();
    desktop_.refuse = c.refuse;
    WidgetTester t;
    show(
        t,
        {.address = "12 Oak Rd, Mesa", .label = "Roof job", .latitude = c.lat, .longitude = c.lng});
    press(t);
    // One check for both kinds of case: the sheet is there exactly when the case has a row to tap.
    EXPECT_EQ(sheet(t), c.row != nullptr);
    if (c.row) {
      t.tap(byKey(c.row));
      t.pumpAndSettle();
      EXPECT_FALSE(sheet(t));
    }
    EXPECT_EQ(opened_, c.opened);
    EXPECT_EQ(textsBelow(t, find::byKind("SnackBar")), c.snack);
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
}

// No address, an empty one and one of blanks only are treated alike.
TEST_F(MapDirectionsButtonTest, ABlankAddressShowsNoButton) {
  for (const std::optional<std::string>& address :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>(" \t ")}) {
    WidgetTester t;
    show(t, {.address = address, .label = "Roof job"});
    EXPECT_FALSE(t.exists(byKey("map-directions-button"))) << address.value_or("<none>");
    // Also looks by kind, so a button left behind without the key would still be noticed.
    EXPECT_FALSE(t.exists(find::byKind("Button")));
  }
}

// Holds the opener's answer back to look at the button in the middle of a request. Both gestures
// must then do nothing, and the button has to recover once the answer arrives.
TEST_F(MapDirectionsButtonTest, WhileARequestRunsTheButtonIsBusyAndTakesNoPress) {
  stored("google");
  desktop_.hold = true;
  WidgetTester t;
  show(t);
  t.tap(byKey("map-directions-button"));
  // Waits until the link has been recorded, the point at which the request is surely under way but
  // unanswered.
  t.pumpUntil([&] { return !opened_.empty(); }, "the link handed to the desktop");
  t.pump();
  const Finder button = byKey("map-directions-button");
  EXPECT_FALSE(t.props<ButtonProps>(button).enabled);
  EXPECT_TRUE(t.exists(find::descendant(button, find::byKind("Progress"))));
  t.tap(button);
  t.longPress(button);
  t.pump();
  // One link and no sheet: neither the tap nor the long press got through while busy.
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_FALSE(sheet(t));
  desktop_.release.complete();
  t.pumpAndSettle();
  EXPECT_TRUE(t.props<ButtonProps>(button).enabled);
  EXPECT_FALSE(t.exists(find::descendant(button, find::byKind("Progress"))));
  // A second launch shows that the button works again, beyond merely looking enabled.
  t.tap(button);
  t.pumpAndSettle();
  EXPECT_EQ(opened_.size(), 2u);
}

}  // namespace
}  // namespace app
