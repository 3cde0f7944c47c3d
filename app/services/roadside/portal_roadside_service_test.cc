// How the portal's roadside list reads the function's answers, with "portal-data" played by a
// local server.
#include "app/services/roadside/portal_roadside_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using http::testing::LocalServer;
using supabase::testing::wait;

// Points the shared Supabase client at a local server and collects what is sent and logged. A test
// sets status_ and answer_, runs a service call, then looks at the result, bodies_ and console_.
class PortalRoadsideAnswersTest : public ::testing::Test {
 protected:
  // The members are already built when this runs, so the server has its address before the client
  // is given it.
  void SetUp() override {
    SupaLoom::reinitialize("anon-key", server_.url());
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be removed before the fixture is destroyed.
    base::setDebugConsoleSink(nullptr);
    SupaLoom::dispose();
  }

  std::string answer_ = "{}";
  int status_ = 200;
  // Keeps every request of a test in order; the tests read the newest one with back().
  std::vector<Json> bodies_;
  std::vector<std::string> console_;
  // Declared last so that the members its handler uses are built before it and destroyed after it.
  // Each request is recorded before the answer goes out, so a finished call has its body in
  // bodies_.
  LocalServer server_{[this](SoupServerMessage* msg, const std::string&) {
    bodies_.push_back(Json::parse(LocalServer::body(msg)));
    LocalServer::respond(msg, status_, "application/json", answer_);
  }};
};

// Runs load against answers that are good, oddly typed, refused or failed, and checks that only
// the failures are logged.
TEST_F(PortalRoadsideAnswersTest, ListCountsOnlyAnOkAnswerAndATrueSwitch) {
  struct Case {
    const char* name;
    int status;
    std::string answer;
    std::size_t calls;
    bool enabled;
    // True where load ended in its catch block. A refused answer is an ordinary result and leaves
    // no line.
    bool logged;
  } cases[] = {
      {"ok", 200, R"({"ok": true, "enabled": true, "calls": [{"status": "new"}, 3, {}]})", 2, true,
       false},
      {"calls not a list", 200, R"({"ok": true, "enabled": true, "calls": {"status": "new"}})", 0,
       true, false},
      {"enabled as text", 200, R"({"ok": true, "enabled": "true", "calls": []})", 0, false, false},
      {"not ok", 200, R"({"ok": false, "enabled": true, "calls": [{}]})", 0, false, false},
      {"ok as text", 200, R"({"ok": "true", "enabled": true, "calls": [{}]})", 0, false, false},
      {"a malformed call", 200, R"({"ok": true, "enabled": true, "calls": [{"status": 4}]})", 0,
       false, true},
      {"server error", 500, R"({"ok": true, "enabled": true, "calls": [{}]})", 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    answer_ = c.answer;
    // Cleared for each case, so the count below belongs to this case alone.
    console_.clear();
    const auto result = wait(PortalRoadsideService::instance().load("tok"));
    EXPECT_EQ(result.calls.size(), c.calls);
    EXPECT_EQ(result.enabled, c.enabled);
    // Must stop the test on a mismatch, because the next line reads the first entry.
    ASSERT_EQ(console_.size(), c.logged ? 1u : 0u);
    // An rfind from position 0 that returns 0 means the line starts with this prefix; the error
    // text after it is left open.
    if (c.logged) EXPECT_EQ(console_[0].rfind("PortalRoadsideService.load: ", 0), 0u);
  }
  // The body is the same for every case, so checking the last one is enough.
  EXPECT_EQ(bodies_.back(), (Json{{"access_token", "tok"}, {"action", "list_roadside_calls"}}));
}

// Follows three calls through load, covering odd photo lists, unreadable times and status values
// that differ only in case.
TEST_F(PortalRoadsideAnswersTest, ACallIsReadAsTheCustomerSeesIt) {
  // The first call mixes good and bad values: a time that does not parse, a photo list with an
  // empty text, a number and a null, and a second photo key that is no list.
  answer_ = R"({"ok": true, "enabled": true, "calls": [
      {"id": 7, "service_type": "tow", "status": "on_site", "promised_eta_at": "soon",
       "location_note": "I-5 north, mile 12", "customer_photo_urls": ["a.jpg", "", 5, null],
       "after_photo_urls": "b.jpg"},
      {"service_type": "Tow", "status": "COMPLETED", "promised_eta_at": "2026-03-01T15:45:00Z"},
      {"status": "canceled"}]})";
  const auto calls = wait(PortalRoadsideService::instance().load("tok")).calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].serviceType, RoadsideServiceType::tow);
  EXPECT_EQ(calls[0].status, RoadsideStatus::onSite);
  EXPECT_FALSE(calls[0].promisedEtaAt) << "an unreadable time is no promise";
  EXPECT_EQ(calls[0].locationNote, "I-5 north, mile 12");
  // The empty text and the null are dropped, and the number 5 is kept as the text "5".
  EXPECT_EQ(calls[0].customerPhotoUrls, (std::vector<std::string>{"a.jpg", "5"}));
  // A single text in place of a list is not taken as a list of one.
  EXPECT_TRUE(calls[0].afterPhotoUrls.empty());
  EXPECT_TRUE(calls[0].isOpen());
  // Wire values are matched exactly.
  EXPECT_EQ(calls[1].serviceType, RoadsideServiceType::other);
  // "COMPLETED" is not a known wire value, so the call falls back to newCall, which counts as
  // open.
  EXPECT_EQ(calls[1].status, RoadsideStatus::newCall);
  ASSERT_TRUE(calls[1].promisedEtaAt);
  // Canceled closes a call just as completed does.
  EXPECT_FALSE(calls[2].isOpen());
}

