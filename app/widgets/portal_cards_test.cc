// The portal intake history card over a fake loader (the count line, the headings, the labels of
// keys and empty answers, a failed load) and the roadside status card of each status (sentence,
// promised arrival, location, photo strips, an address that is no web address). Pictures, light
// and dark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/portal_intake_history_card.h"
#include "app/widgets/roadside_status_card.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Shortens lookups by string key, which the tests use for parts that have no fixed text or must be
// absent.
Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// Shared setup for both cards: a fixed time zone, an app shell to show a card in, a history card
// over canned rows, and a way to save the result as an image.
class PortalCardsTest : public ::testing::Test {
 protected:
  // The expected clock times are in Chicago time, so the zone is set before the first test formats
  // a date. tzset makes the C library take up the new value.
  static void SetUpTestSuite() {
    setenv("TZ", "America/Chicago", 1);
    tzset();
  }

  // Shows the child under the app's theme and US English texts. The scroll view leaves room for an
  // expanded card taller than the window, and settling lets the loader's answer arrive before a
  // test looks.
  void show(WidgetTester& t, Widget child, Brightness brightness = Brightness::light) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(brightness).toThemeData(),
        .locale = Locale{"en", "US"},
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = SingleChildScrollView(
                              {.padding = EdgeInsets::all(12), .child = std::move(child)})}),
    }));
    t.pumpAndSettle();
  }
  // Makes a card for client 42 whose loader hands back the given rows. The rows are captured by
  // copy, so the loader does not depend on the argument's lifetime.
  Widget history(std::vector<Json> rows, bool fails = false) {
    return make<PortalIntakeHistoryCard>(
        42, ValueKey("history"),
        [this, rows, fails](std::int64_t clientId) -> base::Future<std::vector<Json>> {
          // Recorded before the possible failure, so a failed load counts as asked too.
          asked_.push_back(clientId);
          // The lambda is a coroutine because of its co_return, so this exception goes to the
          // coroutine's promise instead of straight to the caller.
          if (fails) throw std::runtime_error("offline");
          co_return rows;
        });
  }
  // Saves the current view as a PNG named after the argument. The test fails if the file cannot be
  // written, but the image is not compared with anything.
  static void picture(WidgetTester& t, const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // An unset or empty variable falls back to the test framework's temporary folder.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    std::filesystem::create_directories(folder);
    // Lets a running animation, such as the card expanding, finish before the image is taken.
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  // The client ids the loader was called with, in order, so a test can check both the id and the
  // number of loads.
  std::vector<std::int64_t> asked_;
};

// An underscore becomes a space even when doubled or leading: "a__b" gives "A  B" with two spaces
// and "_x" starts with one. Letters after a word's first keep their case, and an accented first
// letter is raised too.
TEST(IntakeResponseLabel, SplitsAtEveryUnderscore) {
  const std::pair<const char*, const char*> cases[] = {
      {"first_name", "First Name"}, {"vehicle_vin", "Vehicle Vin"}, {"a__b", "A  B"},
      {"notes", "Notes"},           {"_x", " X"},                   {"éclair_pièce", "Éclair Pièce"},
      {"gateCode", "GateCode"},     {"", ""}};
  for (const auto& [keyText, label] : cases) EXPECT_EQ(intakeResponseLabel(keyText), label) << keyText;
}

TEST_F(PortalCardsTest, HistoryListsEverySubmissionWhenExpanded) {
  WidgetTester t;
  // The three rows differ on purpose: a full one with an empty, a null and a numeric answer, one
  // with an unreadable date and answers that are not an object, and one with no date at all.
  show(t, history({{{"submitted_at", "2026-03-02T18:05:00Z"},
                    {"responses", {{"first_name", "Ann"}, {"a__b", ""}, {"gate", nullptr},
                                   {"count", 3}}}},
                   {{"submitted_at", "last week"}, {"responses", "not an object"}},
                   {{"responses", Json::object()}}}));
  // Comparing the whole list also proves that the card loaded exactly once.
  EXPECT_EQ(asked_, (std::vector<std::int64_t>{42}));
  EXPECT_TRUE(t.exists(find::text("Portal intake history")));
  EXPECT_TRUE(t.exists(find::text("3 submissions")));
  EXPECT_FALSE(t.exists(key("intake-submission-0"))) << "collapsed at first";

  t.tap(key("intake-history-header"));
  t.pumpAndSettle();
  // 18:05 UTC is 12:05 in Chicago, six hours behind in early March before summer time starts. The
  // character before PM is a narrow no-break space, not a plain one.
  EXPECT_TRUE(t.exists(find::text("Mar 2, 2026 12:05\u202fPM")));
  EXPECT_TRUE(t.exists(find::text("First Name: Ann")));
  EXPECT_TRUE(t.exists(find::text("A  B: —")));
  EXPECT_TRUE(t.exists(find::text("Gate: —")));
  EXPECT_TRUE(t.exists(find::text("Count: 3")));
  // A date that cannot be read leaves the bare heading "Submitted". The search stays inside this
  // submission because the next one has the same heading.
  EXPECT_EQ(t.findAll(find::descendant(key("intake-submission-1"), find::text("Submitted"))).size(),
            1u);
  EXPECT_TRUE(t.exists(find::descendant(key("intake-submission-2"), find::text("Submitted"))));

  // The header opened the card; the toggle button has to close it again.
  t.tap(key("intake-history-toggle"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("intake-submission-0")));
}

