// The travel log screen headless against the local backend, with a stand-in GeoClue on the test's
// private bus: the hours modes and the unit menu, the checks before a trip is logged, tracking a
// trip and logging while tracking, the entries with their amounts and locks, and billing, once,
// with its failure shown and the selection kept.
#include "app/mileage/mileage_log_widget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/services/mileage/mileage_tracker.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/device/testing/fake_geoclue.h"
#include "platform/notifications/testing/private_bus.h"

namespace app {
namespace {

using namespace ui;
using device::testing::FakeGeoClue;
using testing::FaultProxy;

// The screen marks its parts with string keys, so nearly every lookup in these tests goes through
// this.
Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Fixture for the travel log. The screen's requests pass through proxy_, which tests use to fail
// or hold chosen ones, and positions come from a fake GeoClue that a test starts only if it
// tracks. MileageTracker is one object for the whole process, so the fixture must leave it stopped
// and without this test's listener.
class MileageLogTest : public testing::ProxiedOwnerBackendTest {
 protected:
  MileageLogTest()
      : ProxiedOwnerBackendTest(
            {.tag = "mileage-log", .organization = "Miles Co", .client = "Ann"}) {}

  // Runs once before the first test, since setting the variable in SetUp could come too late for a
  // facility made by an earlier test. The final 1 replaces a value inherited from the environment.
  static void SetUpTestSuite() {
    // Read when the process's position facility is first made.
    setenv("BALTRUNE_GEOCLUE_BUS", notifications::testing::privateSessionBus().c_str(), 1);
  }
  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
    // checked here before org_ is used. TearDown still runs in that case, with listener_ at 0 and
    // geoclue_ empty.
    if (IsSkipped() || HasFatalFailure()) return;
    // This is the rate the form starts with, and the one it returns to after a trip is logged; it
    // shows as "0.70".
    sql("update public.organizations set default_mileage_rate = 0.7 where id = $1::uuid", {org_});
    listener_ = MileageTracker::instance().addListener([this] { ++told_; });
  }
  // Ends a trip the test left running, so the next test does not open on a tracking screen. The
  // listener captures this fixture and must go before the fixture does; the base is torn down last
  // because it was set up first.
  void TearDown() override {
    MileageTracker::instance().stop();
    MileageTracker::instance().removeListener(listener_);
    geoclue_.reset();
    ProxiedOwnerBackendTest::TearDown();
  }

