// The roadside board, the intake sheet and the call screen headless against the local backend:
// what the dispatcher sees of each call, a call taken by phone, and working one call through its
// statuses, position and photos. Pictures in light and dark go to the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/marketing/marketing_screen_test.h"
#include "app/roadside/roadside_board_screen.h"
#include "app/roadside/roadside_call_detail_screen.h"
#include "app/services/roadside/roadside_service.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "platform/device/testing/fixed_geolocation.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::keyed;

// Fixture that mounts the two roadside screens on their routes, with a scripted location source
// and a proxy in front of the backend. Tests write and read rows by SQL, around the app, so a
// check on stored data does not lean on what a screen happens to show.
class RoadsideScreensTest : public testing::MarketingScreenTest {
 protected:
  // The second organization owns the call that must look gone when it is opened from this one.
  RoadsideScreensTest()
      : MarketingScreenTest({.tag = "rs-screens", .organization = "Roadside Screens Co",
                             .otherOrganization = true}) {}

  // Mounts the app at a location and returns once neither loading marker is in the tree. A read
  // that failed ends the wait as well, since only the absence of the markers is tested; the test
  // for failed reads depends on that.
  void open(WidgetTester& t, const std::string& location = "/roadside",
            Brightness b = Brightness::light) {
    // The route builders capture this pointer and not the fixture. It stays valid because a
    // fixture member outlives the testers, which are locals of the test bodies.
    auto* geo = &location_;
    show(t,
         {{"RoadsideBoard", "/roadside",
           [geo](BuildContext&, const RouterState&) { return make<RoadsideBoardScreen>(geo); }},
          {"RoadsideCallDetail", "/roadside/:id",
           [geo](BuildContext&, const RouterState& s) {
             // A path such as /roadside/abc makes std::stoll throw, and the id then stays 0. The
             // screen is built all the same, so the test sees how it treats an id that matches no
             // call.
             std::int64_t id = 0;
             try {
               id = std::stoll(s.pathParameters.at("id"));
             } catch (...) {
             }
             return make<RoadsideCallDetailScreen>(id, geo);
           }}},
         location, b);
    t.pump();
    // Both markers are tested because the same helper opens the board and the call screen.
    t.pumpUntil([&] {
      return !t.exists(keyed("roadside-loading")) && !t.exists(keyed("roadside-detail-loading"));
    }, "the load");
    t.pumpAndSettle();
  }
  // Both strings are appended after the organization, so each must start with a comma unless it is
  // empty: ", status" with ", 'new'" gives (organization_id, status) values ($1::uuid, 'new'). The
  // organization takes $1, so the entries of more begin at $2.
  std::int64_t insertCall(const std::string& columns, const std::string& values,
                          const std::vector<std::string>& more = {}) {
    std::vector<std::string> params = {org_};
    params.insert(params.end(), more.begin(), more.end());
    return std::stoll(value("insert into public.roadside_calls (organization_id" + columns +
                                ") values ($1::uuid" + values + ") returning id::text",
                            params));
  }
  // The whole row comes back as JSON, so a null column stays apart from false, zero or an empty
  // string, and timestamps arrive as strings.
  Json row(std::int64_t id) {
    return Json::parse(value("select to_jsonb(r)::text from public.roadside_calls r where id = $1",
                             {std::to_string(id)}));
  }
  // For calls the app itself has created, whose id the test does not know. The query has neither
  // order nor limit, so it has a clear answer just when the organization holds exactly one call.
  Json onlyCall() {
    return Json::parse(value("select to_jsonb(r)::text from public.roadside_calls r "
                             "where organization_id = $1::uuid",
                             {org_}));
  }
  // Joins the texts under a key with nothing between them. Comparing the result with a full string
  // therefore also proves that no other text stands there, and a key with no text under it gives
  // an empty string.
  static std::string shown(WidgetTester& t, const std::string& key) {
    const auto texts = t.findAll(find::descendant(keyed(key), find::byKind("Text")));
    std::string out;
    // The props lookup takes a finder and not an element, so each element is found again by its
    // address.
    for (auto* e : texts)
      out += t.props<RawTextProps>(find::byPredicate([e](Element& x) { return &x == e; })).text;
    return out;
  }
  // Reads the flag from the chip's own props, so the key has to sit on the chip itself and not on
  // a wrapper around it.
  static bool chipEnabled(WidgetTester& t, const std::string& key) {
    return t.props<ChipPrimitiveProps>(keyed(key)).enabled;
  }
  static bool chipSelected(WidgetTester& t, const std::string& key) {
    return t.props<ChipPrimitiveProps>(keyed(key)).selected;
  }

