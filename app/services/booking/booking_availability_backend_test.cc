// Booking settings, hours and closures, and the booking procedures, against the local backend.
// Times are placed relative to now in an organization open around the clock in UTC, so each test
// shows one rule by what disappears from, or stays in, the offered times.
#include "app/services/booking/booking_availability_service.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/time_off/pto_service.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using supabase::testing::wait;

// The one shared instance. It acts for the organization held by `AuthService`, so signing in
// another user or clearing that context changes what the same call does.
BookingAvailabilityService& service() {
  return BookingAvailabilityService::instance();
}

// Midnight UTC of today + days.
DateTime dayAhead(int days) {
  const DateTime now = DateTime::nowUtc();
  // The day number may run past the end of the month; `DateTime::utc` is relied on to carry it
  // over, so January 30 plus 3 is asked for as January 33 and means February 2.
  return DateTime::utc(now.year(), now.month(), now.day() + days);
}

// Converts to UTC first, so a start handed back in local time still compares with the UTC texts in
// the tests. "HH:MM" with its terminator needs six of the eight bytes, and `snprintf` cuts
// anything longer.
std::string hhmm(const DateTime& t) {
  const DateTime u = t.toUtc();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", u.hour(), u.minute());
  return text;
}

// Gives each test an organization with an owner signed in, a public booking page and a second,
// anonymous client. Most helpers write rows straight into the database, so a test sets up its
// situation without going through the service it checks. No opening hours exist at first: a test
// that expects offered times has to add some, usually with `openAllWeek`.
class BookingBackendTest : public testing::OwnerBackendTest {
 protected:
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base class returns only from the base `SetUp`. Without this
    // test the code below would go on with an organization and environment that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    slug_ = takeBookings(org_);
    // Carries the public key and no session, so its calls reach the backend as a visitor's,
    // whoever is signed in elsewhere.
    anon_ = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  }
  void TearDown() override {
    // Still null when `SetUp` returned early, and `TearDown` runs in that case too.
    if (anon_) anon_->dispose();
    OwnerBackendTest::TearDown();
  }

  // Gives the organization a public booking page under a slug of its own; gives the slug.
  std::string takeBookings(const std::string& org) {
    // The random part keeps slugs of different tests and runs apart in the same database.
    const std::string slug = "shop-" + value("select substr(md5(random()::text), 1, 10)");
    // The common starting point: hourly starts, one-hour visits, no lead time and 30 days ahead.
    // Tests change single values with `set`; columns not named here keep their database defaults.
    sql("update public.organizations set slug = $2, booking_timezone = 'UTC', "
        "portal_booking_enabled = true, booking_slot_minutes = 60, "
        "booking_default_duration_minutes = 60, booking_lead_hours = 0, booking_horizon_days = 30 "
        "where id = $1",
        {org, slug});
    return slug;
  }
  // The statement has to give one whole number as its first value; `std::stoi` throws on an empty
  // text.
  int count(const std::string& statement, const std::vector<std::string>& params = {}) {
    return std::stoi(value(statement, params));
  }
  // The text becomes part of the statement as it stands, so it holds complete SQL assignments with
  // their own quotes. It is meant for literals written in the tests; the organization's id is
  // passed as a parameter.
  void set(const std::string& assignments) {
    sql("update public.organizations set " + assignments + " where id = $1", {org_});
  }
  // Shop hours 00:00 to 23:59 every day.
  void openAllWeek(const std::string& org = "") {
    // Weekday 0 is Sunday. Because closing is 23:59 and not midnight, a one-hour visit starts at
    // 22:00 at the latest: one from 23:00 would end a minute too late. Several expectations below
    // depend on this.
    sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
        "ends_at) select $1, d, '00:00', '23:59' from generate_series(0, 6) d",
        {org.empty() ? org_ : org});
  }
  // Gives the new id as text, ready to be a parameter of the next statement. The technician has no
  // hours of their own until a rule names them.
  std::string technician(const std::string& name) {
    return value(
        "insert into public.technicians (organization_id, full_name, is_active) "
        "values ($1, $2, true) returning id",
        {org_, name});
  }
  // The busy time runs from `start` for `hours`, so 0.5 blocks thirty minutes. The random job
  // number avoids clashes between jobs of one organization, and the status decides whether the
  // time counts as taken.
  std::string job(const DateTime& start, double hours, const std::string& status = "Scheduled") {
    return value(
        "insert into public.jobs (organization_id, job_id, title, status, scheduled_date, "
        "estimated_hours) values ($1, 'J-' || substr(md5(random()::text), 1, 8), 'Busy', $4, "
        "$2::timestamptz, $3::float8) returning id",
        {org_, bookingUtcIso(start), std::to_string(hours), status});
  }
  // The offered start times (UTC "HH:MM") of one day.
  std::vector<std::string> startsOn(const DateTime& day) {
    std::vector<std::string> out;
    // Both ends of the range are included, so passing the same day twice asks for exactly that
    // day.
    const std::vector<BookingSlot> slots = wait(service().previewSlots(day, day));
    for (const auto& slot : slots) out.push_back(hhmm(slot.start));
    return out;
  }
  std::vector<BookingSlot> slotsOn(const DateTime& day) {
    return wait(service().previewSlots(day, day));
  }
  // Calls a procedure directly and gives its raw answer, for checks on fields that the service
  // turns into an empty optional or does not let a test choose.
  Json anonRpc(const std::string& name, Json params) {
    return wait(anon_->rpc(name, std::move(params)));
  }
  // Books through the service with fixed contact data, so that a test varies just what it is
  // about. A refusal comes back as a result with `ok` false and a reason; it is not thrown.
  BookingResult bookPublic(const DateTime& start, const std::string& name = "Ann Lee",
                           const std::string& serviceName = "Visit",
                           std::optional<std::string> notes = std::nullopt) {
    return wait(service().bookPublicSlot(slug_, start, name, serviceName, "555-0100",
                                         "ann@example.com", "1 Main St", std::move(notes)));
  }
  // Makes a new client for each token, so two calls give the links of two different customers. The
  // name Bo Park and the phone number are what a portal booking is later expected to carry. An
  // expired token ended one minute ago, a live one lasts a day.
  std::string portalToken(bool expired = false, const std::string& org = "") {
    const std::string owner = org.empty() ? org_ : org;
    const std::string client = std::to_string(newClient(owner, "Bo", "Park"));
    sql("update public.clients set phone = '555-0199' where id = $1::bigint", {client});
    return value(
        "insert into public.client_portal_tokens (organization_id, client_id, expires_at) "
        "values ($1, $2::bigint, now() + case when $3 then interval '-1 minute' "
        "else interval '1 day' end) returning access_token",
        {owner, client, expired ? "true" : "false"});
  }
  // Another organization that takes bookings around the clock; gives its id.
  std::string otherShop() {
    // Also sets `otherSlug_`, which callers need for public bookings there, so it has to be called
    // before that member is read.
    const std::string other =
        value("insert into public.organizations (name) values ('Other Shop') returning id");
    otherSlug_ = takeBookings(other);
    openAllWeek(other);
    return other;
  }
  // Takes the client as an argument because the limits on bookings depend on who sends them. The
  // answer is the procedure's raw JSON.
  Json bookPublicAs(supabase::SupabaseClient& sender, const std::string& slug,
                    const DateTime& start) {
    return wait(sender.rpc("book_public_slot", {{"p_slug", slug},
                                                {"p_slot_start", bookingUtcIso(start)},
                                                {"p_customer_name", "Bo"},
                                                {"p_service", "Visit"}}));
  }

  // `otherSlug_` stays empty until `otherShop` is called.
  std::string slug_, otherSlug_;
  std::shared_ptr<supabase::SupabaseClient> anon_;
};

