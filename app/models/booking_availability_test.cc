/*
 * Checks how booking settings, services, opening hours, time off, slots and booking results are
 * read from JSON, and what settings and services look like when written back. Most cases parse a
 * JSON literal, hand it to a static reader such as fromMap or fromJson, and compare the value with
 * one built by hand. The readers differ in strictness: some bad input falls back to a default,
 * some is skipped, and some throws, so the cases fix which happens where. Tests whose result
 * depends on local time hold a DeviceZone, which changes the TZ setting of the entire process, and
 * it has to exist before dates are read or built.
 */
#include "app/models/booking_availability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace app {
namespace {

using base::DateTime;
using base::Json;

// Runs a test in one device zone and puts UTC back afterwards.
class DeviceZone {
 public:
  // The final 1 lets setenv replace a TZ that is already set, and tzset makes the C library take
  // up the new value. Both act on the whole process, so tests using different zones cannot run
  // side by side on threads.
  explicit DeviceZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early. It sets UTC
  // whatever TZ held before, so code running after a zone test sees UTC, not the zone the process
  // started with.
  ~DeviceZone() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Each column is present but null, which must read the same as a default-built object. The literal
// checks after the first comparison are needed because that comparison alone would still pass if a
// default were changed in the struct.
TEST(BookingSettingsTest, NullColumnsReadAsTheDefaults) {
  const BookingSettings read = BookingSettings::fromMap(Json::parse(R"({
    "slug": null, "portal_booking_enabled": null, "booking_services": null,
    "booking_timezone": null, "booking_slot_minutes": null,
    "booking_default_duration_minutes": null, "booking_buffer_minutes": null,
    "booking_lead_hours": null, "booking_horizon_days": null, "booking_capacity_mode": null,
    "booking_concurrent_jobs": null, "booking_max_per_day": null, "booking_auto_confirm": null})"));
  EXPECT_EQ(read, BookingSettings{});
  EXPECT_EQ(read.timezone, "UTC");
  EXPECT_EQ(read.slotMinutes, 30);
  EXPECT_EQ(read.defaultDurationMinutes, 60);
  EXPECT_EQ(read.leadHours, 12);
  EXPECT_EQ(read.horizonDays, 30);
  EXPECT_EQ(read.capacityMode, "shop");
  EXPECT_EQ(read.concurrentJobs, 1);
  EXPECT_FALSE(read.perTechnician());
}

TEST(BookingSettingsTest, ColumnsAreReadAsStoredOrNormalized) {
  struct Case {
    const char* row;
    BookingSettings expected;
  };
  const Case cases[] = {
      {R"({"booking_timezone": "  "})", {}},
      {R"({"booking_timezone": " America/Chicago "})", {.timezone = "America/Chicago"}},
      {R"({"booking_buffer_minutes": 45.9})", {.bufferMinutes = 45}},
      {R"({"booking_lead_hours": -2.7})", {.leadHours = -2}},
      {R"({"booking_capacity_mode": " technician"})", {.capacityMode = " technician"}},
      {R"({"booking_capacity_mode": "technician", "booking_max_per_day": 4,
           "booking_auto_confirm": true, "portal_booking_enabled": true, "slug": "acme"})",
       {.capacityMode = "technician",
        .maxPerDay = 4,
        .autoConfirm = true,
        .enabled = true,
        .slug = "acme"}},
      {R"({"booking_services": {"name": "not a list"}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(BookingSettings::fromMap(Json::parse(c.row)), c.expected);
  }
  // The match is exact, so a capital letter is enough to make the mode count as not per
  // technician.
  EXPECT_TRUE(BookingSettings{.capacityMode = "technician"}.perTechnician());
  EXPECT_FALSE(BookingSettings{.capacityMode = "Technician"}.perTechnician());
}

// Null falls back to a default, but a value of the wrong type must throw: the text "30" is not
// taken as a number, 1 is not taken as true, and 5 is not taken as text.
TEST(BookingSettingsTest, AColumnOfTheWrongTypeFails) {
  for (const char* row : {R"({"booking_slot_minutes": "30"})", R"({"booking_auto_confirm": 1})",
                          R"({"booking_timezone": 5})"}) {
    SCOPED_TRACE(row);
    EXPECT_THROW(BookingSettings::fromMap(Json::parse(row)), base::JsonTypeError);
  }
}

TEST(BookingSettingsTest, BareServiceNamesAreWrittenBackAsObjects) {
  const BookingSettings read = BookingSettings::fromMap(Json::parse(
      R"({"slug": "acme", "booking_services": ["Oil change", {"name": "Tune-up", "duration_minutes": 90}]})"));
  // An ASSERT rather than an EXPECT, since the lines below index both elements and must not run on
  // a shorter list.
  ASSERT_EQ(read.services.size(), 2u);
  EXPECT_EQ(read.services[0], (BookingServiceOption{.name = "Oil change"}));
  EXPECT_EQ(read.services[1], (BookingServiceOption{.name = "Tune-up", .durationMinutes = 90}));

  const Json update = read.toUpdate();
  // Twelve is the thirteen columns named in the null-column test less slug, which is read but not
  // written back. A new setting that is saved has to raise this count.
  EXPECT_EQ(update.size(), 12u);
  EXPECT_FALSE(update.contains("slug"));
  // The bare "Oil change" comes back as an object with just a name, so saving settings converts
  // the older short form. Its absent duration leaves no key behind, not a null.
  EXPECT_EQ(update["booking_services"], Json::parse(
      R"([{"name": "Oil change"}, {"name": "Tune-up", "duration_minutes": 90}])"));
  EXPECT_EQ(update["booking_timezone"], "UTC");
  EXPECT_EQ(update["portal_booking_enabled"], false);
}

TEST(BookingSettingsTest, CopyWithReplacesOnlyWhatIsGivenAndKeepsSlugAndServices) {
  const BookingSettings base{.slug = "acme", .services = {{.name = "Visit"}}};
  const BookingSettings changed =
      base.copyWith({.bufferMinutes = 15, .capacityMode = "technician", .timezone = "Europe/Oslo"});
  // Starting from a copy of base means that a change to a field not listed here, slug and services
  // included, fails the comparison.
  BookingSettings expected = base;
  expected.bufferMinutes = 15;
  expected.capacityMode = "technician";
  expected.timezone = "Europe/Oslo";
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(base.copyWith({}), base);
}

// Reading a service is lenient: a bare string or number becomes the name, null gives an empty
// name, and a numeric name turns into text. A duration of 90.6 is cut to 90, not rounded to 91.
TEST(BookingServiceOptionTest, ReadsEveryStoredForm) {
  struct Case {
    const char* json;
    BookingServiceOption expected;
  };
  const Case cases[] = {
      {R"("Oil change")", {.name = "Oil change"}},
      {R"({"name": "Tune-up", "duration_minutes": 90.6, "description": "Full"})",
       {.name = "Tune-up", .durationMinutes = 90, .description = "Full"}},
      {R"({"duration_minutes": 30})", {.name = "", .durationMinutes = 30}},
      {R"({"name": 7})", {.name = "7"}},
      {R"(42)", {.name = "42"}},
      {R"(null)", {.name = ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(BookingServiceOption::fromJson(Json::parse(c.json)), c.expected);
  }
  // An empty description is dropped on writing, the same as an absent one. A duration of 0 is
  // kept, as the next check shows, so the test for writing it must be whether it is present, not
  // whether it is above zero.
  EXPECT_EQ(BookingServiceOption({.name = "A", .description = ""}).toJson(),
            Json::parse(R"({"name": "A"})"));
  EXPECT_EQ(BookingServiceOption({.name = "A", .durationMinutes = 0, .description = "d"}).toJson(),
            Json::parse(R"({"name": "A", "duration_minutes": 0, "description": "d"})"));
}

// Below 60 the label counts minutes, and from 60 on it counts hours with at most one decimal: 100
// / 60 = 1.67 shows as 1.7, and 120 shows as 2 with no ".0". No duration gives an empty label,
// while 0 gives "0 min".
TEST(BookingServiceOptionTest, DurationLabels) {
  struct Case {
    std::optional<std::int64_t> minutes;
    const char* label;
  };
  const Case cases[] = {{std::nullopt, ""}, {0, "0 min"},   {59, "59 min"}, {60, "1 hr"},
                        {90, "1.5 hr"},     {100, "1.7 hr"}, {120, "2 hr"}};
  for (const auto& c : cases) {
    EXPECT_EQ(BookingServiceOption({.name = "x", .durationMinutes = c.minutes}).durationLabel(),
              c.label);
  }
}

// The label uses a 12-hour clock and leaves out zero minutes, so hour 0 is 12am, hour 12 is 12pm,
// and 13:05 is 1:05pm. The stored form is 24-hour with both parts padded to two digits.
TEST(BookingTimeTest, LabelsAndStoredForms) {
  struct Case {
    BookingTime time;
    const char* label;
    const char* sql;
  };
  const Case cases[] = {{{0, 0}, "12am", "00:00"},    {{12, 0}, "12pm", "12:00"},
                        {{13, 5}, "1:05pm", "13:05"}, {{8, 30}, "8:30am", "08:30"},
                        {{0, 5}, "12:05am", "00:05"}, {{23, 59}, "11:59pm", "23:59"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.time.label(), c.label);
    EXPECT_EQ(c.time.sql(), c.sql);
  }
}

// Seconds are accepted and dropped. Input that is no time, such as a number, text without a colon,
// or "08:" with nothing after it, gives no value instead of throwing, which lets a caller apply
// its own default.
TEST(BookingTimeTest, StoredTimesAreReadWithoutSeconds) {
  struct Case {
    Json stored;
    std::optional<BookingTime> read;
  };
  const Case cases[] = {
      {"08:00", BookingTime{8, 0}},  {"08:00:00", BookingTime{8, 0}},
      {"07:30:00", BookingTime{7, 30}}, {8, std::nullopt},
      {"8", std::nullopt},           {"ab:cd", std::nullopt},
      {"08:", std::nullopt},         {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    EXPECT_EQ(_parseTime(c.stored), c.read);
  }
}

TEST(BookingAvailabilityRuleTest, RowsTakeTheirDefaults) {
  // The number 8 is not a stored time, so the start falls back to 9:00 just as the missing end
  // falls back to 17:00.
  const auto rule = BookingAvailabilityRule::fromMap(Json::parse(R"({"starts_at": 8})"));
  EXPECT_EQ(rule.id, 0);
  EXPECT_EQ(rule.weekday, 1);
  EXPECT_EQ(rule.start, (BookingTime{9, 0}));
  EXPECT_EQ(rule.end, (BookingTime{17, 0}));
  EXPECT_FALSE(rule.technicianId);
  EXPECT_TRUE(rule.active);

  const auto tech = BookingAvailabilityRule::fromMap(Json::parse(
      R"({"id": 4.0, "weekday": 2, "starts_at": "07:30:00", "ends_at": "12:00:00",
          "technician_id": 9, "active": false})"));
  EXPECT_EQ(tech.id, 4);
  EXPECT_EQ(tech.start, (BookingTime{7, 30}));
  EXPECT_EQ(tech.technicianId, 9);
  EXPECT_FALSE(tech.active);
  EXPECT_EQ(tech.describe(), "Tuesday 7:30am \u2013 12pm");

  // Times fall back, but a weekday of the wrong type throws, so a rule cannot slip silently onto
  // the default Monday.
  EXPECT_THROW(BookingAvailabilityRule::fromMap(Json::parse(R"({"weekday": "mon"})")),
               base::JsonTypeError);
}

// Weekdays count from 0 for Sunday to 6 for Saturday. Values outside that range move to the
// nearest end: 9 reads as Saturday and -1 as Sunday.
TEST(BookingAvailabilityRuleTest, WeekdayNamesAreClamped) {
  struct Case {
    int weekday;
    const char* name;
  };
  const Case cases[] = {{0, "Sunday"}, {1, "Monday"},   {6, "Saturday"},
                        {9, "Saturday"}, {-1, "Sunday"}};
  for (const auto& c : cases)
    EXPECT_EQ(BookingAvailabilityRule{.weekday = c.weekday}.weekdayName(), c.name);
  EXPECT_EQ((BookingAvailabilityRule{.weekday = 1, .start = {8, 0}, .end = {17, 0}}.describe()),
            "Monday 8am \u2013 5pm");
}

TEST(BookingTimeOffTest, InstantsAreLocalAndRequired) {
  // Chicago is six hours behind UTC in December, so 06:00 UTC is local midnight, and both ends
  // land exactly on the start of a day. The zone must be in place before fromMap and before the
  // expected local dates are built.
  DeviceZone zone("America/Chicago");
  const auto off = BookingTimeOff::fromMap(Json::parse(
      R"({"id": 3, "starts_at": "2026-12-24T06:00:00+00:00", "ends_at": "2026-12-27T06:00:00Z"})"));
  EXPECT_EQ(off.id, 3);
  EXPECT_FALSE(off.startsAt.isUtc());
  EXPECT_EQ(off.startsAt, DateTime::local(2026, 12, 24));
  EXPECT_EQ(off.endsAt, DateTime::local(2026, 12, 27));
  EXPECT_FALSE(off.reason);
  // Time off has no default ends: a missing ends_at throws, and so does text that is not a date.
  EXPECT_THROW(BookingTimeOff::fromMap(Json::parse(R"({"starts_at": "2026-12-24"})")),
               std::exception);
  EXPECT_THROW(BookingTimeOff::fromMap(Json::parse(R"({"starts_at": "x", "ends_at": "y"})")),
               std::exception);
}

TEST(BookingSlotTest, SlotsFileUnderTheirLocalDay) {
  // The bare 7 is there to be skipped, which leaves two slots of the three entries. The later slot
  // comes first on purpose, so that sorting by time would show up, and the second slot has no
  // seats so that its default of 1 is tested.
  const Json answer = Json::parse(R"({"ok": true, "slots": [
      {"start": "2026-03-06T14:30:00Z", "end": "2026-03-06T15:30:00Z", "seats": 2.0},
      7,
      {"start": "2026-03-06T14:00:00Z", "end": "2026-03-06T15:00:00Z"}],
    "services": ["Visit", {"name": "Tune-up", "duration_minutes": 90}],
    "duration_minutes": 60.0})");
  struct Case {
    const char* zone;
    int day;
  };
  // 14:00 UTC is still 6 March up to 9 hours ahead of UTC, and 7 March from 10 hours ahead.
  const Case cases[] = {{"America/New_York", 6}, {"Asia/Tokyo", 6}, {"Australia/Brisbane", 7},
                        {"UTC", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // Set inside the loop and ahead of the read, because the grouping and the expected local
    // midnight both depend on the zone. It is undone at the end of each pass.
    DeviceZone zone(c.zone);
    const auto availability = BookingAvailability::fromMap(answer);
    ASSERT_EQ(availability.slots.size(), 2u);
    EXPECT_EQ(availability.slots[0].seats, 2);
    EXPECT_EQ(availability.slots[1].seats, 1);
    EXPECT_EQ(availability.services.size(), 2u);
    EXPECT_EQ(availability.durationMinutes, 60);
    const auto days = availability.byDay();
    ASSERT_EQ(days.size(), 1u);
    // The key is local midnight of the slot's day. In Brisbane, ten hours ahead, 14:00 and 14:30
    // UTC become 00:00 and 00:30 on 7 March, so both slots move together and there is still one
    // group.
    EXPECT_EQ(days[0].first, DateTime::local(2026, 3, c.day));
    // Order inside a day is the order given, not the order in time.
    ASSERT_EQ(days[0].second.size(), 2u);
    EXPECT_EQ(days[0].second[0].start, DateTime::utc(2026, 3, 6, 14, 30));
    EXPECT_EQ(days[0].second[1].start, DateTime::utc(2026, 3, 6, 14));
  }
}

// Groups are not sorted by date: 7 March comes first because its slot does, and the third slot
// joins that existing group even though 5 March came in between. A caller that wants calendar
// order has to sort.
TEST(BookingSlotTest, DaysAppearInTheOrderFirstMet) {
  DeviceZone zone("UTC");
  const auto availability = BookingAvailability::fromMap(Json::parse(R"({"slots": [
      {"start": "2026-03-07T09:00:00Z", "end": "2026-03-07T10:00:00Z"},
      {"start": "2026-03-05T09:00:00Z", "end": "2026-03-05T10:00:00Z"},
      {"start": "2026-03-07T08:00:00Z", "end": "2026-03-07T09:00:00Z"}]})"));
  const auto days = availability.byDay();
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].first, DateTime::local(2026, 3, 7));
  EXPECT_EQ(days[0].second.size(), 2u);
  EXPECT_EQ(days[1].first, DateTime::local(2026, 3, 5));
}