  // Gives the app both themes and lets the system brightness pick one, so setBrightness alone
  // switches a screen that is already open. The wait ends after a failed load too, because the
  // screen drops its loading marker either way.
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    t.setBrightness(b);
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = ThemeMode::system,
                      .home = make<MileageLogWidget>()}));
    t.pumpUntil([&] { return !t.exists(keyed("mileage-loading")); }, "the travel log");
  }
  // The key sits on the form field, while the text lives in the EditableText inside it, hence the
  // search below the key.
  static std::string field(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .text;
  }
  static std::string label(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .decoration.labelText;
  }
  // Looks for the saving text first and reads the button's own Text only when it is absent, so the
  // answer is usable in the middle of a save.
  static std::string logButton(WidgetTester& t) {
    return t.exists(find::descendant(keyed("mileage-log"), find::text("Saving\u2026")))
               ? "Saving\u2026"
               : t.props<RawTextProps>(find::descendant(keyed("mileage-log"), find::byKind("Text")))
                     .text;
  }
  // Reads the items from the dropdown's props, so the menu need not be opened to count them.
  static std::size_t unitChoices(WidgetTester& t) {
    return t.props<DropdownProps>(find::descendant(keyed("mileage-unit"), find::byKind("Dropdown")))
        .items.size();
  }
  static void chooseUnit(WidgetTester& t, const std::string& unit) {
    t.tap(keyed("mileage-unit"));
    t.pumpAndSettle();
    // The unit's text can stand in the closed field as well as in the open menu; last() settles on
    // one match.
    t.tap(find::text(unit).last());
    t.pumpAndSettle();
  }
  static void mode(WidgetTester& t, const std::string& key) {
    t.tap(keyed("mileage-mode-" + key));
    t.pump();
  }
  // Logs what the fields hold and waits for the snack bar or the reload that clears them.
  static void log(WidgetTester& t) {
    // A tap needs the button in view, and the button stands at the end of a long form.
    t.ensureVisible(keyed("mileage-log"));
    t.tap(keyed("mileage-log"));
    t.pumpUntil(
        [&] {
          // Success shows no snack bar, so it is recognised by the emptied quantity once the
          // saving text is gone. A refusal by the form's own rules gives neither sign, so tests of
          // those tap the button themselves. The fields empty before the reload finishes, so
          // whoever needs the reloaded rate must wait for it separately.
          return !t.snackBarText().empty() ||
                 (logButton(t) != "Saving\u2026" && field(t, "mileage-quantity").empty());
        },
        "the trip to be logged or refused");
  }
  // Reads the text before time is moved on, since the snack bar is gone afterwards.
  static std::string takeSnack(WidgetTester& t) {
    std::string text = t.snackBarText();
    t.pump(std::chrono::seconds(10));  // let it go before the next one
    t.pumpAndSettle();
    return text;
  }
  // Inserts an entry past the screen, always at 0.5 per unit, so 12 miles come to $6.00 and 3
  // hours to $1.50. Empty strings become null through nullif, which lets a test make a row with no
  // mode, unit or places.
  std::int64_t trip(double miles, const std::string& day, bool billed = false,
                    const std::string& mode = "car", const std::string& unit = "mi",
                    const std::string& from = "", const std::string& to = "",
                    const std::string& purpose = "") {
    return std::stoll(
        value("insert into public.mileage_logs (organization_id, trip_date, miles, rate_per_mile, "
              "travel_mode, unit, start_location, end_location, purpose, billed) values ($1::uuid, "
              "$2::date, $3::float8, 0.5, nullif($4, ''), nullif($5, ''), nullif($6, ''), "
              "nullif($7, ''), "
              "nullif($8, ''), $9::boolean) returning id::text",
              {org_, day, std::to_string(miles), mode, unit, from, to, purpose,
               billed ? "true" : "false"}));
  }
  // Ordered by id so that index 0 is the first trip logged. The numbers are cast to text, so a
  // test compares "42.5" and not a floating-point value.
  base::Json storedTrips() {
    return sql(
        "select miles::text, rate_per_mile::text, travel_mode, unit, start_location, "
        "end_location, purpose from public.mileage_logs where organization_id = $1::uuid order by "
        "id",
        {org_});
  }
  // Kept in a member so that it serves until TearDown; the tracker needs it there before a test
  // presses the track button.
  FakeGeoClue& startGeoClue() {
    geoclue_ = std::make_unique<FakeGeoClue>(notifications::testing::privateSessionBus());
    return *geoclue_;
  }
  // Sends a fix and waits until the tracker was told of it.
  void fix(WidgetTester& t, double latitude, double seconds) {
    // The count is taken before the fix is sent, so a notice that arrives at once is not missed.
    // Only the latitude and the time, in seconds after t0_, differ from one fix to the next.
    const int before = told_;
    geoclue_->move(latitude, 7.0, 10,
                   t0_.add(std::chrono::milliseconds(static_cast<long long>(seconds * 1000))));
    t.pumpUntil([&] { return told_ > before; }, "the fix");
  }
  // An empty variable counts as unset and falls back to the temporary folder.
  static std::string shotsFolder() {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    return dir && *dir ? dir : ::testing::TempDir();
  }
  // Writes the last laid out tree to a file such as "mileage-idle-dark.png". The brightness given
  // here only names the file; the caller must have switched the screen already.
  static void picture(WidgetTester& t, const std::string& name, Brightness b) {
    const std::string path =
        shotsFolder() + "/" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }

  std::unique_ptr<FakeGeoClue> geoclue_;
  base::Listenable::ListenerId listener_ = 0;
  // How often the tracker notified its listeners; fix() waits for it to grow.
  int told_ = 0;
  // A fixed start, so the time between fixes comes from the test and not from the clock.
  const base::DateTime t0_ = base::DateTime::local(2026, 5, 4, 8, 0);
};