// The shop's, the sender's and the portal link's hourly limits answer with this same text, so a
// test has to rule out the other limits by its setup, not by the message.
constexpr const char* kTooManyBookings =
    "Too many bookings were made in the last hour. Please try again later.";

// Settings are changed by copying the loaded ones, so a save writes back values that were read,
// with the named ones replaced.
TEST_F(BookingBackendTest, SettingsAreReadAndSavedByAnOwner) {
  set("booking_buffer_minutes = 10, booking_services = '[\"Oil change\", {\"name\": \"Tune-up\", "
      "\"duration_minutes\": 90}]'");
  const auto read = wait(service().loadSettings());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->slug, slug_);
  EXPECT_TRUE(read->enabled);
  EXPECT_EQ(read->bufferMinutes, 10);
  // A service may be stored as a plain text or as an object; both forms count.
  EXPECT_EQ(read->services.size(), 2u);

  wait(service().saveSettings(read->copyWith(
      {.bufferMinutes = 15, .capacityMode = "technician", .timezone = " America/Chicago "})));
  const auto saved = wait(service().loadSettings());
  EXPECT_EQ(saved->bufferMinutes, 15);
  EXPECT_EQ(saved->timezone, "America/Chicago");
  EXPECT_TRUE(saved->perTechnician());
  EXPECT_EQ(saved->slug, slug_);
  // Saving brings the services into one form: the plain text "Oil change" becomes an object with a
  // name and, having no length of its own, gets no duration key.
  EXPECT_EQ(value("select booking_services::text from public.organizations where id = $1", {org_}),
            R"([{"name": "Oil change"}, {"name": "Tune-up", "duration_minutes": 90}])");

  // A blank zone is kept blank and reads as UTC; an unknown one is refused with its reason.
  wait(service().saveSettings(saved->copyWith({.timezone = ""})));
  EXPECT_EQ(wait(service().loadSettings())->timezone, "UTC");
  try {
    // The buffer of 99 travels in the same save as the unknown zone. Reading 15 afterwards shows
    // that a refused save changes none of its values.
    wait(
        service().saveSettings(saved->copyWith({.bufferMinutes = 99, .timezone = "Mars/Olympus"})));
    ADD_FAILURE() << "an unknown zone was saved";
  } catch (const std::exception& e) {
    // Looks for the reason inside the message, which leaves room for other text around it.
    EXPECT_NE(std::string(e.what()).find("Unknown time zone \"Mars/Olympus\""), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(wait(service().loadSettings())->bufferMinutes, 15);

  // Without an organization nothing is read or written.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(service().loadSettings()));
  // The save returns quietly. The default settings passed here differ from the stored buffer of
  // 15, so a write that did happen would show in the count below.
  EXPECT_NO_THROW(wait(service().saveSettings(BookingSettings{})));
  EXPECT_EQ(count("select booking_buffer_minutes from public.organizations where id = $1", {org_}),
            15);
}

// Members may read the settings, so the load has to succeed first; it is the save that is refused.
TEST_F(BookingBackendTest, AMembersSaveIsRefusedAndChangesNothing) {
  signInMember("booking-member");
  const auto read = wait(service().loadSettings());
  ASSERT_TRUE(read);
  try {
    wait(service().saveSettings(read->copyWith({.bufferMinutes = 45})));
    ADD_FAILURE() << "a member's save went through";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Only owners and admins can change booking settings.");
  }
  // The buffer was not set in this test, so null and 0 both stand for "unchanged" and `coalesce`
  // folds them together.
  EXPECT_EQ(value("select coalesce(booking_buffer_minutes, 0)::text from public.organizations "
                  "where id = $1",
                  {org_}),
            "0");
}

// Weekdays are numbered from Sunday as 0, so 1 is Monday and 6 is Saturday. The list runs from the
// highest weekday down and, within a day, from the latest opening time.
TEST_F(BookingBackendTest, OpenHoursAreListedLatestFirstAndChangedOneByOne) {
  wait(service().addRule({8, 0}, {12, 0}, 1));
  wait(service().addRule({13, 0}, {17, 30}, 1));
  wait(service().addRule({9, 0}, {15, 0}, 6));
  // The two refused cases: closing before opening, and closing at the very minute of opening.
  for (auto [start, end] : {std::pair<BookingTime, BookingTime>{{17, 0}, {8, 0}},
                            std::pair<BookingTime, BookingTime>{{9, 0}, {9, 0}}}) {
    // The inner `catch` checks the message and throws again, so that `EXPECT_THROW` can still
    // check the type.
    EXPECT_THROW(
        {
          try {
            wait(service().addRule(start, end, 2));
          } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Closing time must be after opening time.");
            throw;
          }
        },
        std::invalid_argument);
  }
  auto rules = wait(service().listRules());
  std::vector<std::string> described;
  for (const auto& rule : rules) described.push_back(rule.describe());
  // Three entries also mean that neither refused block was stored.
  EXPECT_EQ(described,
            (std::vector<std::string>{"Saturday 9am \u2013 3pm", "Monday 1pm \u2013 5:30pm",
                                      "Monday 8am \u2013 12pm"}));
  EXPECT_EQ(value("select starts_at::text from public.booking_availability_rules where id = $1",
                  {std::to_string(rules[1].id)}),
            "13:00:00");

  // Indexes refer to the list as loaded above: 0 is Saturday and 2 is Monday morning. A rule
  // switched off stays in the list, a deleted one leaves it, so the inactive Saturday comes before
  // Monday afternoon.
  wait(service().setRuleActive(rules[0].id, false));
  wait(service().deleteRule(rules[2].id));
  rules = wait(service().listRules());
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_FALSE(rules[0].active);
  EXPECT_TRUE(rules[1].active);

  // Another organization's rule is out of reach by its id.
  const std::string foreign = value(
      "insert into public.booking_availability_rules (organization_id, weekday, starts_at, ends_at)"
      " values ((select id from public.organizations where id <> $1 limit 1), 3, '08:00', "
      "'09:00') returning id",
      {org_});
  // Neither call reports an error; they simply match no row of this organization. The query after
  // them covers both: a deleted row would give no value and a switched-off one would give "false".
  wait(service().deleteRule(std::stoll(foreign)));
  wait(service().setRuleActive(std::stoll(foreign), false));
  EXPECT_EQ(
      value("select active::text from public.booking_availability_rules where id = $1", {foreign}),
      "true");
}

