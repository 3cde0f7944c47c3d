// The team location screen headless over pins held in memory and tiles from a loader in memory:
// the title count, the loading, error and empty bodies, where the map opens and how it is fitted,
// focusing a technician; and the sharing switch over a position facility of the test's own.
#include "app/admin/team_location_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/identity/auth_service.h"
#include "engine/testing/fake_map_tiles.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Stamps the pin with the present time, so the age of a pin plays no part in these tests.
TechLocationPin pin(const char* name, double lat, double lng) {
  return {.name = name, .latitude = lat, .longitude = lng, .updatedAt = base::DateTime::now()};
}

// Installs an in-memory image loader for each test and removes it afterwards, as the loader is
// shared by the whole process.
class TeamLocationScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ImageLoader::install(std::make_shared<ui::testing::FakeMapTiles>()); }
  void TearDown() override { ImageLoader::install(nullptr); }

  void show(std::function<base::Future<std::vector<TechLocationPin>>()> load) {
    t_.pumpWidget(App({.home = make<TeamLocationScreen>(TeamLocationScreenProps{.loadPins = std::move(load)})}));
  }
  // The loader reads the fixture's pins_ and returns a copy each time, so a later refresh gets the
  // same list again. The pump lets the load finish and the map be laid out and fitted.
  void showPins(std::vector<TechLocationPin> pins) {
    pins_ = std::move(pins);
    show([this]() -> base::Future<std::vector<TechLocationPin>> { co_return pins_; });
    t_.pump();
  }
  // The camera of the screen's map, read from what its layers see.
  std::shared_ptr<MapController> mapController() {
    // MapScope exists only while the map is in the tree, so call this after pins have loaded, not
    // during loading or over an empty or error body.
    return t_.widget<MapScope>(find::byType<MapScope>()).value().controller;
  }

  WidgetTester t_{{.size = {900, 700}}};
  std::vector<TechLocationPin> pins_;
};