// Walks one open screen from car through kilometres, equipment and boat to van, checking after
// each change the labels that depend on the unit.
TEST_F(MileageLogTest, HoursModesRelabelAndHideAndTheUnitMenuFollowsTheMode) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Travel & Mileage")));
  EXPECT_TRUE(t.exists(find::text("No entries yet.\nLog your first trip above.")));
  EXPECT_EQ(field(t, "mileage-rate"), "0.70");
  EXPECT_EQ(unitChoices(t), 2u);  // mi and km only
  // What the form should look like in one state; what names the state in a failure message.
  struct Look {
    const char* what;
    const char* quantity;
    const char* rate;
    const char* purpose;
    const char* button;
    bool places;  // the track card and the from and to fields
  };
  auto expectLook = [&](const Look& l) {
    SCOPED_TRACE(l.what);
    EXPECT_EQ(label(t, "mileage-quantity"), l.quantity);
    EXPECT_EQ(label(t, "mileage-rate"), l.rate);
    EXPECT_EQ(label(t, "mileage-purpose"), l.purpose);
    EXPECT_EQ(logButton(t), l.button);
    EXPECT_EQ(t.exists(keyed("mileage-track")), l.places);
    EXPECT_EQ(t.exists(keyed("mileage-from")), l.places);
    EXPECT_EQ(t.exists(keyed("mileage-to")), l.places);
  };
  expectLook(
      {"miles", "Distance (mi)", "Rate per mi ($)", "Purpose (optional)", "Log miles", true});
  chooseUnit(t, "km");
  expectLook({"kilometres", "Distance (km)", "Rate per km ($)", "Purpose (optional)",
              "Log kilometres", true});

  // The unit was km. Choosing a mode measured in hours sets it to hr, which relabels the form,
  // removes the track card and both places, and adds hr as the third unit.
  mode(t, "equipment");
  expectLook({"equipment hours", "Hours operated", "Rate per hour ($)", "Work performed (optional)",
              "Log operating hours", false});
  EXPECT_EQ(unitChoices(t), 3u);
  // Back to a distance mode: miles again, whatever unit came before the hours.
  mode(t, "boat");
  expectLook({"boat", "Distance (mi)", "Rate per mi ($)", "Purpose (optional)", "Log miles", true});
  EXPECT_EQ(unitChoices(t), 2u);
  // Between distance modes the unit stays.
  chooseUnit(t, "km");
  mode(t, "van");
  EXPECT_EQ(logButton(t), "Log kilometres");
}

