// The activity items made from backend rows, their order and cap, and the texts of their rows in
// English and Spanish.
#include "app/widgets/client_activity_timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;

// The Spanish locale has no country, so its texts must be found by language alone.
const AppLocalizations kEn{ui::Locale{"en", "US"}};
const AppLocalizations kEs{ui::Locale{"es", ""}};

class ActivityTimelineTest : public ::testing::Test {
 protected:
  // Local time far from UTC, so a date alone read as UTC midnight would be a different moment.
  static void SetUpTestSuite() {
    // tzset makes the C library read the changed TZ, so it has to follow setenv. The zone holds
    // for the whole process and is not put back. Chicago is six hours behind UTC in winter, which
    // is why the job dated 2026-02-05 alone is expected at 06:00 UTC.
    setenv("TZ", "America/Chicago", 1);
    tzset();
  }
};

// Converting to UTC first lets local and UTC moments be compared with the same kind of text.
// "(none)" can't be mistaken for a time, so a missing date shows up plainly in a failure.
std::string at(const std::optional<DateTime>& t) {
  return t ? t->toUtc().toIso8601String() : "(none)";
}

// Each case gives one backend row as JSON and the item expected from it. The cases come in groups
// by source, with the odd inputs (a missing key, a null, an empty string, a value of the wrong
// type) beside the ordinary ones.
TEST_F(ActivityTimelineTest, EachSourcesRowsBecomeItems) {
  const struct {
    const char* what;
    ActivitySource source;
    const char* row;
    ActivityKind kind;
    // The moment depends on the source. A quote or agreement uses its signing before its creation.
    // A job uses its sign-off, then its scheduled date, then its creation: J-12 has all three and
    // lands on February 3, the sign-off. Text that is no date, or a number, leaves the item
    // undated instead of failing.
    const char* at;  // UTC
    // Texts and review requests keep this empty, even when the review row has a status of its own.
    // For a call it holds the direction, with "out" when the row has none.
    const char* status;
    // Empty means there is nothing to show, which covers a missing duration and one of 0. Other
    // durations are kept unrounded, as with 12.6; rounding happens later, in the subtitle.
    std::optional<double> minutes;
    // The parts are joined with " · " and empty ones are left out along with their separator, so a
    // job with an empty title is just "J-13". A quote's amount is rounded to whole dollars here:
    // 1234.6 becomes $1235.
    const char* body;
  } cases[] = {
      {"an inbound text",
       ActivitySource::sms,
       R"({"direction":"inbound","body":"Running late?","created_at":"2026-03-02T15:04:00+00:00"})",
       ActivityKind::smsIn,
       "2026-03-02T15:04:00.000Z",
       "",
       {},
       "Running late?"},
      {"only exactly inbound is in",
       ActivitySource::sms,
       R"({"direction":"Inbound","created_at":"2026-03-02T15:04:00Z"})",
       ActivityKind::smsOut,
       "2026-03-02T15:04:00.000Z",
       "",
       {},
       ""},
      {"a text without direction or body",
       ActivitySource::sms,
       R"({"body":null,"created_at":"2026-03-02T15:04:00Z"})",
       ActivityKind::smsOut,
       "2026-03-02T15:04:00.000Z",
       "",
       {},
       ""},
      {"a call with notes and number", ActivitySource::call,
       R"({"direction":"inbound","started_at":"2026-03-02T16:00:00Z","duration_minutes":12.6,
           "notes":"Asked about the quote","phone_number":"555-0142"})",
       ActivityKind::call, "2026-03-02T16:00:00.000Z", "inbound", 12.6,
       "Asked about the quote · 555-0142"},
      {"a call of 0 minutes without notes",
       ActivitySource::call,
       R"({"started_at":"2026-03-02T16:00:00Z","duration_minutes":0,"notes":"",
           "phone_number":"555-0142"})",
       ActivityKind::call,
       "2026-03-02T16:00:00.000Z",
       "out",
       {},
       "555-0142"},
      {"a call without a number",
       ActivitySource::call,
       R"({"direction":"outbound","started_at":"2026-03-02T16:00:00Z","notes":"Voicemail",
           "phone_number":""})",
       ActivityKind::call,
       "2026-03-02T16:00:00.000Z",
       "outbound",
       {},
       "Voicemail"},
      {"a review request",
       ActivitySource::review,
       R"({"sent_via":"sms","status":"sent","created_at":"2026-03-03T09:00:00Z"})",
       ActivityKind::review,
       "2026-03-03T09:00:00.000Z",
       "",
       {},
       "sms"},
      {"a signed quote is placed by its signing",
       ActivitySource::quote,
       R"({"estimate_number":"Q-7","amount":1234.6,"status":"accepted",
           "created_at":"2026-01-10T10:00:00Z","signed_at":"2026-02-01T18:30:00Z"})",
       ActivityKind::quote,
       "2026-02-01T18:30:00.000Z",
       "accepted",
       {},
       "Q-7 · $1235"},
      {"an unsigned quote by its creation",
       ActivitySource::quote,
       R"({"estimate_number":"Q-8","amount":99,"status":"draft",
           "created_at":"2026-01-10T10:00:00Z","signed_at":null})",
       ActivityKind::quote,
       "2026-01-10T10:00:00.000Z",
       "draft",
       {},
       "Q-8 · $99"},
      {"a quote without an amount",
       ActivitySource::quote,
       R"({"estimate_number":"Q-9","created_at":"2026-01-10T10:00:00Z"})",
       ActivityKind::quote,
       "2026-01-10T10:00:00.000Z",
       "",
       {},
       "Q-9"},
      {"a signed-off job by the sign-off",
       ActivitySource::job,
       R"({"job_id":"J-12","title":"Pump repair","status":"completed",
           "scheduled_date":"2026-02-01T14:00:00Z","created_at":"2026-01-20T08:00:00Z",
           "completion_signed_at":"2026-02-03T20:15:00Z"})",
       ActivityKind::job,
       "2026-02-03T20:15:00.000Z",
       "completed",
       {},
       "J-12 · Pump repair"},
      {"a job scheduled on a date alone, at local midnight",
       ActivitySource::job,
       R"({"job_id":"J-13","title":"","status":"scheduled","scheduled_date":"2026-02-05",
           "created_at":"2026-01-20T08:00:00Z"})",
       ActivityKind::job,
       "2026-02-05T06:00:00.000Z",
       "scheduled",
       {},
       "J-13"},
      {"a job never scheduled, by its creation",
       ActivitySource::job,
       R"({"job_id":"J-14","title":"Fence","created_at":"2026-01-20T08:00:00Z"})",
       ActivityKind::job,
       "2026-01-20T08:00:00.000Z",
       "",
       {},
       "J-14 · Fence"},
      {"a booking request",
       ActivitySource::booking,
       R"({"status":"pending","service_requested":"Drain cleaning","preferred_date":"2026-04-01",
           "created_at":"2026-03-20T12:00:00Z"})",
       ActivityKind::booking,
       "2026-03-20T12:00:00.000Z",
       "pending",
       {},
       "Drain cleaning · 2026-04-01"},
      {"a booking without a service",
       ActivitySource::booking,
       R"({"status":"pending","service_requested":"","preferred_date":"2026-04-01",
           "created_at":"2026-03-20T12:00:00Z"})",
       ActivityKind::booking,
       "2026-03-20T12:00:00.000Z",
       "pending",
       {},
       "2026-04-01"},
      {"an agreement",
       ActivitySource::agreement,
       R"({"title":"Lawn care","status":"active","frequency":"biweekly",
           "created_at":"2026-01-01T00:00:00Z","signed_at":"2026-01-04T17:00:00Z"})",
       ActivityKind::agreement,
       "2026-01-04T17:00:00.000Z",
       "active",
       {},
       "Lawn care · biweekly"},
      {"a date that is not one",
       ActivitySource::sms,
       R"({"direction":"outbound","body":"x","created_at":"yesterday"})",
       ActivityKind::smsOut,
       "(none)",
       "",
       {},
       "x"},
      {"a time stored as a number",
       ActivitySource::review,
       R"({"created_at":1767225600})",
       ActivityKind::review,
       "(none)",
       "",
       {},
       ""},
      {"a number status is shown as its text",
       ActivitySource::job,
       R"({"job_id":"J-15","status":3,"created_at":"2026-01-20T08:00:00Z"})",
       ActivityKind::job,
       "2026-01-20T08:00:00.000Z",
       "3",
       {},
       "J-15"},
  };
  for (const auto& c : cases) {
    // Names the case in any failure below, since all of them share the same five checks.
    SCOPED_TRACE(c.what);
    const ActivityItem item = activityItemFromRow(c.source, Json::parse(c.row));
    EXPECT_EQ(item.kind, c.kind);
    EXPECT_EQ(at(item.at), c.at);
    EXPECT_EQ(item.status, c.status);
    // Exact comparison of doubles works because the value is passed through without arithmetic:
    // the 12.6 in the JSON and the 12.6 in the table are the same double.
    EXPECT_EQ(item.minutes, c.minutes);
    EXPECT_EQ(item.body, c.body);
  }
}