// Monday has a shop block that is switched off, Wednesday has a block belonging to a technician.
// Monday counts as having shop hours and is left alone, while Wednesday does not and is filled.
TEST_F(BookingBackendTest, SeedingFillsOnlyWeekdaysWithoutShopHours) {
  const std::string tech = technician("Tess");
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at, active, technician_id) values ($1, 1, '10:00', '11:00', false, null), "
      "($1, 3, '10:00', '11:00', true, $2::bigint)",
      {org_, tech});
  wait(service().seedWeekdayHours());
  // The filter leaves out the two rows inserted above, so these are the seeded ones: Tuesday to
  // Friday, eight to five. Saturday and Sunday are not seeded.
  EXPECT_EQ(value("select string_agg(weekday || ' ' || starts_at || '-' || ends_at, ', ' "
                  "order by weekday) from public.booking_availability_rules "
                  "where organization_id = $1 and technician_id is null and active",
                  {org_}),
            "2 08:00:00-17:00:00, 3 08:00:00-17:00:00, 4 08:00:00-17:00:00, 5 08:00:00-17:00:00");

  // Complete: a second run adds nothing.
  wait(service().seedWeekdayHours());
  // Two rows from the setup and four seeded ones. Now that Monday to Friday each have a shop
  // block, seeding finds nothing to add.
  EXPECT_EQ(
      count("select count(*) from public.booking_availability_rules where organization_id = $1",
            {org_}),
      6);
}

TEST_F(BookingBackendTest, ClosuresAreListedUntilTheyEnd) {
  // The end has to come after the start; otherwise the call throws and stores nothing.
  EXPECT_THROW(wait(service().addTimeOff(dayAhead(2), dayAhead(1), "Backwards")),
               std::invalid_argument);
  wait(service().addTimeOff(dayAhead(5), dayAhead(8), "  Holiday  "));
  // A reason of blanks is stored as null, where "  Holiday  " is merely trimmed.
  wait(service().addTimeOff(dayAhead(10), dayAhead(11), "   "));
  // Written directly because both closures began in the past. The first one is still running for
  // three seconds, and the two listings in this test count on being done by then.
  sql("insert into public.booking_time_off (organization_id, starts_at, ends_at, reason) values "
      "($1, now() - interval '1 day', now() + interval '3 seconds', 'ends now'), "
      "($1, now() - interval '1 day', now() - interval '1 second', 'over')",
      {org_});
  const auto closures = wait(service().listTimeOff());
  std::vector<std::optional<std::string>> reasons;
  for (const auto& c : closures) reasons.push_back(c.reason);
  // Ordered by start, latest first. The closure that ended a second ago is missing; the one about
  // to end is still there.
  EXPECT_EQ(reasons,
            (std::vector<std::optional<std::string>>{std::nullopt, "Holiday", "ends now"}));
  EXPECT_EQ(closures[1].startsAt, dayAhead(5));
  EXPECT_EQ(closures[1].endsAt, dayAhead(8));
  EXPECT_EQ(value("select created_by::text from public.booking_time_off "
                  "where organization_id = $1 and reason = 'Holiday'",
                  {org_}),
            ownerId_);

  // Index 0 is the closure without a reason, so "Holiday" and the running one remain.
  wait(service().deleteTimeOff(closures[0].id));
  EXPECT_EQ(wait(service().listTimeOff()).size(), 2u);
}

// A start is offered when it lies on the grid and the visit ends by closing time. The grid step
// and the visit length are separate settings, and the steps below change them one after the other.
TEST_F(BookingBackendTest, StartsFollowTheGridTheLengthAndTheOpenHours) {
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1, d, '09:00', '12:00' from generate_series(0, 6) d",
      {org_});
  // An inactive block offers nothing.
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at, active) select $1, d, '14:00', '16:00', false from generate_series(0, 6) d",
      {org_});
  const DateTime day = dayAhead(3);
  set("booking_slot_minutes = 30");
  // Open from 09:00 to 12:00 with one-hour visits: 11:00 ends exactly at closing and is offered,
  // 11:30 would end at 12:30 and is not.
  EXPECT_EQ(startsOn(day), (std::vector<std::string>{"09:00", "09:30", "10:00", "10:30", "11:00"}));
  const auto slots = slotsOn(day);
  EXPECT_EQ(slots[0].end.difference(slots[0].start), std::chrono::minutes(60));
  EXPECT_EQ(slots[0].seats, 1);

  set("booking_default_duration_minutes = 90, booking_services = "
      "'[{\"name\": \"Tune-up\", \"duration_minutes\": 150}, \"Visit\"]'");
  // With 90 minutes the last start moves to 10:30. The staff preview takes the default length, not
  // that of a listed service.
  EXPECT_EQ(startsOn(day), (std::vector<std::string>{"09:00", "09:30", "10:00", "10:30"}));
  // The public page asks by service: its own length, else the default.
  const auto tuneUp = wait(service().publicAvailability(slug_, "Tune-up"));
  ASSERT_TRUE(tuneUp);
  EXPECT_EQ(tuneUp->durationMinutes, 150);
  EXPECT_EQ(tuneUp->services.size(), 2u);
  // Days are grouped under local dates, so `day` is converted before the comparison. With 150
  // minutes, 09:00 ends at 11:30 and 09:30 at 12:00.
  for (const auto& [date, daySlots] : tuneUp->byDay()) {
    if (date != day.toLocal()) continue;
    EXPECT_EQ(daySlots.size(), 2u);  // 09:00 and 09:30 end by 12:00
  }
  // "Visit" is listed without a length of its own and so takes the default.
  EXPECT_EQ(wait(service().publicAvailability(slug_, "Visit"))->durationMinutes, 90);
}