  // Between the app and the backend, so a test can hold back one read.
  std::string backendUrl() override {
    // The app is handed the proxy's address in place of the backend's, so its requests meet the
    // proxy's policy first. Tests that set no policy work as if the proxy were not there.
    proxy_ = std::make_unique<testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  // Answers with no position until a test sets one. With hold set, a lookup stays open until
  // release, and asked counts the lookups.
  device::testing::FixedGeolocation location_;
  std::unique_ptr<testing::FaultProxy> proxy_;
};

// ---- board --------------------------------------------------------------------------------------

TEST_F(RoadsideScreensTest, BoardShowsWaitingOpenCallsAndOnlyTitlesOfClosedOnes) {
  WidgetTester t({.size = {900, 1200}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Nobody is stranded right now.")));
  EXPECT_TRUE(t.exists(find::textContaining("Calls land here when a customer taps Roadside")));

  // Waiting times are read on the tester's clock.
  const auto ago = [](int seconds) {
    return base::DateTime::nowUtc().subtract(std::chrono::seconds(seconds)).toIso8601String();
  };
  // The extra half minute keeps the text steady: at 59 min 30 s the card reads 59 min, and the run
  // has another 30 seconds before it would turn into an hour. Coordinates, phone and photos are
  // all set, so this card must offer each of its buttons.
  const auto waiting = insertCall(
      ", service_type, latitude, longitude, contact_phone, on_highway, created_at, "
      "customer_photo_urls",
      ", 'tire_change', 33.1, -111.9, '555-0101', true, $2::timestamptz, "
      "'[\"https://b/1.jpg\", \"https://b/2.jpg\"]'",
      {ago(59 * 60 + 30)});
  // The counterpart just past the hour, where the text changes from minutes to "1h 0m". The phone
  // is two spaces and must count as none, and with no coordinates or photos the card has none of
  // the three buttons.
  const auto hour = insertCall(", service_type, contact_phone, created_at, promised_eta_at",
                               ", 'lockout', '  ', $2::timestamptz, now() + interval '1 hour'",
                               {ago(60 * 60 + 30)});
  // Thirty seconds is less than a minute and reads "just now". A place given in words alone still
  // leaves the GPS fix on the list of what is missing.
  const auto fresh = insertCall(", service_type, location_note, created_at",
                                ", 'tow', 'Exit 4', $2::timestamptz", {ago(30)});
  // The closed calls can use the database clock, because their cards show no waiting time that
  // would have to match the tester's.
  const auto done = insertCall(", service_type, status, created_at",
                               ", 'jump_start', 'completed', now() - interval '2 hours'");
  const auto gone = insertCall(", service_type, status, created_at",
                               ", 'battery', 'canceled', now() - interval '3 hours'");

  tap(t, "roadside-refresh");
  t.pumpUntil([&] { return t.exists(keyed("roadside-list")); }, "the list");
  // Five rows are stored, and the header counts the three that are open.
  EXPECT_EQ(shown(t, "roadside-waiting-header"), "3 people are waiting");
  EXPECT_FALSE(t.exists(keyed("roadside-call-" + std::to_string(done))));

  // Each card repeats the same inner keys, so a part has to be looked up beneath the card of its
  // own call.
  const auto in = [](std::int64_t id, const char* key) {
    return find::descendant(keyed("roadside-call-" + std::to_string(id)), keyed(key));
  };
  // A find result of 0 means the card's joined texts begin with this title, so the title comes
  // first and a missing vehicle is put into words.
  EXPECT_EQ(shown(t, "roadside-call-" + std::to_string(waiting)).find("Tire change · Vehicle "
                                                                      "not described"),
            0u);
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(waiting)),
                                        find::text("Waiting 59 min · no ETA promised yet"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(waiting)),
                                        find::text("On a highway — approach with caution"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(waiting)),
                                        find::text("Still need: Ask whether they are somewhere safe"))));
  EXPECT_TRUE(t.exists(in(waiting, "roadside-call-map")));
  EXPECT_TRUE(t.exists(in(waiting, "roadside-call-phone")));
  // The label is the number of stored addresses, two here.
  EXPECT_TRUE(t.exists(find::descendant(in(waiting, "roadside-call-photos"), find::text("2"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(hour)),
                                        find::textContaining("Waiting 1h 0m · promised "))));
  EXPECT_FALSE(t.exists(in(hour, "roadside-call-map")));
  EXPECT_FALSE(t.exists(in(hour, "roadside-call-phone")));
  EXPECT_FALSE(t.exists(in(hour, "roadside-call-photos")));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(fresh)),
                                        find::text("Waiting just now · no ETA promised yet"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-call-" + std::to_string(fresh)),
                                        find::text("Still need: No GPS fix — send the customer a "
                                                   "location link"))));
  picture(t, "roadside_board_light");

  // Closed calls too: their cards tell neither a wait nor what is missing.
  tap(t, "roadside-toggle-closed");
  t.pumpUntil([&] { return t.exists(keyed("roadside-call-" + std::to_string(done))); }, "closed");
  // With the closed calls listed too, the header must still count just the open ones.
  EXPECT_EQ(shown(t, "roadside-waiting-header"), "3 people are waiting");
  for (const auto id : {done, gone}) {
    EXPECT_FALSE(t.exists(in(id, "roadside-call-waiting"))) << id;
    EXPECT_FALSE(t.exists(in(id, "roadside-call-gap"))) << id;
  }
  // The rows change behind the app's back, so the board learns of it through the refresh below.
  // Two of the three open calls close, which leaves one and tests the singular wording.
  sql("update public.roadside_calls set status = 'completed' where id in ($1, $2)",
      {std::to_string(hour), std::to_string(fresh)});
  tap(t, "roadside-refresh");
  t.pumpUntil([&] { return shown(t, "roadside-waiting-header") == "1 person is waiting"; },
              "one waiting");
  // At zero the header goes away altogether. The closed calls are still listed at this point, so
  // its absence does not come from an empty board.
  sql("update public.roadside_calls set status = 'completed' where id = $1",
      {std::to_string(waiting)});
  tap(t, "roadside-refresh");
  t.pumpUntil([&] { return !t.exists(keyed("roadside-waiting-header")); }, "nobody waiting");
}