// Covers the line shown for one row, for none and for a failed load. The last two share a
// sentence, so the user sees no difference between them.
TEST_F(PortalCardsTest, HistoryCountEmptyAndFailedLoad) {
  struct Case {
    const char* name;
    std::vector<Json> rows;
    bool fails;
    const char* line;
  } cases[] = {
      {"one", {{{"responses", {{"email", "a@b.c"}}}}}, false, "1 submission"},
      {"none", {}, false, "No submissions from the client portal yet."},
      {"failed", {{{"responses", Json::object()}}}, true,
       "No submissions from the client portal yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    show(t, history(c.rows, c.fails));
    EXPECT_TRUE(t.exists(find::text(c.line)));
    // The toggle is expected just when rows were loaded. The failed case has a row of its own,
    // which shows that the failure decides and not the data.
    EXPECT_EQ(t.exists(key("intake-history-toggle")), !c.rows.empty() && !c.fails);
  }
}

// A tire change with a promised arrival unless eta is false. The spaces around the location note
// are deliberate: the card is expected to trim them.
PortalRoadsideCall call(RoadsideStatus status, bool eta = true) {
  PortalRoadsideCall c;
  c.serviceType = RoadsideServiceType::tireChange;
  c.status = status;
  c.locationNote = "  I-5 north, mile 12 ";
  if (eta) c.promisedEtaAt = base::DateTime::utc(2026, 3, 2, 21, 45);
  return c;
}

TEST_F(PortalCardsTest, RoadsideCardSaysWhereTheRequestStands) {
  struct Case {
    RoadsideStatus status;
    const char* sentence;
    bool eta;
  } cases[] = {
      {RoadsideStatus::newCall, "We have your request and are assigning a truck.", true},
      {RoadsideStatus::dispatched, "A technician is assigned to you.", true},
      {RoadsideStatus::enRoute, "Your technician is on the way.", true},
      {RoadsideStatus::onSite, "Your technician is with your vehicle.", true},
      {RoadsideStatus::completed, "Service complete.", false},
      {RoadsideStatus::canceled, "This request was canceled.", false},
  };
  // A promised arrival is set in all six cases, so its absence for completed and canceled calls
  // comes from the status alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    WidgetTester t;
    show(t, make<RoadsideStatusCard>(call(c.status)));
    EXPECT_TRUE(t.exists(find::text("Tire change")));
    EXPECT_TRUE(t.exists(find::descendant(
        key("roadside-status-chip"), find::text(std::string(roadsideStatusLabel(c.status))))));
    EXPECT_TRUE(t.exists(find::text(c.sentence)));
    // 21:45 UTC from call() is 3:45 in the afternoon in Chicago.
    EXPECT_EQ(t.exists(find::text("Estimated arrival 3:45\u202fPM")), c.eta);
    EXPECT_TRUE(t.exists(find::text("I-5 north, mile 12")));
    EXPECT_FALSE(t.exists(key("roadside-sent-photos")));
  }
  // The opposite case: the status would show an arrival, but none was promised, so the line is
  // missing.
  WidgetTester t;
  show(t, make<RoadsideStatusCard>(call(RoadsideStatus::enRoute, false)));
  EXPECT_FALSE(t.exists(key("roadside-eta")));
}

TEST_F(PortalCardsTest, RoadsidePhotoStripsShowABrokenPictureForWhatCannotLoad) {
  auto c = call(RoadsideStatus::completed);
  // A note of nothing but spaces counts as no location.
  c.locationNote = "   ";
  // Neither address is a web address. Both must still get a thumbnail, but without an Image
  // widget, so nothing is requested for them.
  c.customerPhotoUrls = {"file:///etc/passwd", "javascript:alert(1)"};
  c.afterPhotoUrls = {"https://photos.invalid/done.jpg"};
  WidgetTester t;
  show(t, make<RoadsideStatusCard>(c));
  EXPECT_FALSE(t.exists(key("roadside-location")));
  EXPECT_TRUE(t.exists(find::text("What you sent us")));
  EXPECT_TRUE(t.exists(find::text("Finished work")));
  for (const char* thumb : {"roadside-photo-sent-0", "roadside-photo-sent-1"}) {
    EXPECT_TRUE(t.exists(key(thumb)));
    EXPECT_FALSE(t.exists(find::descendant(key(thumb), find::byKind("Image"))))
        << thumb << ": not fetched";
  }
  // The .invalid ending is reserved and does not resolve, so the test checks the thumbnail's
  // presence and not a loaded picture.
  EXPECT_TRUE(t.exists(key("roadside-photo-finished-0")));
}

// Renders both cards together in light and dark and saves portal-cards-light.png and
// portal-cards-dark.png. A new tester per brightness starts with the history collapsed, so one tap
// opens it.
TEST_F(PortalCardsTest, Pictures) {
  auto c = call(RoadsideStatus::enRoute);
  c.customerPhotoUrls = {"https://photos.invalid/a.jpg"};
  for (auto [brightness, name] :
       {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    WidgetTester t;
    show(t,
         Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {history({{{"submitted_at", "2026-03-02T18:05:00Z"},
                                        {"responses", {{"first_name", "Ann"},
                                                       {"vehicle_vin", "1FTX9"},
                                                       {"notes", ""}}}},
                                       {{"submitted_at", "2026-02-20T15:00:00Z"},
                                        {"responses", {{"first_name", "Ann"}}}}}),
                              SizedBox({.height = 12}), make<RoadsideStatusCard>(c)}}),
         brightness);
    // No settling is needed here because picture() does it before writing.
    t.tap(key("intake-history-header"));
    picture(t, std::string("portal-cards-") + name);
  }
}

}  // namespace
}  // namespace app