// A five-minute grid produces more starts than the server hands out in one answer, so the service
// has to collect the rest as well.
TEST_F(BookingBackendTest, APreviewPastTheServersRowCapComesWhole) {
  openAllWeek();
  set("booking_slot_minutes = 5, booking_default_duration_minutes = 5");
  // 00:00 to 23:50 every five minutes: 287 starts a day, 1,148 over four days.
  const auto slots = wait(service().previewSlots(dayAhead(2), dayAhead(5)));
  // The last start is 23:50, since 23:55 would end at midnight, after the 23:59 closing.
  ASSERT_EQ(slots.size(), 4u * 287u);
  // Strictly rising times show that no start is repeated or out of order where one answer ends and
  // the next begins; the count above rules out gaps.
  for (std::size_t i = 1; i < slots.size(); ++i)
    ASSERT_TRUE(slots[i - 1].start.isBefore(slots[i].start)) << i;
}

TEST_F(BookingBackendTest, ShopHoursAreReadInTheOrganizationsZone) {
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1, d, '09:00', '10:00' from generate_series(0, 6) d",
      {org_});
  set("booking_timezone = 'America/New_York'");
  const DateTime day = dayAhead(3);
  // The open hour has room for a single one-hour visit, so the only slot must be nine o'clock in
  // New York.
  const auto slots = slotsOn(day);
  ASSERT_EQ(slots.size(), 1u);
  // New York is four hours behind UTC in summer and five in winter. Which one applies depends on
  // the date the test runs, so both 13:00 and 14:00 UTC are accepted.
  const int offset = slots[0].start.toUtc().hour() - 9;
  EXPECT_TRUE(offset == 4 || offset == 5) << hhmm(slots[0].start);
}

// On the Sundays the clocks change, every start lies on the wall-clock grid inside the open
// hours and the visit ends by closing time: 00:00 to 04:00 is three hours in March, five in
// November.
TEST_F(BookingBackendTest, StartsKeepToTheOpenHoursOnTheDaysTheClocksChange) {
  // Weekday 0 is Sunday. The early block spans the change itself; the one from 09:00 shows that
  // hours later that day already use the new offset.
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) values ($1, 0, '00:00', '04:00'), ($1, 0, '09:00', '10:00')",
      {org_});
  set("booking_timezone = 'America/New_York', booking_slot_minutes = 30, "
      "booking_horizon_days = 366");
  struct Case {
    // `firstDay` begins the week that holds the Sunday in question: March 8 to 14 for the second
    // Sunday, November 1 to 7 for the first.
    int month, firstDay;
    // In March midnight is 05:00 UTC and four o'clock, after the skipped hour, is 08:00 UTC, so
    // the last one-hour visit starts at 07:00 UTC. In November midnight is 04:00 UTC and four
    // o'clock is 09:00 UTC, which allows starts up to 08:00 UTC.
    std::vector<std::string> starts;  // UTC
  };
  const Case cases[] = {
      {3, 8, {"05:00", "05:30", "06:00", "06:30", "07:00", "13:00"}},
      {11, 1, {"04:00", "04:30", "05:00", "05:30", "06:00", "06:30", "07:00", "07:30", "08:00",
               "14:00"}},
  };
  for (const auto& c : cases) {
    // Finds the next such Sunday within the coming year, so the test does not depend on when it
    // runs. This is why the horizon was raised to 366 days.
    const std::string date = value(
        "select to_char(d, 'YYYY-MM-DD') from generate_series(current_date + 1, current_date + "
        "365, interval '1 day') d where extract(month from d) = $1::int and extract(dow from d) "
        "= 0 and extract(day from d) between $2::int and $2::int + 6 limit 1",
        {std::to_string(c.month), std::to_string(c.firstDay)});
    const DateTime day = DateTime::local(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)),
                                         std::stoi(date.substr(8, 2)));
    EXPECT_EQ(startsOn(day), c.starts) << date;
  }
}

TEST_F(BookingBackendTest, LeadTimeAndHorizonBoundTheOfferedTimes) {
  openAllWeek();
  set("booking_lead_hours = 12, booking_horizon_days = 2");
  // The range asked for is wider than lead time and horizon allow on both sides, so those two
  // settings do the cutting.
  const auto slots = wait(service().previewSlots(dayAhead(0), dayAhead(5)));
  ASSERT_FALSE(slots.empty());
  const DateTime now = DateTime::nowUtc();
  EXPECT_FALSE(slots.front().start.isBefore(now.add(std::chrono::hours(12))));
  // Two hours of room are needed, not one: 23:00 is not offered, so the gap from 22:00 to midnight
  // can fall just where the lead time ends. The three hours left at the other end allow for the
  // same gap.
  EXPECT_TRUE(slots.front().start.isBefore(now.add(std::chrono::hours(14))));
  EXPECT_FALSE(slots.back().start.isAfter(now.add(std::chrono::hours(48))));
  EXPECT_TRUE(slots.back().start.isAfter(now.add(std::chrono::hours(45))));
}

