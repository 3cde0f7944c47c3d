// A roadside call read from its row and the texts a dispatcher reads off it; coordinates typed as
// text.
#include "app/services/roadside/roadside_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using base::Json;
using Texts = std::vector<std::string>;

// Builds the call through fromRow, so the tests below cover the column reading together with the
// texts made from it.
RoadsideCall call(Json row) { return RoadsideCall::fromRow(row); }

// The accepted cases cover the three separators, degree signs, the inclusive limits and a pair
// inside a sentence. The refused ones split into pairs that are out of range, such as 91 or 181,
// and texts in which no pair is found.
TEST(RoadsideCoordinates, FirstPairInRangeOrNothing) {
  struct Case {
    const char* text;
    std::optional<std::pair<double, double>> expected;
  } cases[] = {
      {"33.44812, -112.07403", std::pair{33.44812, -112.07403}},
      {"33.44812 -112.07403", std::pair{33.44812, -112.07403}},
      {"33.44812/-112.07403", std::pair{33.44812, -112.07403}},
      {"33.44812\u00b0 -112.07403\u00b0", std::pair{33.44812, -112.07403}},
      {"90, 180", std::pair{90.0, 180.0}},
      {"-90, -180", std::pair{-90.0, -180.0}},
      {"I am at 33.1, -111.9 by the exit", std::pair{33.1, -111.9}},
      {"91, 10", std::nullopt},
      {"45, 181", std::nullopt},
      {"999, 999", std::nullopt},
      {"mile 120 / 33.1, -111.9", std::nullopt},
      {"33.1N 111.9W", std::nullopt},
      {"by the big tree", std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the input names the failing case, since all the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(parseRoadsideCoordinates(c.text), c.expected) << c.text;
}

TEST(RoadsideCallRow, UnknownWireValuesAndLooseColumns) {
  // Wire words are matched exactly: the upper-case status falls back to newCall, and a service
  // type that is not known falls back to other.
  const auto shouting = call({{"status", "EN_ROUTE"}, {"service_type", "flat_tire"}});
  EXPECT_EQ(shouting.status, RoadsideStatus::newCall);
  EXPECT_EQ(shouting.serviceType, RoadsideServiceType::other);
  // rfind with position 0 can only match at the start, so a result of 0 means the title begins
  // with this text whatever the vehicle part says.
  EXPECT_EQ(shouting.title().rfind("Other \u00b7 ", 0), 0u);

  // A row without columns is valid input and yields the defaults, so a caller can't tell a missing
  // id from an id of 0.
  const auto empty = call(Json::object());
  EXPECT_EQ(empty.id, 0);
  EXPECT_EQ(empty.status, RoadsideStatus::newCall);
  EXPECT_FALSE(empty.onHighway);
  EXPECT_FALSE(empty.locationSource);
  EXPECT_TRUE(empty.customerPhotoUrls.empty());

  // Mixes numbers sent as text, plain numbers and values that cannot be read, to show that one bad
  // number or date leaves only its own field unset.
  const auto read = call({{"id", "42"},
                          {"job_id", "x"},
                          {"client_id", 7},
                          {"latitude", "33.5"},
                          {"longitude", -111.25},
                          {"location_source", "CUSTOMER_GPS"},
                          {"tire_position", "rear_driver"},
                          {"vehicle_year", "99999999999"},
                          {"completed_at", "not a time"},
                          {"created_at", "2026-12-19T20:00:00Z"},
                          {"status", "on_site"},
                          {"service_type", "winch_recovery"}});
  EXPECT_EQ(read.id, 42);
  EXPECT_FALSE(read.jobId);
  EXPECT_EQ(read.clientId, 7);
  EXPECT_EQ(read.latitude, 33.5);
  EXPECT_EQ(read.longitude, -111.25);
  // Unlike status and service type, an unknown source has no fallback value and stays unset.
  EXPECT_FALSE(read.locationSource);
  EXPECT_EQ(read.tirePosition, TirePosition::rearDriver);
  // The year is above the 32-bit range, which pins the 64-bit field and shows that fromRow does
  // not judge whether a year is plausible.
  EXPECT_EQ(read.vehicleYear, 99999999999);
  EXPECT_FALSE(read.completedAt);
  ASSERT_TRUE(read.createdAt);
  // The parsed time is written back with milliseconds, so the text differs from the input although
  // the moment is the same.
  EXPECT_EQ(read.createdAt->toIso8601String(), "2026-12-19T20:00:00.000Z");
  EXPECT_EQ(read.status, RoadsideStatus::onSite);
  EXPECT_EQ(read.serviceType, RoadsideServiceType::winchRecovery);
}

// A bare string, an object and a null all count as no photos, even when the string is an address.
// Within a list, the order of the remaining texts is kept.
TEST(RoadsideCallRow, PhotoListKeepsOnlyNonEmptyTextsOfAList) {
  struct Case {
    Json value;
    Texts expected;
  } cases[] = {
      {"https://x/a.jpg", {}},
      {Json::object({{"a", "b"}}), {}},
      {nullptr, {}},
      {Json::array({"https://x/a.jpg", "", "https://x/b.jpg"}), {"https://x/a.jpg", "https://x/b.jpg"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call({{"customer_photo_urls", c.value}}).customerPhotoUrls, c.expected)
        << c.value.dump();
}

// The strict half of fromRow: a number is not turned into a name, and neither "yes" nor 1 is taken
// as true. The exception leaves fromRow, so no half-filled call comes back.
TEST(RoadsideCallRow, ATextOrYesNoColumnOfAnotherTypeIsMalformed) {
  for (const auto& row : {Json{{"contact_name", 5}}, Json{{"on_highway", "yes"}},
                          Json{{"spare_available", 1}}})
    EXPECT_THROW(call(row), base::JsonTypeError) << row.dump();
}

// Covers each branch of the label: colour with parts, parts alone, colour alone and neither. The
// make of two spaces must vanish without leaving a gap before Civic.
TEST(RoadsideCallTexts, VehicleLabel) {
  struct Case {
    Json row;
    const char* expected;
  } cases[] = {
      {{{"vehicle_year", 2015}, {"vehicle_make", "Ford"}, {"vehicle_model", "F-150"},
        {"vehicle_color", " Red "}},
       "Red 2015 Ford F-150"},
      {{{"vehicle_year", 2015}}, "2015"},
      {{{"vehicle_color", "Red"}}, "Red"},
      {{{"vehicle_make", "  "}, {"vehicle_model", "Civic"}}, "Civic"},
      {Json::object(), "Vehicle not described"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.row).vehicleLabel(), c.expected) << c.row.dump();
  EXPECT_EQ(call({{"service_type", "tire_change"}, {"vehicle_color", "Red"}}).title(),
            "Tire change \u00b7 Red");
}

TEST(RoadsideCallTexts, LocationAccuracyAndMapLink) {
  // The same position has two forms: fixed five decimals for reading, and the shortest digits in
  // the link, so 45.50000 there becomes 45.5.
  const auto placed = call({{"latitude", 45.5}, {"longitude", -122.25}, {"location_note", " I-5 "}});
  EXPECT_EQ(placed.coordinateLabel(), "45.50000, -122.25000");
  EXPECT_EQ(placed.locationLabel(), "I-5 \u00b7 45.50000, -122.25000");
  EXPECT_EQ(placed.mapsUrl(), "https://www.google.com/maps/search/?api=1&query=45.5,-122.25");
  // Nine decimals must survive in the link, and the host argument replaces the default one.
  EXPECT_EQ(call({{"latitude", 33.448123456}, {"longitude", -112.0740399}}).mapsUrl("http://m"),
            "http://m/maps/search/?api=1&query=33.448123456,-112.0740399");

  // Half a position counts as none: the latitude is ignored and only the note is shown.
  const auto noted = call({{"latitude", 45.5}, {"location_note", "Exit 12"}});
  EXPECT_EQ(noted.coordinateLabel(), "");
  EXPECT_EQ(noted.mapsUrl(), "");
  EXPECT_EQ(noted.locationLabel(), "Exit 12");
  EXPECT_EQ(call(Json::object()).locationLabel(), "No location yet");

  // The vague flag uses the raw accuracy and the label the rounded one, so 150.0 and 150.4 share a
  // label but differ in the flag. A null accuracy gives no label and is not vague.
  struct Case {
    Json accuracy;
    bool vague;
    std::optional<std::string> label;
  } cases[] = {
      {150.0, false, "accurate to about 150 m"},
      {150.4, true, "accurate to about 150 m"},
      {12.5, false, "accurate to about 13 m"},
      {nullptr, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto fix = call({{"latitude", 1.0}, {"longitude", 2.0}, {"location_accuracy_m", c.accuracy}});
    EXPECT_EQ(fix.locationIsVague(), c.vague) << c.accuracy.dump();
    EXPECT_EQ(fix.accuracyLabel(), c.label) << c.accuracy.dump();
  }
  EXPECT_TRUE(call({{"latitude", 1.0}}).locationIsVague());
}

// Expected lists are compared in order, so the highway comes before the unsafe spot and the hazard
// notes come last. A count matters only when occupants_staying is true: with false, the 3 is
// ignored.
TEST(RoadsideCallTexts, SafetyAlerts) {
  struct Case {
    Json row;
    Texts expected;
  } cases[] = {
      {Json::object(), {}},
      {{{"on_highway", true}, {"is_safe_location", false}, {"hazard_notes", " Ice "}},
       {"On a highway \u2014 approach with caution", "Customer says the spot is unsafe", "Ice"}},
      {{{"occupants_staying", true}, {"occupant_count", 1}},
       {"1 person is waiting with the vehicle"}},
      {{{"occupants_staying", true}, {"occupant_count", 3}},
       {"3 people are waiting with the vehicle"}},
      {{{"occupants_staying", true}, {"occupant_count", 0}}, {"People are waiting with the vehicle"}},
      {{{"occupants_staying", true}}, {"People are waiting with the vehicle"}},
      {{{"occupants_staying", false}, {"occupant_count", 3}, {"hazard_notes", "  "}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.row).safetyAlerts(), c.expected) << c.row.dump();
}

TEST(RoadsideCallTexts, ReadinessGapsAndEquipmentReminders) {
  // This row has no gaps of its own for a type that is not wheel related, so whatever a case
  // reports comes from the columns it adds.
  const Json ready = {{"latitude", 1.0}, {"longitude", 2.0}, {"contact_phone", "555"},
                      {"is_safe_location", true}};
  // update overwrites keys that are already there, which is how a case can blank the phone number.
  auto with = [&](Json extra) {
    Json row = ready;
    row.update(extra);
    return call(row);
  };
  // The jump start with no spare yields nothing, because both wheel questions and wheel reminders
  // depend on the service type. The tire change with two recorded no answers has no gaps but two
  // reminders, and an unknown wheel position adds no line.
  struct Case {
    Json row;
    Texts gaps;
    Texts reminders;
  } cases[] = {
      {Json::object(),
       {"No GPS fix \u2014 send the customer a location link", "No callback number",
        "Ask whether they are somewhere safe", "Ask if they have a usable spare",
        "Ask if they have the wheel lock key"},
       {}},
      {{{"service_type", "jump_start"}, {"spare_available", false}}, {}, {}},
      {{{"service_type", "tire_change"}},
       {"Ask if they have a usable spare", "Ask if they have the wheel lock key"},
       {}},
      {{{"service_type", "tire_change"}, {"spare_available", false},
        {"wheel_lock_key_available", false}, {"tire_position", "front_passenger"}},
       {},
       {"No usable spare \u2014 bring a loaner wheel or plan a tow",
        "No wheel lock key \u2014 bring the lock removal set", "Wheel: Front passenger side"}},
      {{{"service_type", "tire_change"}, {"spare_available", true},
        {"wheel_lock_key_available", true}, {"tire_position", "unknown"}},
       {},
       {}},
      {{{"service_type", "tow"}, {"location_accuracy_m", 150.4}, {"contact_phone", "  "}},
       {"GPS fix is rough \u2014 confirm the spot before dispatching", "No callback number"},
       {}},
  };
  for (const auto& c : cases) {
    // The empty case must bypass with(), which would fill in the ready columns and hide the gaps
    // it expects.
    const auto subject = c.row.empty() ? call(Json::object()) : with(c.row);
    EXPECT_EQ(subject.readinessGaps(), c.gaps) << c.row.dump();
    EXPECT_EQ(subject.equipmentReminders(), c.reminders) << c.row.dump();
  }
}

TEST(RoadsideEnums, WireValuesAndLabels) {
  EXPECT_EQ(roadsideLocationSourceFromWire("geocoded"), RoadsideLocationSource::geocoded);
  EXPECT_EQ(roadsideLocationSourceLabel(RoadsideLocationSource::customerTyped),
            "Customer described it");
  // Matching is case-sensitive here as well, and empty text is no tire position rather than
  // TirePosition::unknown.
  EXPECT_FALSE(roadsideLocationSourceFromWire("Staff"));
  EXPECT_EQ(tirePositionWire(TirePosition::frontDriver), "front_driver");
  EXPECT_EQ(tirePositionLabel(TirePosition::unknown), "Not sure");
  EXPECT_FALSE(tirePositionFromWire(""));
}

}  // namespace
}  // namespace app