// Shapes that can't be read as a row throw: an array in place of an object, or words where an
// amount or duration should be a number. This is stricter than the treatment of dates, where bad
// text gives an undated item.
TEST_F(ActivityTimelineTest, RowsThatCannotBeItemsFail) {
  EXPECT_THROW(activityItemFromRow(ActivitySource::sms, Json::array()), base::JsonTypeError);
  EXPECT_THROW(activityItemFromRow(ActivitySource::quote, Json::parse(R"({"amount":"lots"})")),
               base::JsonTypeError);
  EXPECT_THROW(
      activityItemFromRow(ActivitySource::call, Json::parse(R"({"duration_minutes":"ten"})")),
      base::JsonTypeError);
}

// Builds an item with just the fields that sorting looks at, plus a body to recognise it by.
ActivityItem item(ActivityKind kind, std::optional<DateTime> when, std::string body = "") {
  return ActivityItem{.at = when, .kind = kind, .body = std::move(body)};
}

// An undated item sorts as if it were from the start of 1970. It therefore comes after the dated
// items of 2026 but before the one from 1969.
TEST_F(ActivityTimelineTest, NewestFirstWithUndatedItemsLast) {
  // Noon UTC, well away from midnight, so the local item on the 5th falls clearly between the 2nd
  // and the 9th. Local midnight on March 5 in Chicago is 06:00 UTC the same day.
  const auto day = [](int d) { return DateTime::utc(2026, 3, d, 12); };
  const auto sorted = newestActivity({
      item(ActivityKind::job, std::nullopt, "undated"),
      item(ActivityKind::smsIn, day(2), "2nd"),
      item(ActivityKind::call, day(9), "9th"),
      item(ActivityKind::quote, DateTime::local(2026, 3, 5), "5th, local"),
      item(ActivityKind::review, DateTime::utc(1969, 12, 31), "before 1970"),
  });
  // Bodies stand in for whole items, so a wrong order reads clearly in the failure message.
  std::vector<std::string> bodies;
  for (const auto& i : sorted) bodies.push_back(i.body);
  EXPECT_EQ(bodies,
            (std::vector<std::string>{"9th", "5th, local", "2nd", "undated", "before 1970"}));
}