TEST_F(RoadsideScreensTest, BoardDrawsInDarkToo) {
  // One call with three people staying at the vehicle. The 3 in the text checked below is
  // therefore the number of occupants and not the number of calls.
  insertCall(", service_type, location_note, on_highway, occupants_staying, occupant_count",
             ", 'tow', 'I-10 east, mile 120', true, true, 3");
  WidgetTester t({.size = {900, 900}});
  open(t, "/roadside", Brightness::dark);
  EXPECT_TRUE(t.exists(find::text("3 people are waiting with the vehicle")));
  picture(t, "roadside_board_dark");
}

TEST_F(RoadsideScreensTest, ACallClosedOnItsScreenLeavesTheOpenBoardOnReturn) {
  const auto id = insertCall(", service_type, location_note", ", 'tow', 'Exit 4'");
  WidgetTester t({.size = {900, 1200}});
  open(t);
  tap(t, "roadside-call-" + std::to_string(id));
  t.pumpUntil([&] { return t.exists(keyed("roadside-detail-status-completed")); }, "the call");
  tap(t, "roadside-detail-status-completed");
  // The test leaves the screen after the chip shows as chosen, so the change is not still running
  // when the route is popped.
  t.pumpUntil([&] { return chipSelected(t, "roadside-detail-status-completed"); }, "completed");
  // No refresh is tapped after this: the board has to read again by itself on return. It ends up
  // empty because the closed call was its only open one.
  router_->pop();
  t.pumpUntil([&] { return t.exists(keyed("roadside-empty")); }, "the board again");
  EXPECT_EQ(row(id)["status"], "completed");
}

// ---- intake sheet -------------------------------------------------------------------------------