// First the refusals, which must store nothing, then a trip with awkward but valid input, then
// hours of equipment.
TEST_F(MileageLogTest, TypedTripsAreCheckedLoggedAndTheRateComesBack) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  // Each refusal stands under its field, which keeps what was typed.
  struct Refused {
    const char* what;
    const char* mode;
    const char* quantity;
    const char* rate;
    const char* field;
    const char* message;
  };
  // All cases run on the same open screen. Each sets the mode and both numbers again, so a bad
  // value from the case before cannot decide the next one.
  for (const Refused& r : {
           Refused{"no distance", "car", "0", "0.70", "mileage-quantity",
                   "Enter a valid distance value."},
           Refused{"letters", "car", "abc", "0.70", "mileage-quantity",
                   "Enter a valid distance value."},
           Refused{"nothing typed", "car", "", "0.70", "mileage-quantity",
                   "Enter a valid distance value."},
           Refused{"no hours", "equipment", "0", "0.70", "mileage-quantity",
                   "Enter a valid hours value."},
           Refused{"a negative rate", "car", "12", "-1", "mileage-rate", "Enter a valid rate."},
           Refused{"a rate of letters", "car", "12", "x", "mileage-rate", "Enter a valid rate."},
       }) {
    SCOPED_TRACE(r.what);
    mode(t, r.mode);
    t.enterText(keyed("mileage-quantity"), r.quantity);
    t.enterText(keyed("mileage-rate"), r.rate);
    // Taps directly because log() waits for a snack bar or an emptied quantity, and a refused form
    // produces neither.
    t.ensureVisible(keyed("mileage-log"));
    t.tap(keyed("mileage-log"));
    t.pumpAndSettle();
    const auto& shown = t.props<EditableTextProps>(
        find::descendant(keyed(r.field), find::byKind("EditableText")));
    // The message belongs to the one field at fault and speaks of hours or distance according to
    // the mode.
    EXPECT_EQ(shown.decoration.errorText, std::optional<std::string>(r.message));
    EXPECT_EQ(shown.text, std::string(r.field) == "mileage-quantity" ? r.quantity : r.rate);
  }
  // Six presses were refused and none of them reached the table.
  EXPECT_EQ(storedTrips().size(), 0u);

  // A rate of 0 is a rate; the places and purpose go trimmed, and the typed rate gives way to the
  // organization's again.
  mode(t, "van");
  // The spaces around the number must not make it invalid; it is stored as 42.5.
  t.enterText(keyed("mileage-quantity"), " 42.5 ");
  t.enterText(keyed("mileage-rate"), "0");
  t.enterText(keyed("mileage-from"), " Shop ");
  t.enterText(keyed("mileage-to"), "");
  t.enterText(keyed("mileage-purpose"), "Delivery");
  log(t);
  EXPECT_EQ(t.snackBarText(), "");
  auto stored = storedTrips();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["miles"], "42.5");
  EXPECT_EQ(stored[0]["rate_per_mile"], "0");
  EXPECT_EQ(stored[0]["travel_mode"], "van");
  EXPECT_EQ(stored[0]["unit"], "mi");
  EXPECT_EQ(stored[0]["start_location"], "Shop");
  // A place left empty is stored as null and not as an empty string.
  EXPECT_EQ(stored[0]["end_location"], nullptr);
  EXPECT_EQ(stored[0]["purpose"], "Delivery");
  // The rate comes back with the reload, which ends later than the clearing of the fields that
  // log() waited for.
  t.pumpUntil([&] { return field(t, "mileage-rate") == "0.70"; }, "the rate again");
  for (const char* k : {"mileage-quantity", "mileage-from", "mileage-purpose"})
    EXPECT_EQ(field(t, k), "") << k;
  // With no destination there is no arrow: the route is just "Shop" between the mode and the
  // purpose.
  EXPECT_TRUE(t.exists(find::text("Van / Box truck \u00b7 Shop \u00b7 Delivery")));

  // Hours of equipment carry no places even if some were typed before the mode changed.
  t.enterText(keyed("mileage-from"), "Yard");
  mode(t, "equipment");
  t.enterText(keyed("mileage-quantity"), "3");
  log(t);
  stored = storedTrips();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["unit"], "hr");
  // "Yard" is still in the hidden field's controller, yet it is not sent with hours.
  EXPECT_EQ(stored[1]["start_location"], nullptr);
}