// The input holds 125 items: 25 jobs from 2025, 40 texts from January 2026, 40 calls from February
// and 20 quotes from March. The newest 60 are exactly the quotes and the calls. The cap applies
// across all kinds together, so no kind has places reserved for it.
TEST_F(ActivityTimelineTest, KeepsTheSixtyNewestSoOlderJobsFallOff) {
  std::vector<ActivityItem> read;
  for (int i = 0; i < 25; ++i)
    read.push_back(item(ActivityKind::job, DateTime::utc(2025, 1, 1).add(std::chrono::hours(i))));
  // Texts and calls are added in turn although their dates lie a month apart, so the input is not
  // in date order.
  for (int i = 0; i < 40; ++i) {
    read.push_back(item(i % 2 ? ActivityKind::smsIn : ActivityKind::smsOut,
                        DateTime::utc(2026, 1, 1).add(std::chrono::hours(i))));
    read.push_back(item(ActivityKind::call, DateTime::utc(2026, 2, 1).add(std::chrono::hours(i))));
  }
  // The newest items are added last. Cutting the list before sorting would lose them.
  for (int i = 0; i < 20; ++i)
    read.push_back(item(ActivityKind::quote, DateTime::utc(2026, 3, 1).add(std::chrono::hours(i))));
  const auto kept = newestActivity(read);
  ASSERT_EQ(kept.size(), 60u);
  int quotes = 0, calls = 0;
  for (const auto& i : kept) {
    EXPECT_NE(i.kind, ActivityKind::job);
    // A bool adds 0 or 1, so this counts the matches. With 20 quotes and 40 calls filling all 60
    // places, the texts are shown to be gone too.
    quotes += i.kind == ActivityKind::quote;
    calls += i.kind == ActivityKind::call;
  }
  EXPECT_EQ(quotes, 20);
  EXPECT_EQ(calls, 40);
  // The last quote was added with i = 19, so it stands at 19:00 on March 1 and must lead the list.
  EXPECT_EQ(kept.front().at, DateTime::utc(2026, 3, 1, 19));
}