TEST_F(RoadsideScreensTest, IntakeNeedsAPlaceAndStoresWhatWasTyped) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "roadside-take-call");
  EXPECT_TRUE(t.exists(find::text("New roadside call")));
  EXPECT_TRUE(t.exists(keyed("roadside-intake-spare")));
  picture(t, "roadside_intake_light");

  // Counts this organization's rows alone, so calls stored by others do not matter. The count
  // comes back as text and is compared as text.
  const auto calls = [&] {
    return value("select count(*)::text from public.roadside_calls where organization_id = "
                 "$1::uuid",
                 {org_});
  };
  // Neither coordinates nor words: nothing is sent.
  type(t, "roadside-intake-coordinates", "  ");
  // The field holds two spaces, which must count as empty.
  t.tap(keyed("roadside-intake-save"));
  EXPECT_EQ(said(t), "Enter coordinates or describe where they are.");
  EXPECT_EQ(calls(), "0");

  // Coordinates that cannot be read are not dropped: the dispatcher is told and keeps the text.
  const std::string unread =
      "Could not read those coordinates. Type them as 33.44812, -112.07403 or clear the field.";
  // The first pair is two numbers out of range, as latitude ends at 90 and longitude at 180. The
  // second is no number at all but comes with a usable description, which shows that a description
  // does not excuse unreadable coordinates.
  for (const auto& [coordinates, place] :
       {std::pair{"999, 999", ""}, {"hello", "I-10 east, mile 120"}}) {
    type(t, "roadside-intake-coordinates", coordinates);
    type(t, "roadside-intake-place", place);
    t.tap(keyed("roadside-intake-save"));
    EXPECT_EQ(said(t), unread) << coordinates;
    EXPECT_EQ(text(t, "roadside-intake-coordinates"), coordinates);
    EXPECT_EQ(text(t, "roadside-intake-place"), place);
    EXPECT_EQ(calls(), "0") << coordinates;
  }

  // Cleared, the description alone is the location.
  type(t, "roadside-intake-coordinates", "");
  // Answers given while the wheel questions show are kept after they hide.
  tap(t, "roadside-intake-type-tire_change");
  t.tap(find::descendant(keyed("roadside-intake-spare"), keyed("no")));
  t.pump();
  // Changing the type hides the spare question after it was answered No. The stored row is checked
  // for that answer further down.
  tap(t, "roadside-intake-type-jump_start");
  EXPECT_FALSE(t.exists(keyed("roadside-intake-spare")));
  t.tap(find::descendant(keyed("roadside-intake-safe"), keyed("yes")));
  t.pump();
  // Tapping the chosen answer again takes it back; then No.
  t.tap(find::descendant(keyed("roadside-intake-safe"), keyed("yes")));
  t.pump();
  // An empty selection is a third state, unanswered, and differs from No.
  EXPECT_TRUE(t.props<SegmentedButtonProps>(
                   find::descendant(keyed("roadside-intake-safe"), find::byKind("SegmentedButton")))
                  .selected.empty());
  t.tap(find::descendant(keyed("roadside-intake-safe"), keyed("no")));
  t.pump();
  type(t, "roadside-intake-vehicle", "2015 Ford F-150 XL");
  type(t, "roadside-intake-name", "  Ann  ");
  type(t, "roadside-intake-phone", "555-0101");
  type(t, "roadside-intake-notes", std::string(10000, 'n'));
  // The write is held, so the busy state is seen however fast the backend answers.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // Reads and requests to other targets pass, so just the saving of the call stands still while
    // the rest of the app keeps working.
    return r.method != "GET" && r.target.find("roadside") != std::string::npos
               ? testing::FaultProxy::Step::kHold
               : testing::FaultProxy::Step::kForward;
  };
  t.tap(keyed("roadside-intake-save"));
  // Once the proxy holds the request no answer can arrive, so the busy state below cannot end
  // between two checks.
  t.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the held write");
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-intake-save"), find::text("Saving…"))));
  EXPECT_FALSE(enabled(t, "roadside-intake-save"));
  // The policy is cleared before the release so that requests sent from here on go through.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  // Two separate steps are awaited: the sheet closes, and then the board reads again. The list key
  // proves the second one, because the board had no calls before.
  t.pumpUntil([&] { return !t.exists(find::text("New roadside call")); }, "the sheet closed");
  t.pumpUntil([&] { return t.exists(keyed("roadside-list")); }, "the board reloaded");

  const Json stored = onlyCall();
  EXPECT_EQ(stored["service_type"], "jump_start");
  EXPECT_EQ(stored["status"], "new");
  // Without coordinates there is no source and no capture time either; the three columns stay null
  // together.
  EXPECT_TRUE(stored["latitude"].is_null());
  EXPECT_TRUE(stored["location_source"].is_null());
  EXPECT_TRUE(stored["location_captured_at"].is_null());
  EXPECT_EQ(stored["location_note"], "I-10 east, mile 120");
  // Answered under the tire change and stored although the call was saved as a jump start. The
  // wheel lock question was never answered, so its column is null and not false.
  EXPECT_EQ(stored["spare_available"], false);
  EXPECT_EQ(stored["is_safe_location"], false);
  EXPECT_TRUE(stored["wheel_lock_key_available"].is_null());
  // The single line "2015 Ford F-150 XL" is taken apart from the left: the year, then one word for
  // the make, and all that remains is the model.
  EXPECT_EQ(stored["vehicle_year"], 2015);
  EXPECT_EQ(stored["vehicle_make"], "Ford");
  EXPECT_EQ(stored["vehicle_model"], "F-150 XL");
  // Typed with two spaces on either side and stored without them.
  EXPECT_EQ(stored["contact_name"], "Ann");
  // The full length proves that neither the field nor the save cuts long notes short.
  EXPECT_EQ(stored["customer_notes"].get<std::string>().size(), 10000u);
  EXPECT_EQ(stored["created_by"], SupaLoom::client()->auth().currentUser()->id);
}