// Jobs, pending requests and closures all take time away, while a cancelled job and a declined
// request give theirs back.
TEST_F(BookingBackendTest, BusyTimeBuffersAndClosuresTakeStartsAway) {
  openAllWeek();
  const DateTime day = dayAhead(3);
  job(day.add(std::chrono::hours(10)), 2);               // 10:00-12:00
  job(day.add(std::chrono::hours(15)), 1, "Cancelled");  // frees its time
  sql("insert into public.portal_appointment_requests (organization_id, status, slot_start, "
      "slot_end) values ($1, 'pending', $2, $3), ($1, 'declined', $4, $5)",
      {org_, bookingUtcIso(day.add(std::chrono::hours(6))),
       bookingUtcIso(day.add(std::chrono::hours(7))),
       bookingUtcIso(day.add(std::chrono::hours(17))),
       bookingUtcIso(day.add(std::chrono::hours(18)))});
  sql("insert into public.booking_time_off (organization_id, starts_at, ends_at) "
      "values ($1, $2, $3)",
      {org_, bookingUtcIso(day.add(std::chrono::hours(20))),
       bookingUtcIso(day.add(std::chrono::hours(22)))});
  auto starts = startsOn(day);
  const std::set<std::string> offered(starts.begin(), starts.end());
  // 23:00 is missing because of the closing time, not because of a visit. The others lie on the
  // job, the pending request or the closure.
  for (const char* gone : {"06:00", "10:00", "11:00", "20:00", "21:00", "23:00"})
    EXPECT_FALSE(offered.count(gone)) << gone;
  // Visits that merely touch do not clash: 09:00 ends as the job begins at 10:00, and 12:00 starts
  // as it ends.
  for (const char* kept : {"05:00", "07:00", "09:00", "12:00", "15:00", "17:00", "19:00", "22:00"})
    EXPECT_TRUE(offered.count(kept)) << kept;

  // A 30-minute buffer keeps the hour on each side of those visits clear too.
  set("booking_buffer_minutes = 30");
  // A visit from 09:00 ends at 10:00, less than 30 minutes before the job, and 12:00 starts less
  // than 30 minutes after it. 08:00 is kept because it lies an hour from both the request that
  // ends at 07:00 and the job.
  starts = startsOn(day);
  const std::set<std::string> buffered(starts.begin(), starts.end());
  for (const char* gone : {"05:00", "07:00", "09:00", "12:00"})
    EXPECT_FALSE(buffered.count(gone)) << gone;
  for (const char* kept : {"04:00", "08:00", "13:00"}) EXPECT_TRUE(buffered.count(kept)) << kept;
}

TEST_F(BookingBackendTest, TheShopTakesItsNumberOfJobsAtATime) {
  openAllWeek();
  set("booking_concurrent_jobs = 2");
  const DateTime day = dayAhead(3);
  const DateTime ten = day.add(std::chrono::hours(10));
  // Gives 0 when ten o'clock is not offered, since a full start is left out of the list. The typed
  // zero is needed: all returns of a lambda without a declared return type must have the same
  // type.
  auto seatsAtTen = [&] {
    for (const auto& slot : slotsOn(day))
      if (slot.start == ten) return slot.seats;
    return std::int64_t{0};
  };
  EXPECT_EQ(seatsAtTen(), 2);
  job(ten, 1);
  EXPECT_EQ(seatsAtTen(), 1);
  // The booking is held as a pending request, not a job, and takes the second seat all the same.
  EXPECT_TRUE(bookPublic(ten).ok);
  EXPECT_EQ(seatsAtTen(), 0);
  const auto third = bookPublic(ten);
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(third.error, "That time is no longer available. Please pick another.");
}

// Visits that follow each other take one seat between them: what counts is how many run at once.
TEST_F(BookingBackendTest, TheShopCountsVisitsRunningAtTheSameTime) {
  // Two seats and a half-hour grid, so that a one-hour visit can overlap two jobs without those
  // jobs overlapping each other.
  openAllWeek();
  set("booking_concurrent_jobs = 2, booking_slot_minutes = 30");
  const DateTime day = dayAhead(3);
  job(day.add(std::chrono::hours(10)), 1);                               // 10:00-11:00
  job(day.add(std::chrono::hours(11)), 1);                               // 11:00-12:00
  job(day.add(std::chrono::hours(13)), 1);                               // 13:00-14:00
  job(day.add(std::chrono::hours(13)).add(std::chrono::minutes(15)), 0.5);  // 13:15-13:45
  std::map<std::string, std::int64_t> seats;
  // Starts that are not offered have no entry, and `seats[start]` below then creates one with 0,
  // which is the expected value for a full start.
  for (const auto& slot : slotsOn(day)) seats[hhmm(slot.start)] = slot.seats;
  // 10:30 to 11:30 meets the first job and then the second, one at a time, so one seat is left.
  // 12:30 to 13:30 meets both later jobs between 13:15 and 13:30, so none is. 12:00 ends as they
  // begin and keeps both seats.
  const std::pair<const char*, std::int64_t> expected[] = {
      {"09:00", 2}, {"10:00", 1}, {"10:30", 1}, {"11:00", 1}, {"12:00", 2},
      {"12:30", 0}, {"13:00", 0}, {"13:30", 0}, {"14:00", 2}};
  for (const auto& [start, open] : expected) EXPECT_EQ(seats[start], open) << start;
}

// In this mode seats are technicians: a start has as many as there are active technicians who are
// open and free at that time.
TEST_F(BookingBackendTest, TechniciansAreBookableOnTheirOwnOrTheShopsHours) {
  set("booking_capacity_mode = 'technician'");
  const std::string early = technician("Early");
  const std::string shop = technician("Shop hours");
  technician("Gone");
  sql("update public.technicians set is_active = false where full_name = 'Gone' and "
      "organization_id = $1",
      {org_});
  // Early has a block of their own from 06:00 to 08:00 and is held to it. The block without a
  // technician, 07:00 to 09:00, is for those who have none.
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at, technician_id) select $1::uuid, d, '06:00'::time, '08:00'::time, $2::bigint from "
      "generate_series(0, 6) d union all select $1::uuid, d, '07:00', '09:00', null from "
      "generate_series(0, 6) d",
      {org_, early});
  const DateTime day = dayAhead(3);
  std::vector<std::pair<std::string, std::int64_t>> seats;
  for (const auto& slot : slotsOn(day)) seats.emplace_back(hhmm(slot.start), slot.seats);
  // Early alone covers 06:00, both cover 07:00, and at 08:00 only the technician on shop hours is
  // left. The inactive one adds no seat.
  EXPECT_EQ(seats, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"06:00", 1}, {"07:00", 2}, {"08:00", 1}}));

  // A job of the early technician takes only their seat; a booking names the free technician.
  const std::string busy = job(day.add(std::chrono::hours(7)), 1);
  // A job takes a technician's seat through this link row, which here makes Early busy from 07:00
  // to 08:00.
  sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
      "values ($1, $2::bigint, $3::bigint)",
      {org_, busy, early});
  set("booking_auto_confirm = true");
  const auto booked = bookPublic(day.add(std::chrono::hours(7)));
  ASSERT_TRUE(booked.ok) << booked.error.value_or("");
  // With automatic confirmation the booking becomes a job at once, and the free technician is
  // assigned to it.
  EXPECT_EQ(value("select technician_id::text from public.job_technicians where job_id = $1",
                  {std::to_string(*booked.jobId)}),
            shop);
  // Both technicians are now busy at 07:00, while Early is still free for the hour before.
  EXPECT_FALSE(bookPublic(day.add(std::chrono::hours(7))).ok);
  EXPECT_TRUE(bookPublic(day.add(std::chrono::hours(6))).ok);
}