// Tracks three trips in one test: one without movement, one that is measured and survives closing
// the screen, and one ended by the log button.
TEST_F(MileageLogTest, ATrackedTripFillsTheDistanceAndLoggingWhileTrackingStopsFirst) {
  startGeoClue();
  WidgetTester t({.size = {900, 1100}});
  open(t);
  // A value typed beforehand shows whether stopping touched the field.
  t.enterText(keyed("mileage-quantity"), "5");

  // No movement: the typed figure stays.
  t.tap(keyed("mileage-track"));
  t.pumpUntil([&] { return t.exists(keyed("mileage-stop")); }, "tracking");
  EXPECT_EQ(t.props<RawTextProps>(keyed("mileage-tracking")).text, "Tracking \u00b7 0 mi");
  fix(t, 45.0, 0);  // the anchor alone is no distance
  t.tap(keyed("mileage-stop"));
  t.pump();
  EXPECT_EQ(takeSnack(t), "No movement was recorded. Type the distance if you already know it.");
  EXPECT_EQ(field(t, "mileage-quantity"), "5");
  EXPECT_TRUE(t.exists(keyed("mileage-track")));

  // A measured stretch replaces it and is announced.
  t.tap(keyed("mileage-track"));
  t.pumpUntil([&] { return t.exists(keyed("mileage-stop")); }, "tracking again");
  fix(t, 45.0, 0);
  // A step of 0.02 degrees of latitude is about 2.2 km, or nearly 1.4 miles, which is why the
  // check below asks for more than 1.3.
  fix(t, 45.02, 120);  // about 2.2 km
  const double miles = MileageTracker::instance().distanceIn("mi");
  ASSERT_GT(miles, 1.3);
  EXPECT_EQ(t.props<RawTextProps>(keyed("mileage-tracking")).text,
            "Tracking \u00b7 " + formatDistance(miles, "mi"));
  // The trip goes on while the screen is closed, and shows again when it opens.
  t.pumpWidget(SizedBox({}));
  t.pumpAndSettle();
  EXPECT_TRUE(MileageTracker::instance().isTracking());
  open(t);
  EXPECT_EQ(t.props<RawTextProps>(keyed("mileage-tracking")).text,
            "Tracking \u00b7 " + formatDistance(miles, "mi"));
  // The reopened form is new, so a figure is typed again to see the measured one replace it.
  t.enterText(keyed("mileage-quantity"), "5");
  t.tap(keyed("mileage-stop"));
  t.pump();
  EXPECT_EQ(takeSnack(t),
            "Tracked " + formatDistance(miles, "mi") + ". Log the trip when you are ready.");
  char typed[32];
  // The form writes the distance with two decimals, so the expected text is made the same way.
  std::snprintf(typed, sizeof typed, "%.2f", miles);
  EXPECT_EQ(field(t, "mileage-quantity"), typed);

  // Logging while tracking stops the trip silently and logs what it measured, marked tracked.
  t.tap(keyed("mileage-track"));
  t.pumpUntil([&] { return t.exists(keyed("mileage-stop")); }, "a third trip");
  fix(t, 45.0, 0);
  // Half the earlier stretch. The field still holds the second trip's figure, so a log that did
  // not stop the tracker first would store that larger number.
  fix(t, 45.01, 60);
  const double second = MileageTracker::instance().distanceIn("mi");
  log(t);
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_FALSE(MileageTracker::instance().isTracking());
  EXPECT_TRUE(t.exists(keyed("mileage-track")));
  const auto stored = storedTrips();
  ASSERT_EQ(stored.size(), 1u);
  std::snprintf(typed, sizeof typed, "%.2f", second);
  // The database may drop a trailing zero, as in "0.7" for "0.70", so the two are compared as
  // numbers. The expected one is the rounded figure from the field, not the tracker's full
  // precision.
  EXPECT_NEAR(std::stod(stored[0]["miles"].get<std::string>()), std::stod(typed), 1e-9);
}

// Pictures of the log with a few entries, idle and tracking, in both themes, for a developer to
// look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(MileageLogTest, PicturesOfTheLogIdleAndTracking) {
  // The three entries cover a full route with a purpose, hours with a purpose only, and a trip
  // that is already billed.
  trip(18.4, "2026-04-30", false, "car", "mi", "Shop", "Miller residence", "Water heater install");
  trip(3, "2026-04-29", false, "equipment", "hr", "", "", "Trenching for the gas line");
  trip(42, "2026-04-21", true, "van", "mi", "Shop", "Supply house");
  startGeoClue();
  WidgetTester t({.size = {900, 1400}});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // Opened anew for each theme, before any trip is running.
    open(t, b);
    picture(t, "mileage-idle", b);
  }
  t.tap(keyed("mileage-track"));
  t.pumpUntil([&] { return t.exists(keyed("mileage-stop")); }, "tracking");
  fix(t, 45.0, 0);
  fix(t, 45.05, 300);
  // One trip serves both pictures: only the brightness changes, and the screen stays open.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t.setBrightness(b);
    t.pumpAndSettle();
    picture(t, "mileage-tracking", b);
  }
}