TEST_F(RoadsideScreensTest, IntakeTakesThisDevicesPositionOrLeavesTheFieldAsItWas) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "roadside-take-call");

  // No position: silent, the field keeps its text.
  type(t, "roadside-intake-coordinates", "typed");
  tap(t, "roadside-intake-use-location");
  // The location source has no position yet, so this lookup comes back with nothing and must not
  // overwrite the text.
  EXPECT_EQ(text(t, "roadside-intake-coordinates"), "typed");
  EXPECT_EQ(t.snackBarText(), "");

  // While one lookup runs the button takes no second one.
  location_.position = device::Position{.latitude = 45.5, .longitude = -122.25, .accuracyMeters = 8};
  // Holding the lookup keeps it running long enough to see the disabled button; without it the
  // answer could arrive before the check.
  location_.hold = true;
  t.tap(keyed("roadside-intake-use-location"));
  t.pumpUntil([&] { return location_.holding(); }, "the lookup");
  EXPECT_FALSE(enabled(t, "roadside-intake-use-location"));
  location_.release();
  // Coordinates are written with five decimals, so 45.5 becomes 45.50000.
  t.pumpUntil([&] { return text(t, "roadside-intake-coordinates") == "45.50000, -122.25000"; },
              "the position");
  EXPECT_TRUE(enabled(t, "roadside-intake-use-location"));
  // The lookup that found nothing and the held one make two.
  EXPECT_EQ(location_.asked, 2);

  t.tap(keyed("roadside-intake-save"));
  t.pumpUntil([&] { return !t.exists(find::text("New roadside call")); }, "saved");
  const Json stored = onlyCall();
  // The stored number is what was read back from the text in the field. Both 45.5 and -122.25 have
  // exact binary forms, so comparing them for equality is sound.
  EXPECT_EQ(stored["latitude"], 45.5);
  EXPECT_EQ(stored["longitude"], -122.25);
  // A position taken on the dispatcher's device is marked as coming from staff, and it gets a
  // capture time, unlike a call with a description alone.
  EXPECT_EQ(stored["location_source"], "staff");
  EXPECT_TRUE(stored["location_captured_at"].is_string());
  EXPECT_TRUE(stored["location_note"].is_null());
}

TEST_F(RoadsideScreensTest, IntakeKeepsItsInputWhenTheBackendRefusesTheCall) {
  // The organization id keeps the policy name distinct. Its hyphens are replaced because
  // PostgreSQL does not accept them in an unquoted name.
  std::string policy = "rs_refuse_" + org_;
  std::replace(policy.begin(), policy.end(), '-', '_');
  // A restrictive policy must pass in addition to the permissive ones, so this one alone is enough
  // to refuse the insert. Its condition names one organization and leaves inserts for others as
  // they were.
  sql("create policy " + policy + " on public.roadside_calls as restrictive for insert to "
      "authenticated with check (organization_id <> '" + org_ + "'::uuid)");
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "roadside-take-call");
  type(t, "roadside-intake-coordinates", "33.1, -111.9");
  t.tap(keyed("roadside-intake-save"));
  EXPECT_EQ(said(t), "Could not save that call.");
  // A refused save has to end the busy state and leave the sheet open, so that the dispatcher can
  // try again with the same input.
  EXPECT_TRUE(enabled(t, "roadside-intake-save"));
  EXPECT_EQ(text(t, "roadside-intake-coordinates"), "33.1, -111.9");
  // The policy lives in the database and would go on refusing inserts after the test. The checks
  // above are EXPECT and not ASSERT, so a failed one still lets the code reach this line.
  sql("drop policy " + policy + " on public.roadside_calls");
}

// ---- call screen --------------------------------------------------------------------------------

TEST_F(RoadsideScreensTest, ANumberlessOrUnknownCallIsGone) {
  // This call does exist, but in the other organization. The screen must answer just as it does
  // for an id that matches nothing.
  const auto theirs = std::stoll(value(
      "insert into public.roadside_calls (organization_id) values ($1::uuid) returning id::text",
      {otherOrg_}));
  for (const std::string& path :
       std::vector<std::string>{"/roadside/abc", "/roadside/" + std::to_string(theirs)}) {
    // A new tester for each path, so the second screen starts with no state from the first.
    WidgetTester t({.size = {900, 900}});
    open(t, path);
    EXPECT_TRUE(t.exists(find::text("That call is gone."))) << path;
  }
}

TEST_F(RoadsideScreensTest, ClosedCallsAskNothingMoreButStillSayWhatToLoad) {
  const auto id = insertCall(", service_type, status, spare_available, tire_position",
                             ", 'tire_change', 'completed', false, 'rear_driver'");
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  // The call has no coordinates, which would be a gap on an open call; the completed status is
  // what hides it.
  EXPECT_FALSE(t.exists(keyed("roadside-detail-gaps")));
  // The reminders come from the stored answers and do not depend on the call being open: no spare
  // and the wheel position are both still listed.
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-detail-reminders"),
                                        find::text("• No usable spare — bring a loaner wheel or "
                                                   "plan a tow"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-detail-reminders"),
                                        find::text("• Wheel: Rear driver side"))));
  EXPECT_TRUE(t.exists(find::text("Caller")));
  EXPECT_TRUE(t.exists(find::text("No callback number")));
  EXPECT_FALSE(t.exists(keyed("roadside-detail-phone")));
  EXPECT_FALSE(t.exists(keyed("roadside-detail-navigate")));
  EXPECT_FALSE(t.exists(keyed("roadside-customer-photos")));

  // The row is reopened by SQL while the screen still holds it as completed. After the tap on New
  // the missing GPS fix must be listed, although no location data has changed.
  sql("update public.roadside_calls set status = 'new' where id = $1", {std::to_string(id)});
  tap(t, "roadside-detail-status-new");
  t.pumpUntil([&] { return t.exists(keyed("roadside-detail-gaps")); }, "open again");
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-detail-gaps"),
                                        find::text("• No GPS fix — send the customer a location "
                                                   "link"))));
}