// An entry that is an object but lacks an end, has an unreadable start or has seats as text makes
// the entire answer fail, unlike a bare number in the list, which is skipped.
TEST(BookingSlotTest, MalformedSlotsFail) {
  for (const char* answer :
       {R"({"slots": [{"start": "2026-03-07T09:00:00Z"}]})",
        R"({"slots": [{"start": "soon", "end": "2026-03-07T10:00:00Z"}]})",
        R"({"slots": [{"start": "2026-03-07T09:00:00Z", "end": "2026-03-07T10:00:00Z",
                       "seats": "2"}]})"}) {
    SCOPED_TRACE(answer);
    EXPECT_ANY_THROW(BookingAvailability::fromMap(Json::parse(answer)));
  }
  // This reader takes the slot_start and slot_end keys. The times carry no offset, so they are
  // read as local time.
  const auto row = BookingSlot::fromSlotRow(Json::parse(
      R"({"slot_start": "2026-03-07T09:00:00", "slot_end": "2026-03-07T10:00:00"})"));
  EXPECT_EQ(row.seats, 1);
  EXPECT_EQ(row.start, DateTime::local(2026, 3, 7, 9));
}

// A flag given as the text "true" counts as false without an error, so an odd answer is never
// taken for a successful booking. This differs from the settings, where a wrong type throws.
TEST(BookingResultTest, OnlyRealBooleansCountAndNumbersAreTruncated) {
  struct Case {
    const char* answer;
    bool ok, confirmed;
    std::optional<std::int64_t> requestId, jobId;
    bool hasStart;
  };
  const Case cases[] = {
      {R"({"ok": true, "confirmed": true, "request_id": 17.0, "job_id": 5,
           "cancel_token": "abc", "slot_start": "2026-03-06T14:00:00Z"})",
       true, true, 17, 5, true},
      {R"({"ok": "true", "confirmed": "true"})", false, false, std::nullopt, std::nullopt, false},
      {R"({"ok": true, "slot_start": null})", true, false, std::nullopt, std::nullopt, false},
      {R"({"ok": false, "error": "That time was just taken."})", false, false, std::nullopt,
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto r = BookingResult::fromMap(Json::parse(c.answer));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.confirmed, c.confirmed);
    EXPECT_EQ(r.requestId, c.requestId);
    EXPECT_EQ(r.jobId, c.jobId);
    EXPECT_EQ(r.slotStart.has_value(), c.hasStart);
  }
  // Cases 0 and 3 are picked by position, so a row added ahead of them changes what is checked
  // here.
  const auto first = BookingResult::fromMap(Json::parse(cases[0].answer));
  EXPECT_EQ(first.cancelToken, "abc");
  EXPECT_EQ(first.slotStart, DateTime::utc(2026, 3, 6, 14));
  EXPECT_EQ(BookingResult::fromMap(Json::parse(cases[3].answer)).error,
            "That time was just taken.");

  const auto failed = BookingResult::failure(BookingResult::kUnreachable);
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.confirmed);
  EXPECT_EQ(failed.error, "Could not reach the booking service.");
  EXPECT_FALSE(failed.requestId || failed.jobId || failed.cancelToken || failed.slotStart);
}