// Statuses are matched after trimming and without regard to case, so " OUT " reads as out and "  "
// as no status. A hyphen or underscore form such as "In-Progress" finds its localized label, and
// "canceled" takes the same label as cancelled. A status without a translation is still shown, as
// in "Cotización Sent". Review requests ignore theirs.
TEST_F(ActivityTimelineTest, TitlesInBothLanguages) {
  const struct {
    ActivityKind kind;
    const char* status;
    const char* en;
    const char* es;
  } cases[] = {
      {ActivityKind::smsIn, "", "SMS in", "SMS recibido"},
      {ActivityKind::smsOut, "", "SMS out", "SMS enviado"},
      {ActivityKind::call, "inbound", "Call (in)", "Llamada (entrada)"},
      {ActivityKind::call, " OUT ", "Call (out)", "Llamada (salida)"},
      {ActivityKind::call, "outbound", "Call (out)", "Llamada (salida)"},
      {ActivityKind::call, " missed ", "Call (missed)", "Llamada (missed)"},
      {ActivityKind::call, "", "Call", "Llamar"},
      {ActivityKind::review, "sent", "Review request", "Solicitud de reseña"},
      {ActivityKind::quote, "accepted", "Quote Accepted", "Cotización Aceptado"},
      {ActivityKind::quote, "sent", "Quote Sent", "Cotización Sent"},
      {ActivityKind::quote, "  ", "Quote", "Cotización"},
      {ActivityKind::job, "In-Progress", "Job In progress", "Trabajo En curso"},
      {ActivityKind::job, "canceled", "Job Cancelled", "Trabajo Cancelado"},
      {ActivityKind::job, "", "Job", "Trabajo"},
      {ActivityKind::booking, "pending", "Booking Pending", "Reserva Pendiente"},
      {ActivityKind::booking, "", "Booking", "Reserva"},
      {ActivityKind::agreement, "active", "Agreement Active", "Acuerdo Activo"},
      {ActivityKind::agreement, "on hold", "Agreement On hold", "Acuerdo On hold"},
      {ActivityKind::agreement, "", "Agreement", "Acuerdo"},
  };
  for (const auto& c : cases) {
    // The date, minutes and body stay at their defaults, as the title is made from the kind and
    // status alone.
    const ActivityItem i{.kind = c.kind, .status = c.status};
    EXPECT_EQ(activityTitle(kEn, i), c.en) << c.status;
    EXPECT_EQ(activityTitle(kEs, i), c.es) << c.status;
  }
}