TEST_F(RoadsideScreensTest, StatusChipsStampTimesAndAreOffWhileAChangeRuns) {
  // The name and the notes are stored with spaces around them to show that the screen trims them,
  // and the highway flag is there to raise an alert.
  const auto id = insertCall(", service_type, latitude, longitude, contact_name, contact_phone, "
                             "customer_notes, on_highway",
                             ", 'tow', 33.1, -111.9, ' Ann ', '555-0101', '  Blue door  ', true");
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  EXPECT_TRUE(chipSelected(t, "roadside-detail-status-new"));
  EXPECT_TRUE(t.exists(keyed("roadside-detail-alert-0")));
  EXPECT_EQ(shown(t, "roadside-detail-caller"), "Ann");
  EXPECT_EQ(shown(t, "roadside-detail-notes"), "Blue door");
  EXPECT_TRUE(t.exists(keyed("roadside-detail-navigate")));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-detail-eta"),
                                        find::text("Promise an ETA"))));
  picture(t, "roadside_call_light");

  t.tap(keyed("roadside-detail-status-dispatched"));
  // A single frame, not a settle, so the checks below see the screen while the change is still
  // running.
  t.pump();
  // All six chips are off, the tapped one included, so a second change cannot start on top of the
  // first.
  for (const char* s : {"new", "dispatched", "en_route", "on_site", "completed", "canceled"})
    EXPECT_FALSE(chipEnabled(t, std::string("roadside-detail-status-") + s)) << s;
  EXPECT_FALSE(enabled(t, "roadside-detail-pin"));
  EXPECT_FALSE(enabled(t, "roadside-detail-eta"));
  EXPECT_TRUE(enabled(t, "roadside-detail-navigate"));
  t.pumpUntil([&] { return chipSelected(t, "roadside-detail-status-dispatched"); }, "dispatched");
  EXPECT_TRUE(chipEnabled(t, "roadside-detail-status-new"));
  // Kept as the baseline against which the second stamp is compared.
  const Json first = row(id);
  EXPECT_TRUE(first["dispatched_at"].is_string());
  EXPECT_EQ(shown(t, "roadside-detail-status"), "Dispatched");

  // The chosen chip again stamps a fresh time; "On the way" stamps none.
  tap(t, "roadside-detail-status-dispatched");
  // The chip was chosen before this tap, so its selection cannot tell when the second change is
  // done. The wait watches the stored time instead, and then the next chip, which must be enabled
  // for the tap that follows.
  t.pumpUntil([&] {
    return row(id)["dispatched_at"] != first["dispatched_at"] &&
           chipEnabled(t, "roadside-detail-status-en_route");
  }, "restamped");
  tap(t, "roadside-detail-status-en_route");
  t.pumpUntil([&] { return shown(t, "roadside-detail-status") == "On the way"; }, "on the way");
  const Json onTheWay = row(id);
  EXPECT_TRUE(onTheWay["arrived_at"].is_null());
  EXPECT_TRUE(onTheWay["completed_at"].is_null());
}

TEST_F(RoadsideScreensTest, APromisedArrivalIsPickedFromThreeQuartersOfAnHourOn) {
  const auto id = insertCall(", service_type", ", 'tow'");
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  tap(t, "roadside-detail-eta");
  EXPECT_TRUE(t.exists(find::text("When will we be there?")));
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  // Cancelling the picker must leave the promise unset.
  EXPECT_TRUE(row(id)["promised_eta_at"].is_null());

  // Taken before the picker opens, since the suggested time is counted from a slightly later
  // moment.
  const base::DateTime asked = base::DateTime::now();
  tap(t, "roadside-detail-eta");
  t.tap(find::text("OK"));
  t.pumpUntil([&] { return !t.exists(find::descendant(keyed("roadside-detail-eta"),
                                                      find::text("Promise an ETA"))); },
              "the promised time");
  const auto eta = base::DateTime::parse(row(id)["promised_eta_at"].get<std::string>());
  const auto ahead = std::chrono::duration_cast<std::chrono::seconds>(eta.difference(asked));
  // The bounds leave room for a time cut to the whole minute. Asked at 10:00:40, three quarters of
  // an hour on is 10:45:40; cut to 10:45:00 it lies 2660 seconds ahead, between 2640 and 2700.
  EXPECT_GT(ahead.count(), 44 * 60);
  EXPECT_LE(ahead.count(), 45 * 60);
}