// Ties each enum value to its wire text and label in both directions. A new value needs a row
// here, since the tables do not grow by themselves.
TEST(RoadsideTypes, WireValuesAndLabelsRoundTrip) {
  struct Status {
    RoadsideStatus value;
    const char* wire;
    const char* label;
    // Whether roadsideStatusIsOpen should hold; only completed and canceled are closed.
    bool open;
  } statuses[] = {
      {RoadsideStatus::newCall, "new", "New", true},
      {RoadsideStatus::dispatched, "dispatched", "Dispatched", true},
      {RoadsideStatus::enRoute, "en_route", "On the way", true},
      {RoadsideStatus::onSite, "on_site", "On site", true},
      {RoadsideStatus::completed, "completed", "Completed", false},
      {RoadsideStatus::canceled, "canceled", "Canceled", false},
  };
  // Reading and writing are checked separately, so a typo in just one of the two mappings is
  // caught.
  for (const auto& s : statuses) {
    EXPECT_EQ(roadsideStatusFromWire(s.wire), s.value) << s.wire;
    EXPECT_EQ(roadsideStatusWire(s.value), s.wire);
    EXPECT_EQ(roadsideStatusLabel(s.value), s.label);
    EXPECT_EQ(roadsideStatusIsOpen(s.value), s.open);
  }
  struct Service {
    RoadsideServiceType value;
    const char* wire;
    const char* label;
  } services[] = {
      {RoadsideServiceType::tireChange, "tire_change", "Tire change"},
      {RoadsideServiceType::jumpStart, "jump_start", "Jump start"},
      {RoadsideServiceType::battery, "battery", "Battery replacement"},
      {RoadsideServiceType::lockout, "lockout", "Lockout"},
      {RoadsideServiceType::fuelDelivery, "fuel_delivery", "Fuel delivery"},
      {RoadsideServiceType::tow, "tow", "Tow"},
      {RoadsideServiceType::winchRecovery, "winch_recovery", "Winch / recovery"},
      {RoadsideServiceType::other, "other", "Other"},
  };
  for (const auto& s : services) {
    EXPECT_EQ(roadsideServiceTypeFromWire(s.wire), s.value) << s.wire;
    EXPECT_EQ(roadsideServiceTypeWire(s.value), s.wire);
    EXPECT_EQ(roadsideServiceTypeLabel(s.value), s.label);
  }
  // Unknown or empty text does not raise but falls back to a default, as
  // PortalRoadsideCall::fromJson relies on for missing keys.
  EXPECT_EQ(roadsideStatusFromWire(""), RoadsideStatus::newCall);
  // A space in place of the underscore is enough to miss the value.
  EXPECT_EQ(roadsideServiceTypeFromWire("tire change"), RoadsideServiceType::other);
}

// Covers three drafts: an untouched one, one filled with blanks and one with every field set.
TEST(RoadsideRequestDraft, BodyKeepsOnlyWhatWasGivenAndNeedsAPlace) {
  RoadsideRequestDraft bare;
  EXPECT_EQ(bare.validationError(), "Share your location or describe where you are.");
  // An untouched draft still sends two keys, because the service type and the highway flag have
  // defaults and not an empty state.
  EXPECT_EQ(bare.toBody(), (Json{{"service_type", "other"}, {"on_highway", false}}));
  // Has a latitude but no longitude, and a note of spaces only, so neither way of giving a place
  // is met.
  RoadsideRequestDraft blank{.latitude = 33.1, .locationNote = "  ", .vehicleMake = " ",
                             .contactPhone = "\t", .notes = " "};
  EXPECT_EQ(blank.validationError(), "Share your location or describe where you are.");
  // A note alone is enough, with no coordinates.
  EXPECT_EQ(RoadsideRequestDraft{.locationNote = " Exit 4 "}.validationError(), std::nullopt);

  // The two false answers, isSafeLocation and spareAvailable, are set on purpose: they must reach
  // the body and not be taken for unanswered.
  const RoadsideRequestDraft full{.serviceType = RoadsideServiceType::tireChange,
                                  .latitude = 33.1,
                                  .longitude = -111.9,
                                  .locationAccuracyM = 12.5,
                                  .locationNote = " Exit 4 ",
                                  .vehicleYear = 2015,
                                  .vehicleMake = " Ford ",
                                  .vehicleModel = "F-150",
                                  .vehicleColor = "Red",
                                  .vehiclePlate = "ABC 123",
                                  .isSafeLocation = false,
                                  .onHighway = true,
                                  .occupantsStaying = true,
                                  .spareAvailable = false,
                                  .wheelLockKeyAvailable = true,
                                  .tirePosition = TirePosition::rearDriver,
                                  .contactPhone = " 555-0101 ",
                                  .notes = " Kids in the car "};
  EXPECT_EQ(full.validationError(), std::nullopt);
  // Compares the whole body, so an extra key fails as well as a missing one. Text arrives trimmed,
  // " Ford " as "Ford", and notes travels under customer_notes.
  EXPECT_EQ(full.toBody(), (Json{{"service_type", "tire_change"},
                                 {"latitude", 33.1},
                                 {"longitude", -111.9},
                                 {"location_accuracy_m", 12.5},
                                 {"location_note", "Exit 4"},
                                 {"vehicle_year", 2015},
                                 {"vehicle_make", "Ford"},
                                 {"vehicle_model", "F-150"},
                                 {"vehicle_color", "Red"},
                                 {"vehicle_plate", "ABC 123"},
                                 {"is_safe_location", false},
                                 {"on_highway", true},
                                 {"occupants_staying", true},
                                 {"spare_available", false},
                                 {"wheel_lock_key_available", true},
                                 {"tire_position", "rear_driver"},
                                 {"contact_phone", "555-0101"},
                                 {"customer_notes", "Kids in the car"}}));
}