// The subtitle is mostly the item's body, with three additions: a call puts its rounded minutes
// first, a review request with no channel says it was sent, and an agreement has its frequency
// translated. Minutes are shown whenever there is a value, so 0.4 gives "0 min", while a call with
// no value shows just its body. A half rounds up: 4.5 becomes 5.
TEST_F(ActivityTimelineTest, SubtitlesInBothLanguages) {
  const struct {
    const char* what;
    ActivityItem item;
    const char* en;
    const char* es;
  } cases[] = {
      {"a call of 0 minutes without notes shows only its number",
       {.kind = ActivityKind::call, .status = "out", .body = "555-0142"},
       "555-0142",
       "555-0142"},
      {"a call's minutes come first, rounded",
       {.kind = ActivityKind::call, .minutes = 4.5, .body = "Quote · 555-0142"},
       "5 min · Quote · 555-0142",
       "5 min · Quote · 555-0142"},
      {"a call of minutes alone", {.kind = ActivityKind::call, .minutes = 0.4}, "0 min", "0 min"},
      {"a review request without a channel", {.kind = ActivityKind::review}, "sent", "enviado"},
      {"a review request with its channel",
       {.kind = ActivityKind::review, .body = "share_sheet"},
       "share_sheet",
       "share_sheet"},
      {"an agreement's frequency is localized",
       {.kind = ActivityKind::agreement, .body = "Lawn care · biweekly"},
       "Lawn care · Every two weeks",
       "Lawn care · Cada dos semanas"},
      {"only exact frequency keys",
       {.kind = ActivityKind::agreement, .body = "Weekly · daily · monthly"},
       "Weekly · Day · Monthly",
       "Weekly · Día · Mensual"},
      {"a quote's number and amount",
       {.kind = ActivityKind::quote, .body = "Q-7 · $1235"},
       "Q-7 · $1235",
       "Q-7 · $1235"},
      {"nothing else says sent", {.kind = ActivityKind::job}, "", ""},
      {"an empty text", {.kind = ActivityKind::smsOut}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(activitySubtitle(kEn, c.item), c.en);
    EXPECT_EQ(activitySubtitle(kEs, c.item), c.es);
  }
  // Each piece between separators is looked up on its own, a dot inside a piece included.
  EXPECT_EQ(localizeActivityBody(kEn, "quarterly·annual · annual"), "quarterly·annual · Annual");
  // The empty pieces at both ends survive, so the separators around the translated word stay where
  // they were.
  EXPECT_EQ(localizeActivityBody(kEs, " · quarterly · "), " · Trimestral · ");
}

// Zero has a wording of its own and one takes the singular. The time text is in local time and
// leaves out the year.
TEST_F(ActivityTimelineTest, CountLineAndTimeText) {
  EXPECT_EQ(activityCountLine(kEn, 0), "No activity yet");
  EXPECT_EQ(activityCountLine(kEs, 0), "Aún no hay actividad");
  EXPECT_EQ(activityCountLine(kEn, 1), "1 recent event");
  EXPECT_EQ(activityCountLine(kEs, 1), "1 evento reciente");
  EXPECT_EQ(activityCountLine(kEn, 60), "60 recent events");
  EXPECT_EQ(activityCountLine(kEs, 2), "2 eventos recientes");

  // 20:07 UTC is 2:07 PM in Chicago.
  const auto when = DateTime::utc(2026, 3, 5, 20, 7);
  // March 5 comes before the change to daylight saving time, so the offset is still six hours.
  EXPECT_EQ(activityTimeText(when, "en"), "Mar 5 2:07 PM");
  // The space inside "p. m." is a no-break space; an ordinary one would make this comparison fail.
  EXPECT_EQ(activityTimeText(when, "es"), "5 mar 2:07 p.\u00a0m.");
  // Already local, so nothing is shifted. Five past midnight is written with 12, not 0.
  EXPECT_EQ(activityTimeText(DateTime::local(2026, 11, 30, 0, 5), "en"), "Nov 30 12:05 AM");
  // An undated item gets an empty text, not a placeholder.
  EXPECT_EQ(activityTimeText(std::nullopt, "en"), "");
}

}  // namespace
}  // namespace app