TEST_F(TeamLocationScreenTest, LoadingThenEmptyOrErrorBodiesAndTheTitleCount) {
  // Holds the load open, so the loading body can be checked before complete({}) delivers an empty
  // list.
  base::Completer<std::vector<TechLocationPin>> gate;
  show([&] { return gate.future(); });
  EXPECT_TRUE(t_.exists(find::byKind("Progress")));
  EXPECT_TRUE(t_.exists(find::text("Team Locations")));
  EXPECT_FALSE(t_.exists(find::textContaining("No active locations")));
  gate.complete({});
  t_.pump();
  EXPECT_TRUE(t_.exists(find::text("Team Locations")));
  EXPECT_TRUE(t_.exists(find::text("No active locations")));
  EXPECT_TRUE(t_.exists(find::text("Technicians must enable location sharing in the app to appear here.")));
  EXPECT_TRUE(t_.exists(find::text("Locations older than 2 hours are hidden.")));
  EXPECT_FALSE(t_.exists(find::byKind("Progress")));

  show([]() -> base::Future<std::vector<TechLocationPin>> {
    // The co_return below is never reached, but it makes the lambda a coroutine, so the exception
    // is raised in a coroutine body as in a real asynchronous load.
    throw std::runtime_error("Network is unreachable");
    co_return std::vector<TechLocationPin>{};
  });
  // load() reads loadPins from the widget on every call, so this tap is sure to use the loader
  // given last.
  t_.tap(find::byKey(ValueKey("team-locations-refresh")));
  EXPECT_TRUE(t_.exists(find::text("Network is unreachable")));
  EXPECT_TRUE(t_.exists(find::text("Team Locations")));  // the bar stays, so refresh can retry

  showPins({pin("Ann Lee", 40, -3), pin("Bo", 41, -4), pin("Cy Dee", 42, -5)});
  // Also shows that a successful load clears the earlier error: body() would otherwise still show
  // the message in place of the cards.
  t_.tap(find::byKey(ValueKey("team-locations-refresh")));
  EXPECT_TRUE(t_.exists(find::text("Team Locations (3)")));
  EXPECT_EQ(t_.count(find::text("Tap to focus")), 3u);
  EXPECT_TRUE(t_.exists(find::text("AL")));  // initials on marker and card
  EXPECT_TRUE(t_.exists(find::text("Ann")));  // the marker's tag
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(TeamLocationScreenTest, TheMapOpensOnTheFirstPinAtTenThenFitsOrCentres) {
  struct Case {
    const char* name;
    std::vector<TechLocationPin> pins;
    std::optional<double> zoom;  // none: fitted to all, which must then show on the map
  };
  // The first two cases end in the plain move at zoom 13: one has a single point, the other has
  // spans of 0. The third spans 0.2 by 0.3 degrees and is fitted. The last checks that (0, 0)
  // counts as a valid position; if it were dropped, only Bo would remain and the camera would sit
  // on (2, 3) at 13.
  const std::vector<Case> cases = {
      {"one", {pin("Ann", 45.5, -73.6)}, 13},
      {"same spot", {pin("Ann", 45.5, -73.6), pin("Bo", 45.5, -73.6)}, 13},
      {"three", {pin("Ann", 45.5, -73.6), pin("Bo", 45.6, -73.5), pin("Cy", 45.4, -73.8)}, {}},
      {"null island counts", {pin("Ann", 0, 0), pin("Bo", 2, 3)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pins_ = c.pins;
    show([this]() -> base::Future<std::vector<TechLocationPin>> { co_return pins_; });
    t_.pump();
    auto controller = mapController();
    ASSERT_TRUE(controller);
    const MapCamera cam = controller->camera();
    if (c.zoom) {
      EXPECT_DOUBLE_EQ(cam.zoom, *c.zoom);
      EXPECT_NEAR(cam.center.latitude, c.pins[0].latitude, 1e-9);
      EXPECT_NEAR(cam.center.longitude, c.pins[0].longitude, 1e-9);
    } else {
      EXPECT_LE(cam.zoom, 16);
      // Ten is the opening zoom set by load(), so another value shows that the fit after the frame
      // has run.
      EXPECT_NE(cam.zoom, 10);
      for (const auto& p : c.pins) {
        // Each pin must lie inside the 64 padding that fitMap() asks for, with a sliver of slack
        // for rounding. The limits use the map's own viewport, which is smaller than the 900 by
        // 700 window because of the bar and the cards.
        Offset at = controller->toScreen({p.latitude, p.longitude});
        EXPECT_GE(at.dx, 64 - 1e-6);
        EXPECT_GE(at.dy, 64 - 1e-6);
        EXPECT_LE(at.dx, controller->viewport().width - 64 + 1e-6);
        EXPECT_LE(at.dy, controller->viewport().height - 64 + 1e-6);
      }
    }
  }
}

// Taps the second card, so a handler that ignored its index and went to the first pin would fail.
TEST_F(TeamLocationScreenTest, TappingACardFocusesThatTechnician) {
  showPins({pin("Ann", 45.5, -73.6), pin("Bo", 47.1, -70.2)});
  t_.tap(find::byKey(ValueKey("tech-card-1")));
  const MapCamera cam = mapController()->camera();
  EXPECT_DOUBLE_EQ(cam.zoom, 14);
  EXPECT_NEAR(cam.center.latitude, 47.1, 1e-9);
  EXPECT_NEAR(cam.center.longitude, -70.2, 1e-9);
}

// A position facility whose answers the test sets; its service check can be held open.
class FakeLocation : public device::Geolocation {
 public:
  // permission is what a check reports; answer is what the user will reply when asked.
  device::LocationPermission permission = device::LocationPermission::denied;
  device::LocationPermission answer = device::LocationPermission::denied;
  // While set, the service check waits on it; when null, the check answers true at once.
  std::unique_ptr<base::Completer<bool>> gate;
  int watches = 0;

  base::Future<bool> isLocationServiceEnabled() override {
    if (gate) return gate->future();
    return base::Future<bool>::ready(true);
  }
  base::Future<device::LocationPermission> checkPermission() override {
    return base::Future<device::LocationPermission>::ready(permission);
  }
  base::Future<device::LocationPermission> requestPermission() override {
    // The reply is remembered, so after a grant later checks report it without asking again.
    permission = answer;
    return base::Future<device::LocationPermission>::ready(answer);
  }
  base::Subscription watchPositions(const device::PositionSettings&,
                                    std::function<void(const device::Position&)>,
                                    std::function<void(std::exception_ptr)>) override {
    // Counts watches that are running now, not those ever started: ending the subscription takes
    // one off again.
    ++watches;
    return base::Subscription([this] { --watches; });
  }
};

// The preferences, signed-in user and location service are shared by the whole process, so each
// test replaces them and puts them back.
class LocationSharingTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    AuthService::instance().setCurrentUser(supabase::User{.id = "tile-user"});
    service().resetForTesting();
    service().setGeolocationForTesting(&location_);
  }
  void TearDown() override {
    service().resetForTesting();
    // The fake is a member of this fixture, so the service must drop its pointer before the
    // fixture is destroyed.
    service().setGeolocationForTesting(nullptr);
    AuthService::instance().setCurrentUser(std::nullopt);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  static LocationTrackingService& service() { return LocationTrackingService::instance(); }

  FakeLocation location_;
  WidgetTester t_;
};

TEST_F(LocationSharingTileTest, ARefusedPermissionShowsTheSnackBarAndTheSwitchStaysOff) {
  t_.pumpWidget(App({.home = Scaffold({.body = make<LocationSharingTile>()})}));
  EXPECT_TRUE(t_.exists(find::text("Share my location")));
  EXPECT_TRUE(t_.exists(find::text("Enable to let dispatchers see where you are.")));
  EXPECT_EQ(t_.props<ToggleProps>(find::byKind("Toggle")).value, false);

  // Stops enableSharing() at its first question, which keeps the row busy long enough to see the
  // circle.
  location_.gate = std::make_unique<base::Completer<bool>>();
  t_.tap(find::byKind("Toggle"));
  EXPECT_TRUE(t_.exists(find::byKind("Progress")));  // the circle stands in while it asks
  EXPECT_FALSE(t_.exists(find::byKind("Toggle")));
  location_.gate->complete(true);
  // With the gate gone, the later taps get their answer at once and need no separate completion.
  location_.gate.reset();
  t_.pump();
  EXPECT_TRUE(t_.exists(find::text("Location permission is required. Check Settings.")));
  EXPECT_EQ(t_.props<ToggleProps>(find::byKind("Toggle")).value, false);
  EXPECT_FALSE(service().sharingEnabled());
  t_.pumpAndSettle();

  // The earlier refusal left permission at denied, so the grant can only come from asking again.
  location_.answer = device::LocationPermission::whileInUse;
  t_.tap(find::byKind("Toggle"));
  EXPECT_EQ(t_.props<ToggleProps>(find::byKind("Toggle")).value, true);
  EXPECT_TRUE(t_.exists(find::text("Your location is visible to team admins while you're in the field.")));
  EXPECT_EQ(location_.watches, 1);
  t_.tap(find::byKind("Toggle"));
  EXPECT_EQ(t_.props<ToggleProps>(find::byKind("Toggle")).value, false);
  EXPECT_EQ(location_.watches, 0);

  // The switch is this user's: another account finds it off and the position unwatched.
  t_.tap(find::byKind("Toggle"));
  EXPECT_EQ(location_.watches, 1);
  AuthService::instance().setCurrentUser(supabase::User{.id = "someone-else"});
  AuthService::instance().setOrganizationContext(std::nullopt);  // a sign-in announces its context
  t_.pump();
  // Nobody tapped the switch this time: the service ended the watch on the change of account, and
  // the row redrew through the listener it added in initState().
  EXPECT_EQ(location_.watches, 0);
  EXPECT_EQ(t_.props<ToggleProps>(find::byKind("Toggle")).value, false);
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