// Sends one valid draft against several answers, then an empty draft that must not be sent at all.
TEST_F(PortalRoadsideAnswersTest, ARequestGivesTheNewIdOrTheCustomersError) {
  struct Case {
    const char* name;
    int status;
    std::string answer;
    std::optional<std::string> error;
    std::optional<std::int64_t> id;
  } cases[] = {
      {"ok", 200, R"({"ok": true, "id": 12})", std::nullopt, 12},
      {"id as text", 200, R"({"ok": true, "id": "13"})", std::nullopt, 13},
      {"no id", 200, R"({"ok": true})", std::nullopt, std::nullopt},
      {"refused", 200, R"({"ok": false, "error": "Too many requests."})", "Too many requests.",
       std::nullopt},
      {"refused silently", 200, R"({"ok": false})", "Could not send your request.", std::nullopt},
      {"server error", 500, "{}", "Could not reach us. Please call instead.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    answer_ = c.answer;
    const auto result = wait(PortalRoadsideService::instance().request(
        "tok", {.serviceType = RoadsideServiceType::tow, .locationNote = "Exit 4"}));
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.id, c.id);
  }
  // The whole body for a draft with two fields set: those two, the highway flag, and the token and
  // action that request adds.
  EXPECT_EQ(bodies_.back(), (Json{{"access_token", "tok"},
                                  {"action", "request_roadside"},
                                  {"service_type", "tow"},
                                  {"location_note", "Exit 4"},
                                  {"on_highway", false}}));
  // The server error is the last case, so its line is the newest in the log.
  ASSERT_FALSE(console_.empty());
  EXPECT_EQ(console_.back().rfind("PortalRoadsideService.request: ", 0), 0u);

  // Counted before the empty draft, so an unchanged count proves that validation stopped it ahead
  // of the network.
  const auto sentBefore = bodies_.size();
  const auto unplaced = wait(PortalRoadsideService::instance().request("tok", {}));
  EXPECT_EQ(unplaced.error, "Share your location or describe where you are.");
  EXPECT_EQ(bodies_.size(), sentBefore);
}

// Checks both the encoding of the bytes and the text the customer gets for each kind of failure.
TEST_F(PortalRoadsideAnswersTest, APhotoTravelsAsBase64AndFailsAsTheCustomersText) {
  struct Case {
    const char* name;
    int status;
    std::string answer;
    // Empty means the photo was accepted.
    std::optional<std::string> error;
  } cases[] = {
      {"ok", 200, R"({"ok": true})", std::nullopt},
      {"refused", 200, R"({"ok": false, "error": "That photo is larger than 5 MB."})",
       "That photo is larger than 5 MB."},
      {"refused silently", 200, R"({"ok": false})", "Could not upload that photo."},
      {"server error", 500, "{}", "Photo upload failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    answer_ = c.answer;
    // The five bytes include a zero in the middle, which would cut the data short if it were
    // handled as a C string.
    EXPECT_EQ(wait(PortalRoadsideService::instance().uploadPhoto(
                  "tok", {0xff, 0xd8, 0xff, 0x00, 0x3e}, 42, "image/jpeg")),
              c.error);
  }
  // The first three bytes give "/9j/" and the last two give "AD4=", with one padding sign for the
  // missing third byte.
  EXPECT_EQ(bodies_.back(), (Json{{"access_token", "tok"},
                                  {"action", "upload_roadside_photo"},
                                  {"call_id", 42},
                                  {"content_type", "image/jpeg"},
                                  {"image_base64", "/9j/AD4="}}));
  // Guards the back() call below, which is undefined on an empty vector.
  ASSERT_FALSE(console_.empty());
  EXPECT_EQ(console_.back().rfind("PortalRoadsideService.uploadPhoto: ", 0), 0u);
}

}  // namespace
}  // namespace app