// Uses three kinds of entry: billed, in hours, and one stored without mode or unit.
TEST_F(MileageLogTest, EntriesShowTheirAmountsAndBilledOnesAreLocked) {
  const auto billed = trip(10, "2025-03-10", true);
  const auto hours = trip(3, "2025-03-12", false, "equipment", "hr", "", "", "Trenching");
  // With mode and unit null the entry must read as miles, and its subtitle names no mode.
  const auto old = trip(12, "2025-03-11", false, "", "", "Shop", "Client site");
  // Tall enough for the form and all the rows, since the list builds only what is in view.
  WidgetTester t({.size = {900, 1800}});
  open(t);
  // Each amount is the quantity times 0.5. A null subtitle means that line is not checked.
  const struct {
    std::int64_t id;
    const char* title;
    const char* amount;
    const char* subtitle;
  } rows[] = {
      {hours, "2025-03-12 \u00b7 3 hr", "$1.50", "Equipment / Machine (by hours) \u00b7 Trenching"},
      {old, "2025-03-11 \u00b7 12 mi", "$6.00", "Shop \u2192 Client site"},
      {billed, "2025-03-10 \u00b7 10 mi", "$5.00", nullptr},
  };
  for (const auto& r : rows) {
    const Finder card = keyed("mileage-entry-" + std::to_string(r.id));
    SCOPED_TRACE(r.title);
    EXPECT_TRUE(t.exists(find::descendant(card, find::text(r.title))));
    EXPECT_TRUE(t.exists(find::descendant(card, find::text(r.amount))));
    if (r.subtitle) EXPECT_TRUE(t.exists(find::descendant(card, find::text(r.subtitle))));
  }
  // Three entries less the billed one.
  EXPECT_EQ(t.props<RawTextProps>(keyed("mileage-unbilled")).text, "2 unbilled");
  EXPECT_TRUE(t.exists(keyed("mileage-tip")));
  EXPECT_TRUE(t.exists(keyed("mileage-entry-" + std::to_string(billed) + "-billed")));

  // A billed row cannot be ticked; ticking the others counts on the bill button and hides the
  // count and the tip.
  t.tap(keyed("mileage-entry-" + std::to_string(billed) + "-check"));
  t.pump();
  EXPECT_FALSE(t.exists(keyed("mileage-bill")));
  t.tap(keyed("mileage-entry-" + std::to_string(hours) + "-check"));
  t.tap(keyed("mileage-entry-" + std::to_string(old) + "-check"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Bill (2)")));
  EXPECT_FALSE(t.exists(keyed("mileage-unbilled")));
  EXPECT_FALSE(t.exists(keyed("mileage-tip")));
  // Unticking takes the entry out of the selection again, so the count falls from 2 to 1.
  t.tap(keyed("mileage-entry-" + std::to_string(old) + "-check"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Bill (1)")));
}

// Sends the same selection twice, first to a failing backend and then to a working one, and
// expects a single invoice at the end.
TEST_F(MileageLogTest, SelectedTripsAreBilledOnceAndAFailureKeepsTheSelection) {
  // A client with neither person nor company name, to see what the dialog shows in its place.
  const auto nameless =
      std::stoll(value("insert into public.clients (organization_id, client_id) values ($1::uuid, "
                       "gen_random_uuid()::text) returning id::text",
                       {org_}));
  sql("update public.clients set company_name = 'Acme Plumbing' where id = $1::bigint",
      {std::to_string(client_)});
  const std::vector<std::int64_t> ids = {trip(1, "2025-03-01"), trip(2, "2025-03-02"),
                                         trip(3, "2025-03-03")};
  WidgetTester t({.size = {900, 1800}});
  open(t);
  for (auto id : ids) t.tap(keyed("mileage-entry-" + std::to_string(id) + "-check"));
  t.pump();
  ASSERT_TRUE(t.exists(find::text("Bill (3)")));

  // Every loaded client is offered, one without a name by its id; closing the dialog bills none.
  t.tap(keyed("mileage-bill"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Bill to client")));
  EXPECT_TRUE(t.exists(find::text("Acme Plumbing")));
  EXPECT_TRUE(t.exists(find::text("Client #" + std::to_string(nameless))));
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Bill (3)")));
  // Opening the dialog already disables the button, so dismissing it has to enable it again.
  EXPECT_TRUE(t.props<ButtonProps>(find::descendant(keyed("mileage-bill"), find::byKind("Button")))
                  .enabled);

  // The backend fails the bill: the error is said and the selection stays.
  const auto billing = [](const testing::ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/rpc/bill_mileage_logs");
  };
  proxy_->intercept = [&](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (billing(r)) return testing::ProxyAnswer{500, R"({"code":"XX000","message":"disk full"})"};
    return std::nullopt;
  };
  t.tap(keyed("mileage-bill"));
  t.pumpAndSettle();
  // Each choice in the dialog is keyed by the client's id as text.
  t.tap(keyed(std::to_string(client_)));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failed bill");
  EXPECT_TRUE(t.snackBarText().starts_with("Could not bill: ")) << t.snackBarText();
  EXPECT_NE(t.snackBarText().find("disk full"), std::string::npos) << t.snackBarText();
  takeSnack(t);
  EXPECT_TRUE(t.exists(find::text("Bill (3)")));
  // Removed before the next attempt, which has to reach the backend.
  proxy_->intercept = nullptr;

  // While a bill is on its way the button takes no second press.
  proxy_->policy = [&](const testing::ProxyRequest& r) {
    return billing(r) ? FaultProxy::Step::kHold : FaultProxy::Step::kForward;
  };
  t.tap(keyed("mileage-bill"));
  t.pumpAndSettle();
  t.tap(keyed(std::to_string(client_)));
  t.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the bill to be sent");
  EXPECT_FALSE(t.props<ButtonProps>(find::descendant(keyed("mileage-bill"), find::byKind("Button")))
                   .enabled);
  t.tap(keyed("mileage-bill"));
  t.pumpAndSettle();
  // The second press opened no dialog, so no second bill can be chosen.
  EXPECT_FALSE(t.exists(find::text("Bill to client")));
  // Cleared before the held request is let go; the hook also refers to locals of this test and
  // must not outlive them.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t.pumpUntil([&] { return t.snackBarText() == "Added to draft invoice."; }, "the bill");
  t.pumpUntil(
      [&] { return t.exists(keyed("mileage-entry-" + std::to_string(ids[0]) + "-billed")); },
      "the reload");
  // The failed attempt and the ignored press left nothing behind: there is one invoice.
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where organization_id = $1::uuid", {org_}),
      "1");
  // Success empties the selection, and with it the bill button goes.
  EXPECT_FALSE(t.exists(keyed("mileage-bill")));
  // All billed: neither the count nor the tip.
  EXPECT_FALSE(t.exists(keyed("mileage-unbilled")));
  EXPECT_FALSE(t.exists(keyed("mileage-tip")));
}

// Only the listing of entries fails. The screen must leave its loading state, say the error and
// show the empty list under a usable form.
TEST_F(MileageLogTest, AFailedLoadIsSaid) {
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/mileage_logs"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"down for repairs"})"};
    return std::nullopt;
  };
  WidgetTester t;
  open(t);
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the load error");
  EXPECT_TRUE(t.snackBarText().starts_with("Could not load travel log: ")) << t.snackBarText();
  EXPECT_TRUE(t.exists(find::text("No entries yet.\nLog your first trip above.")));
}

}  // namespace
}  // namespace app