// Just the first element of an array is looked at: in [1, {...}] the object in second place is not
// searched for, and the result is empty, as it is for an empty array, a string or null.
TEST(BookingAnswersTest, ObjectsArriveAloneOrFirstInAnArray) {
  EXPECT_EQ(_asMap(Json::parse(R"({"ok": true})")), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(_asMap(Json::parse(R"([{"ok": true}, {"ok": false}])")), Json::parse(R"({"ok": true})"));
  EXPECT_FALSE(_asMap(Json::array()));
  EXPECT_FALSE(_asMap(Json::parse(R"([1, {"ok": true}])")));
  EXPECT_FALSE(_asMap(Json("ok")));
  EXPECT_FALSE(_asMap(Json()));
}

TEST(BookingAnswersTest, InstantsGoOutAsUtcWithMilliseconds) {
  DeviceZone zone("America/Chicago");
  // Chicago is six hours behind UTC on 6 March, before summer time starts, so 08:00 goes out as
  // 14:00. The last argument is 999 microseconds, which must be cut to .000 and not rounded up to
  // .001.
  EXPECT_EQ(bookingUtcIso(DateTime::local(2026, 3, 6, 8, 0, 0, 0, 999)),
            "2026-03-06T14:00:00.000Z");
  EXPECT_EQ(bookingUtcIso(DateTime::utc(2026, 3, 6, 14, 0, 0, 250)), "2026-03-06T14:00:00.250Z");
}

}  // namespace
}  // namespace app