// Switching a technician's own block off keeps them off those hours; it does not make them
// bookable on the shop's.
TEST_F(BookingBackendTest, ATechnicianWhoseOwnHoursAreOffIsNotBookable) {
  set("booking_capacity_mode = 'technician'");
  const std::string away = technician("Away");
  technician("Shop hours");
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at, technician_id, active) select $1::uuid, d, '06:00'::time, '08:00'::time, "
      "$2::bigint, false from generate_series(0, 6) d union all select $1::uuid, d, '07:00', "
      "'09:00', null, true from generate_series(0, 6) d",
      {org_, away});
  std::vector<std::pair<std::string, std::int64_t>> seats;
  for (const auto& slot : slotsOn(dayAhead(3))) seats.emplace_back(hhmm(slot.start), slot.seats);
  // One seat, not two, at 07:00 shows that Away did not fall back to the shop's hours, and no
  // 06:00 shows that the switched-off block offers nothing.
  EXPECT_EQ(seats, (std::vector<std::pair<std::string, std::int64_t>>{{"07:00", 1}, {"08:00", 1}}));
}

// Five seats at a time leave room at each hour, so what stops the third booking is the limit of
// two for the day.
TEST_F(BookingBackendTest, TheDailyLimitCountsBookingsOfTheDay) {
  openAllWeek();
  set("booking_max_per_day = 2, booking_concurrent_jobs = 5");
  const DateTime day = dayAhead(3);
  EXPECT_TRUE(bookPublic(day.add(std::chrono::hours(9))).ok);
  EXPECT_TRUE(bookPublic(day.add(std::chrono::hours(9))).ok);
  // The whole day disappears, not just the booked hour; the next day keeps its times.
  EXPECT_TRUE(startsOn(day).empty());
  EXPECT_FALSE(bookPublic(day.add(std::chrono::hours(14))).ok);
  EXPECT_FALSE(startsOn(dayAhead(4)).empty());
}

TEST_F(BookingBackendTest, ABookingHoldsItsTimeOrBecomesANumberedJob) {
  openAllWeek();
  const DateTime day = dayAhead(3);
  const DateTime nine = day.add(std::chrono::hours(9));
  // Padding around the name and the service is there to be trimmed, as the stored row shows.
  const auto held = bookPublic(nine, "  Ann Lee  ", " Tune-up ", "Gate code 42");
  ASSERT_TRUE(held.ok) << held.error.value_or("");
  // Without automatic confirmation a booking is a pending request that holds its time: it has a
  // request id and a cancel token but no job.
  EXPECT_FALSE(held.confirmed);
  EXPECT_FALSE(held.jobId);
  ASSERT_TRUE(held.requestId);
  EXPECT_EQ(held.slotStart, nine);
  ASSERT_TRUE(held.cancelToken);
  EXPECT_EQ(held.cancelToken->size(), 48u);
  // The start is compared inside the database, which avoids differences in how a timestamp is
  // written. Values come back as text, so true reads "t".
  const Json request =
      sql("select status, customer_name, service_requested, notes, preferred_date, slot_start = $2 "
          "as at_nine, job_id from public.portal_appointment_requests where id = $1",
          {std::to_string(*held.requestId), bookingUtcIso(nine)})[0];
  EXPECT_EQ(request["status"], "pending");
  EXPECT_EQ(request["customer_name"], "Ann Lee");
  EXPECT_EQ(request["service_requested"], "Tune-up");
  EXPECT_EQ(request["notes"], "Gate code 42");
  EXPECT_EQ(request["at_nine"], "t");
  EXPECT_TRUE(request["job_id"].is_null());
  // The held time is no longer offered.
  for (const auto& start : startsOn(day)) EXPECT_NE(start, "09:00");

  set("booking_auto_confirm = true, job_id_prefix = 'BK', job_id_pad_length = 3, "
      "job_id_next_number = 7");
  const auto confirmed = bookPublic(day.add(std::chrono::hours(11)));
  ASSERT_TRUE(confirmed.ok) << confirmed.error.value_or("");
  EXPECT_TRUE(confirmed.confirmed);
  ASSERT_TRUE(confirmed.jobId);
  // One query checks the job, its link from the request and the organization's counter, so all
  // three have to be written by the same booking.
  const Json made = sql(
      "select j.job_id, j.status, j.job_type, j.scheduled_date = $3 as at_eleven, r.job_id = j.id "
      "as linked, r.status as request_status, o.job_id_next_number from public.jobs j "
      "join public.portal_appointment_requests r on r.id = $2 "
      "join public.organizations o on o.id = j.organization_id where j.id = $1",
      {std::to_string(*confirmed.jobId), std::to_string(*confirmed.requestId),
       bookingUtcIso(day.add(std::chrono::hours(11)))})[0];
  // Built from the settings above: prefix BK and the number 7 padded to three digits. The counter
  // then stands at 8 for the next job.
  EXPECT_EQ(made["job_id"], "BK007");
  EXPECT_EQ(made["status"], "Scheduled");
  EXPECT_EQ(made["job_type"], "booking");
  EXPECT_EQ(made["at_eleven"], "t");
  EXPECT_EQ(made["linked"], "t");
  EXPECT_EQ(made["request_status"], "scheduled");
  EXPECT_EQ(made["job_id_next_number"], "8");
  EXPECT_NE(confirmed.cancelToken, held.cancelToken);
}