TEST_F(RoadsideScreensTest, PinningStoresThisDevicesFixOrSaysItCouldNot) {
  const auto id = insertCall(", service_type, location_note", ", 'lockout', 'Mall lot'");
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  t.tap(keyed("roadside-detail-pin"));
  // Here a missing position is reported, while the button on the intake sheet stays silent.
  EXPECT_EQ(said(t), "Could not read this device location.");
  EXPECT_TRUE(row(id)["latitude"].is_null());

  location_.position = device::Position{.latitude = 45.5, .longitude = -122.25, .accuracyMeters = 12};
  tap(t, "roadside-detail-pin");
  t.pumpUntil([&] { return t.exists(keyed("roadside-detail-fix")); }, "the fix");
  // The text joins who supplied the position with the accuracy of the fix, the 12 metres set
  // above.
  EXPECT_EQ(shown(t, "roadside-detail-fix"), "Entered by our team · accurate to about 12 m");
  // Pinning adds coordinates next to the description and does not replace it.
  EXPECT_EQ(shown(t, "roadside-detail-location"), "Mall lot · 45.50000, -122.25000");
  EXPECT_TRUE(t.exists(keyed("roadside-detail-navigate")));
}

TEST_F(RoadsideScreensTest, CustomerPhotosCopyToTheLinkedJobOnce) {
  // The call links to the generated id that is returned here, not to the random text put into
  // job_id.
  const auto job = std::stoll(value(
      "insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
      "gen_random_uuid()::text, 'Tow') returning id::text",
      {org_}));
  const std::string bucket = roadsidePhotoAddressPrefix() + org_ + "/1/";
  const Json urls = {bucket + "a.jpg", bucket + "b.jpg"};
  const auto id = insertCall(", service_type, job_id, customer_photo_urls",
                             ", 'tow', " + std::to_string(job) + ", $2::jsonb", {urls.dump()});
  // The same photos on a call without a job: they are shown, but there is nowhere to copy them, so
  // the button is missing.
  const auto loose = insertCall(", service_type, customer_photo_urls", ", 'tow', $2::jsonb",
                                {urls.dump()});
  {
    // This tester lives in its own block and is gone before the next one opens the linked call.
    WidgetTester t({.size = {900, 1400}});
    open(t, "/roadside/" + std::to_string(loose));
    EXPECT_TRUE(t.exists(keyed("roadside-customer-photos")));
    EXPECT_FALSE(t.exists(keyed("roadside-detail-copy")));
  }
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  EXPECT_TRUE(t.exists(keyed("roadside-photo-customer-1")));
  EXPECT_FALSE(t.exists(keyed("roadside-before-photos")));
  // The button may lie below the visible part of the screen, and the strip that appears after the
  // first copy can move it, so it is scrolled into view before both taps.
  t.ensureVisible(keyed("roadside-detail-copy"));
  t.tap(keyed("roadside-detail-copy"));
  EXPECT_EQ(said(t), "Added 2 customer photo(s) to the job as \"before\".");
  t.pumpUntil([&] { return t.exists(keyed("roadside-before-photos")); }, "the before strip");
  EXPECT_TRUE(t.exists(keyed("roadside-photo-before-1")));
  t.ensureVisible(keyed("roadside-detail-copy"));
  t.tap(keyed("roadside-detail-copy"));
  // The second copy recognizes the photos already on the job and adds none.
  EXPECT_EQ(said(t), "The job already has these photos.");
  t.setBrightness(Brightness::dark);
  t.pumpAndSettle();
  picture(t, "roadside_call_dark");
}