TEST_F(BookingBackendTest, TwoCustomersAtOnceForTheLastSeatGetOneBooking) {
  openAllWeek();
  const DateTime ten = dayAhead(3).add(std::chrono::hours(10));
  auto other = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  // Starts a call without waiting for it. Both calls are under way before the first `wait`;
  // waiting in here would run them one after the other and test nothing about the last seat.
  auto call = [&](supabase::SupabaseClient& client, const std::string& name) {
    return client.rpc("book_public_slot", {{"p_slug", slug_},
                                           {"p_slot_start", bookingUtcIso(ten)},
                                           {"p_customer_name", name},
                                           {"p_service", "Visit"}});
  };
  auto first = call(*anon_, "First");
  auto second = call(*other, "Second");
  std::vector<Json> answers{wait(first), wait(second)};
  other->dispose();
  int ok = 0;
  // Either customer may win, so the answers are counted instead of being tied to a name.
  for (const auto& answer : answers) {
    if (answer["ok"] == true) {
      ++ok;
    } else {
      EXPECT_EQ(answer["error"], "That time is no longer available. Please pick another.");
    }
  }
  EXPECT_EQ(ok, 1);
  // The refused call must leave no row behind, since a pending request would hold the time too.
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1",
                  {org_}),
            1);
}

TEST_F(BookingBackendTest, ThePortalBooksForTheTokensClient) {
  openAllWeek();
  const DateTime ten = dayAhead(3).add(std::chrono::hours(10));
  const std::string token = portalToken();
  const auto offered = wait(service().portalAvailability(token));
  ASSERT_TRUE(offered);
  EXPECT_FALSE(offered->slots.empty());
  // Neither name nor phone is passed. They come from the client the token belongs to, as the
  // stored row shows.
  const auto booked = wait(service().bookPortalSlot(token, "Back door", "", ten));
  ASSERT_TRUE(booked.ok) << booked.error.value_or("");
  const Json request =
      sql("select customer_name, customer_phone, client_id is not null as has_client, source "
          "from public.portal_appointment_requests where id = $1",
          {std::to_string(*booked.requestId)})[0];
  EXPECT_EQ(request["customer_name"], "Bo Park");
  EXPECT_EQ(request["customer_phone"], "555-0199");
  EXPECT_EQ(request["has_client"], "t");

  // An expired link is refused alike by both calls.
  const std::string expired = portalToken(true);
  // The two calls refuse in different ways: availability gives an empty optional without a reason,
  // the booking gives a result with the text.
  EXPECT_FALSE(wait(service().portalAvailability(expired)));
  const auto refused = wait(service().bookPortalSlot(expired, std::nullopt, "Visit", ten));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "This portal link is invalid or has expired.");
}

// The token and the hours are valid, which leaves the switch as the reason for the refusals.
TEST_F(BookingBackendTest, NothingIsOfferedOrBookedWhileBookingIsOff) {
  openAllWeek();
  const DateTime ten = dayAhead(3).add(std::chrono::hours(10));
  const std::string token = portalToken();
  set("portal_booking_enabled = false");
  EXPECT_FALSE(wait(service().publicAvailability(slug_)));
  EXPECT_FALSE(wait(service().portalAvailability(token)));
  EXPECT_FALSE(bookPublic(ten).ok);
  EXPECT_FALSE(wait(service().bookPortalSlot(token, std::nullopt, "Visit", ten)).ok);
  // The raw procedures are called as well, because the service's availability drops the reason and
  // an empty optional alone would not show why.
  const std::pair<const char*, Json> calls[] = {
      {"public_booking_availability", {{"p_slug", slug_}}},
      {"book_public_slot",
       {{"p_slug", slug_},
        {"p_slot_start", bookingUtcIso(ten)},
        {"p_customer_name", "Ann"},
        {"p_service", "Visit"}}}};
  for (const auto& [procedure, args] : calls) {
    const Json refusal = anonRpc(procedure, args);
    EXPECT_EQ(refusal["ok"], false);
    EXPECT_EQ(refusal["error"], "Online booking is not available.");
  }
  // Staff still see what would be offered.
  EXPECT_FALSE(startsOn(dayAhead(3)).empty());
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1",
                  {org_}),
            0);
}

TEST_F(BookingBackendTest, AWrongSlugAnotherOrganizationAndAnonymousCallersAreRefused) {
  openAllWeek();
  EXPECT_FALSE(wait(service().publicAvailability(slug_ + "-nope")));
  // The slug is matched trimmed and in lower case.
  EXPECT_TRUE(wait(service().publicAvailability("  " + slug_ + " ")));
  // This booking goes through with the right slug, so the refusal after it is due to the wrong
  // one.
  EXPECT_TRUE(bookPublic(dayAhead(3).add(std::chrono::hours(9))).ok);
  EXPECT_FALSE(wait(service().bookPublicSlot(slug_ + "x", dayAhead(3), "Ann", "Visit", std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt))
                   .ok);

  // Both callers below send these same arguments, so who is asking makes the difference.
  const Json args = {{"p_org", org_},
                     {"p_from", PtoService::_isoDate(dayAhead(3))},
                     {"p_to", PtoService::_isoDate(dayAhead(3))},
                     {"p_duration_minutes", nullptr}};
  try {
    wait(anon_->rpc("booking_slots", args));
    ADD_FAILURE() << "anonymous booking_slots answered";
  } catch (const supabase::PostgrestException& e) {
    // The PostgreSQL code for insufficient privilege: the call is rejected with an error, not
    // answered with an empty list.
    EXPECT_EQ(e.code(), "42501");
  }
  // From here on the shared client acts for a newly registered user who does not belong to this
  // organization.
  signUp("booking-stranger");
  try {
    wait(SupaLoom::client()->rpc("booking_slots", args));
    ADD_FAILURE() << "another organization's booking_slots answered";
  } catch (const supabase::PostgrestException& e) {
    EXPECT_EQ(e.code(), "42501");
  }
}

TEST_F(BookingBackendTest, CustomersTextsAreCheckedAndStoredExactly) {
  openAllWeek();
  const DateTime day = dayAhead(3);
  // The texts checked are the name and the notes; `error` is the exact sentence the customer sees.
  struct Case {
    std::string name, notes;
    const char* error;
  };
  // One case for a name that is blank once trimmed, one for a name a single character over its
  // limit, and one for notes far over theirs.
  const Case refused[] = {
      {"   ", "", "Please enter your name."},
      {std::string(121, 'n'), "", "Your name can be at most 120 characters."},
      {"Ann", std::string(10000, 'x'), "Notes can be at most 2000 characters."},
  };
  // The same hour is used again and again, which works because a refused booking holds no time.
  for (const auto& c : refused) {
    const auto r = bookPublic(day.add(std::chrono::hours(9)), c.name, "Visit", c.notes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  // Sent directly because `bookPublic` has a fixed phone number. Here 41 digits exceed the limit
  // by one, and the null e-mail address is not what is objected to.
  const Json longOnes =
      anonRpc("book_public_slot", {{"p_slug", slug_},
                                   {"p_slot_start", bookingUtcIso(day.add(std::chrono::hours(9)))},
                                   {"p_customer_name", "Ann"},
                                   {"p_service", "Visit"},
                                   {"p_customer_phone", std::string(41, '5')},
                                   {"p_customer_email", nullptr}});
  EXPECT_EQ(longOnes["error"], "The phone number can be at most 40 characters.");
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1",
                  {org_}),
            0);

  // Quotes, tags and SQL in one text. It has to come back character for character in both fields,
  // neither escaped nor shortened.
  const std::string markup = "O'Brien \"Bob\" <script>alert(1)</script>; drop table jobs; --";
  const auto stored = bookPublic(day.add(std::chrono::hours(9)), markup, "Visit", markup);
  ASSERT_TRUE(stored.ok) << stored.error.value_or("");
  const Json row =
      sql("select customer_name, notes from public.portal_appointment_requests "
          "where id = $1",
          {std::to_string(*stored.requestId)})[0];
  EXPECT_EQ(row["customer_name"], markup);
  EXPECT_EQ(row["notes"], markup);
  // The `jobs` table still answers, and it is empty because the booking is held as a request.
  EXPECT_EQ(count("select count(*) from public.jobs where organization_id = $1", {org_}), 0);
}

TEST_F(BookingBackendTest, PublicBookingsAreLimitedPerHour) {
  openAllWeek();
  set("booking_concurrent_jobs = 100");
  // Twenty public bookings from ten minutes ago. Being declined they hold no time, but they still
  // count towards the hourly limit.
  sql("insert into public.portal_appointment_requests (organization_id, status, source, "
      "created_at) select $1, 'declined', 'public_booking', now() - interval '10 minutes' "
      "from generate_series(1, 20)",
      {org_});
  const auto r = bookPublic(dayAhead(3).add(std::chrono::hours(9)));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kTooManyBookings);
  // Moved just outside the hour, the same rows stop counting and the same booking goes through.
  sql("update public.portal_appointment_requests set created_at = now() - interval '61 minutes' "
      "where organization_id = $1",
      {org_});
  EXPECT_TRUE(bookPublic(dayAhead(3).add(std::chrono::hours(9))).ok);
}

// The limit applies to one sender at one shop: five bookings in an hour. Many seats and a
// different hour for each booking keep full times from being the reason for a refusal.
TEST_F(BookingBackendTest, OneSenderBooksFiveTimesAnHourWhileOthersStillBook) {
  openAllWeek();
  set("booking_concurrent_jobs = 100");
  const DateTime day = dayAhead(3);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(bookPublic(day.add(std::chrono::hours(9 + i))).ok) << i;
  const auto sixth = bookPublic(day.add(std::chrono::hours(15)));
  EXPECT_FALSE(sixth.ok);
  EXPECT_EQ(sixth.error, kTooManyBookings);
  // This request names a day without a time and comes through another procedure, yet it is refused
  // because both kinds share one count.
  const Json request =
      anonRpc("submit_public_booking", {{"p_slug", slug_},
                                        {"p_customer_name", "Ann"},
                                        {"p_service_requested", "Visit"},
                                        {"p_preferred_date", day.toIso8601String().substr(0, 10)}});
  EXPECT_EQ(request["error"], kTooManyBookings) << "a preferred day counts with the booked times";

  // The page stays open to another sender, and the sender still books with another shop.
  testing::FaultProxy elsewhere(env_->url, "127.0.0.2");
  // This client reaches the backend through the proxy, which was given another loopback address,
  // so its booking counts as another sender's.
  auto stranger = supabase::SupabaseClient::create(elsewhere.url(), env_->anonKey, {});
  EXPECT_EQ(bookPublicAs(*stranger, slug_, day.add(std::chrono::hours(16)))["ok"], true);
  stranger->dispose();
  const std::string other = otherShop();
  // `anon_` has no bookings left at the first shop, so success here shows that the count is kept
  // for each shop separately.
  EXPECT_EQ(bookPublicAs(*anon_, otherSlug_, day.add(std::chrono::hours(9)))["ok"], true);
  // Five from the first sender and one from the stranger; the refused attempts left no rows.
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1",
                  {org_}),
            6);
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1",
                  {other}),
            1);
}

// Portal bookings are counted by link, three in an hour, instead of by sender as on the public
// page.
TEST_F(BookingBackendTest, APortalLinkBooksThreeTimesAnHourWhileOtherLinksStillBook) {
  openAllWeek();
  set("booking_concurrent_jobs = 100");
  const DateTime day = dayAhead(3);
  const auto book = [&](const std::string& token, int hour) {
    return wait(
        service().bookPortalSlot(token, std::nullopt, "Visit", day.add(std::chrono::hours(hour))));
  };
  const std::string token = portalToken();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(book(token, 9 + i).ok) << i;
  // 13:00 is still free at this point. The next customer gets the same hour, so the refusal
  // belongs to the link.
  const auto fourth = book(token, 13);
  EXPECT_FALSE(fourth.ok);
  EXPECT_EQ(fourth.error, kTooManyBookings);

  EXPECT_TRUE(book(portalToken(), 13).ok) << "another customer's link";
  const std::string other = otherShop();
  EXPECT_TRUE(book(portalToken(false, other), 9).ok) << "another organization's link";
  // Three through the first link and one through the second. The booking at the other organization
  // is not among them.
  EXPECT_EQ(count("select count(*) from public.portal_appointment_requests where organization_id "
                  "= $1 and source = 'portal'",
                  {org_}),
            4);
}

}  // namespace
}  // namespace app