TEST_F(RoadsideScreensTest, AFailedReadShowsItsErrorWithRetryOnTheBoardAndTheCall) {
  const auto id = insertCall(", service_type, location_note", ", 'lockout', 'Exit 9'");
  // One row for each screen: where it lives, its error heading, its retry button, and a key that
  // appears just when the read succeeded.
  struct Case {
    std::string location, heading, retry, shown;
  } cases[] = {{"/roadside", "Could not load the roadside calls.", "roadside-retry",
                "roadside-call-" + std::to_string(id)},
               {"/roadside/" + std::to_string(id), "Could not load this call.",
                "roadside-detail-retry", "roadside-detail-list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    failReads("roadside_calls", "organization_id", "status");
    WidgetTester t({.size = {900, 1400}});
    open(t, c.location);
    EXPECT_TRUE(t.exists(find::textContaining(c.heading)));
    // The cause reported by the backend is shown along with the heading, so the text of the forced
    // error must appear.
    EXPECT_TRUE(t.exists(find::textContaining("division by zero")));
    EXPECT_FALSE(t.exists(keyed(c.shown)));
    // Reads must work again before Retry is tapped, or the second read would fail like the first.
    allowReads("roadside_calls");
    t.tap(keyed(c.retry));
    t.pumpUntil([&] { return t.exists(keyed(c.shown)); }, "the read after Retry");
    EXPECT_FALSE(t.exists(find::textContaining(c.heading)));
  }
}

TEST_F(RoadsideScreensTest, TheBoardShowsOnlyTheLoadStartedLast) {
  const auto closed = insertCall(", service_type, status", ", 'tow', 'completed'");
  // This local hides the helper of the same name, which is why the helper is called through this
  // below.
  const auto open = insertCall(", service_type", ", 'lockout'");
  WidgetTester t({.size = {900, 1400}});
  this->open(t);
  ASSERT_TRUE(t.exists(keyed("roadside-call-" + std::to_string(open))));
  // The closed calls' read is held; switching back reads the open ones and answers first.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // Matches just the reads of the calls table, so other requests are not held up.
    return r.method == "GET" && r.target.starts_with("/rest/v1/roadside_calls?")
               ? testing::FaultProxy::Step::kHold
               : testing::FaultProxy::Step::kForward;
  };
  t.tap(keyed("roadside-toggle-closed"));
  // Clearing the policy before the read has reached the proxy would let it through, and there
  // would be no late answer to test.
  t.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the held read");
  proxy_->policy = nullptr;
  t.tap(keyed("roadside-toggle-closed"));
  t.pumpUntil([&] { return t.exists(keyed("roadside-call-" + std::to_string(open))); },
              "the open calls");
  // Now the older answer arrives while the newer one is already on screen.
  proxy_->releaseHeld();
  // The older answer has a second to land, were it taken.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Ends in either case: at once if a closed call shows up, which the last check then reports, or
  // after the second has passed without one.
  t.pumpUntil(
      [&] {
        return t.exists(keyed("roadside-call-" + std::to_string(closed))) ||
               std::chrono::steady_clock::now() > until;
      },
      "the older read to end");
  EXPECT_TRUE(t.exists(keyed("roadside-call-" + std::to_string(open))));
  EXPECT_FALSE(t.exists(keyed("roadside-call-" + std::to_string(closed))));
}

// Keeps the headers each picture was asked with; none loads.
class RecordingImages : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // The request is recorded before the load fails, so the test learns which headers were meant for
  // each picture without any network.
  base::Future<Bytes> load(const ImageSource& s) override {
    asked[s.path] = s.headers;
    return base::Future<Bytes>::failed(std::make_exception_ptr(std::runtime_error("offline")));
  }
  // An entry with an empty list means the picture was asked for without headers; no entry means it
  // was not asked for at all.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> asked;
};

TEST_F(RoadsideScreensTest, TheSessionGoesOnlyWithPhotosOfThePrivateBucket) {
  const auto images = std::make_shared<RecordingImages>();
  ImageLoader::install(images);
  // The loader is installed globally, so it is removed by a destructor, which also runs when an
  // ASSERT leaves the test early. Declared before the tester, it is destroyed after it, so the
  // screen never outlives its loader.
  struct Uninstall {
    ~Uninstall() { ImageLoader::install(nullptr); }
  } uninstall;
  const auto job = value(
      "insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
      "gen_random_uuid()::text, 'Tow') returning id::text",
      {org_});
  const std::string ours = roadsidePhotoAddressPrefix() + org_ + "/1/a.jpg";
  const std::string elsewhere = "https://elsewhere.test/b.jpg";
  // Both photos belong to the same job and stage, so the address is what sets them apart.
  for (const auto& url : {ours, elsewhere})
    sql("insert into public.job_attachments (organization_id, job_id, photo_stage, file_url) "
        "values ($1::uuid, $2::bigint, 'before', $3)",
        {org_, job, url});
  const auto id = insertCall(", service_type, job_id", ", 'tow', " + job);
  WidgetTester t({.size = {900, 1400}});
  open(t, "/roadside/" + std::to_string(id));
  ASSERT_TRUE(t.exists(keyed("roadside-photo-before-1")));
  // These two must be ASSERT: operator[] below would create an empty entry for a picture that was
  // never asked for, and the check for missing headers would then pass for the wrong reason.
  ASSERT_TRUE(images->asked.contains(ours));
  ASSERT_TRUE(images->asked.contains(elsewhere));
  const auto& sent = images->asked[ours];
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                          [](const auto& h) { return h.first == "Authorization"; }));
  EXPECT_TRUE(images->asked[elsewhere].empty());
}

}  // namespace
}  // namespace app
