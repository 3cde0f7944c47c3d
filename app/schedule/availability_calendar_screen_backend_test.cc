// The availability calendar headless against the local backend: dots and rows of the shown days,
// the statuses left out, the format switch and "Today", a failed load, and page turns whose loads
// finish out of order.
#include "app/schedule/availability_calendar_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/calendar_view.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using supabase::testing::wait;

// The tests write request rows straight into the database, mount the screen in a WidgetTester
// whose clock stands at 12 May 2027, and look for the dots and cards by their widget keys. The
// screen's reads go through `read`, which numbers them in a `Reads` shared with the test and can
// fail or hold back one of them. Rows must therefore exist before `open`, and `failing` or `gated`
// must be set before the tap that starts the read.
Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

std::string iso(const DateTime& d) {
  return PtoService::_isoDate(d);
}

// The reads the screen made, and a gate that holds back the answer of one of them.
struct Reads {
  // Also the number the next read will get, counted from 0, so setting `failing` or `gated` to
  // `calls` picks the read the next tap starts. Their -1 matches no read.
  int calls = 0;
  int failing = -1;  // this read fails
  int gated = -1;    // this read answers only once the gate opens
  base::Completer<void> gate;
  // Set once the held read has passed the gate, just before it returns its rows, so a test can
  // wait for a late answer that should change nothing on the screen.
  bool gatedDone = false;
};

// The pointer comes by value so that the coroutine's own copy keeps the state alive while it is
// suspended.
base::Future<std::vector<PtoRequest>> read(std::shared_ptr<Reads> reads, SyncContext ctx,
                                           DateTime from, DateTime to) {
  // Taken before the first co_await, so numbers follow the order in which reads begin, not the
  // order in which they answer.
  const int n = reads->calls++;
  if (n == reads->failing) throw std::runtime_error("connection refused");
  std::vector<PtoRequest> rows = co_await PtoService::requestsOverlapping(ctx, from, to);
  // The gate comes after the query: the held answer carries the real rows of its own window, only
  // late.
  if (n == reads->gated) {
    co_await reads->gate.future();
    reads->gatedDone = true;
  }
  co_return rows;
}

class AvailabilityCalendarTest : public testing::OwnerBackendTest {
 protected:
  AvailabilityCalendarTest()
      : OwnerBackendTest({.tag = "availability", .organization = "Off Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // again here before the backend is used.
    if (IsSkipped() || HasFatalFailure()) return;
    wait(PtoService::load(ctx()));  // the seven kinds
  }

  SyncContext ctx() const {
    SyncContext c;
    c.client = SupaLoom::client();
    c.organizationId = org_;
    return c;
  }
  // Only an id: no member row is written for it, and a card for such a user is expected to say
  // "Teammate".
  std::string someone() { return value("select gen_random_uuid()::text"); }
  // Inserts the row directly, so a test can choose any status and user. The returned id is the N
  // of the card's key.
  std::int64_t request(const std::string& user, const std::string& kind, const DateTime& from,
                       const DateTime& to, double hours, const std::string& status) {
    return std::stoll(
        value("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
              "ends_on, hours, status) values ($1, $2::uuid, $3, $4::date, $5::date, "
              "$6::numeric, $7) returning id::text",
              {org_, user, kind, iso(from), iso(to), std::to_string(hours), status}));
  }

  // The screen's today: Wednesday 12 May 2027.
  static DateTime today() { return DateTime::local(2027, 5, 12, 10, 30); }
  // Sets the clock before the first frame, since the day the screen opens on comes from it, and
  // returns after the first load, so a later look at `calls` counts only what follows.
  void open(WidgetTester& t, Brightness brightness = Brightness::light) {
    t.clock().setUtcMicros(today().microsecondsSinceEpoch());
    AvailabilityCalendarActions a{
        .context = [this] { return base::Future<SyncContext>::ready(ctx()); },
        .requests = [reads = reads_](SyncContext c, DateTime from,
                                     DateTime to) { return read(reads, std::move(c), from, to); }};
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = make<AvailabilityCalendarScreen>(std::move(a))}));
    settled(t);
  }
  static void settled(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(keyed("availability-loading")); }, "the window");
  }
  // Uses the local date, as the screen's keys do. A key such as "availability-dot-2027-05-12-0"
  // has 29 characters and fits the buffer.
  static std::string dot(const DateTime& day, int i) {
    const DateTime l = day.toLocal();
    char text[48];
    std::snprintf(text, sizeof text, "availability-dot-%04d-%02d-%02d-%d", l.year(), l.month(),
                  l.day(), i);
    return text;
  }
  // Counts up from index 0 to the first missing key, so it also gives 0 for a day that is not on
  // the shown page.
  static int dots(WidgetTester& t, const DateTime& day) {
    int n = 0;
    while (t.exists(keyed(dot(day, n)))) ++n;
    return n;
  }
  // The switch is labelled with the format it leads to, so this works only from the week, in which
  // the screen opens.
  static void toMonth(WidgetTester& t) {
    t.tap(find::text("Month"));
    t.pumpAndSettle();
  }
  static void select(WidgetTester& t, const DateTime& day) {
    t.tap(find::byKey(calendarDayKey(day)));
    t.pumpAndSettle();
  }
  // Searches inside one card, so the same words on another request's card do not count.
  static bool onCard(WidgetTester& t, std::int64_t id, const std::string& text) {
    return t.exists(
        find::descendant(keyed("availability-request-" + std::to_string(id)), find::text(text)));
  }
  // Works on calendar fields rather than adding 24 hours, so the result is a local midnight even
  // across a clock change.
  static DateTime plusDays(const DateTime& d, int n) {
    return DateTime::local(d.year(), d.month(), d.day() + n);
  }

  std::shared_ptr<Reads> reads_ = std::make_shared<Reads>();
};

TEST_F(AvailabilityCalendarTest, DotsAndRowsOfTheShownDays) {
  // In May 2027 these are the 7th, the 10th, the 12th (the screen's today) and the 13th.
  const DateTime friday = DateTime::local(2027, 5, 7), monday = plusDays(friday, 3),
                 crowded = plusDays(friday, 5), empty = plusDays(friday, 6);
  const std::string mate = someone();
  const auto long_weekend = request(ownerId_, "vacation", friday, monday, 32, "approved");
  // Six on one day, the first (latest first day) waiting; two more that are not leave.
  std::vector<std::int64_t> six;
  six.push_back(request(mate, "sick", crowded, crowded, 7.5, "pending"));
  // First days run back from the 11th to the 7th and all end on the 12th. For i = 3 the row is
  // "personal", starts on the 9th and is the one approved automatically, later read as six[3].
  for (int i = 1; i < 6; ++i) {
    six.push_back(request(someone(), i % 2 ? "personal" : "vacation", plusDays(crowded, -i),
                          crowded, 8, i == 3 ? "auto_approved" : "approved"));
  }
  const auto cancelled = request(mate, "vacation", crowded, crowded, 8, "cancelled");
  const auto declined = request(mate, "vacation", crowded, crowded, 8, "declined");

  WidgetTester t({.size = {820, 1200}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Who is off")));
  const int loaded = reads_->calls;
  toMonth(t);
  EXPECT_TRUE(t.exists(find::text("Week")));
  EXPECT_FALSE(t.exists(find::text("Month")));
  t.tap(find::text("Week"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Month")));
  toMonth(t);
  EXPECT_EQ(reads_->calls, loaded) << "switching the format loads nothing";

  for (const DateTime& d : {friday, plusDays(friday, 1), plusDays(friday, 2), monday}) {
    // At least one, not exactly one: the crowded day's longer requests reach back here too. The
    // 7th, for example, also has the row of i = 5.
    EXPECT_GE(dots(t, d), 1) << iso(d);
    select(t, d);
    EXPECT_TRUE(onCard(t, long_weekend, "You \u00b7 Vacation")) << iso(d);
    EXPECT_TRUE(onCard(t, long_weekend, "32 hrs \u00b7 Approved")) << iso(d);
  }
  EXPECT_EQ(reads_->calls, loaded) << "selecting a day loads nothing";

  // Six requests cover this day, but the dots stop at four; the list below still names all six.
  EXPECT_EQ(dots(t, crowded), 4);
  select(t, crowded);
  EXPECT_TRUE(t.exists(find::text("Wednesday, May 12")));
  for (const auto id : six)
    EXPECT_TRUE(t.exists(keyed("availability-request-" + std::to_string(id)))) << id;
  EXPECT_TRUE(onCard(t, six[0], "Teammate \u00b7 Sick"));
  // The row holds 7.5 hours; the card shows whole hours, rounded to 8.
  EXPECT_TRUE(onCard(t, six[0], "8 hrs \u00b7 Waiting for approval"));
  EXPECT_TRUE(t.exists(find::descendant(keyed("availability-request-" + std::to_string(six[0])),
                                        find::icon(Icons::hourglass_empty.codePoint))));
  EXPECT_FALSE(t.exists(find::descendant(keyed("availability-request-" + std::to_string(six[3])),
                                         find::icon(Icons::hourglass_empty.codePoint))));
  EXPECT_TRUE(onCard(t, six[3], "8 hrs \u00b7 Approved automatically"));
  EXPECT_FALSE(t.exists(keyed("availability-request-" + std::to_string(cancelled))));
  EXPECT_FALSE(t.exists(keyed("availability-request-" + std::to_string(declined))));

  // Every request ends on the 12th or earlier, so the 13th has none.
  select(t, empty);
  EXPECT_TRUE(t.exists(find::text("Everyone is available.")));
  EXPECT_EQ(dots(t, empty), 0);
}

TEST_F(AvailabilityCalendarTest, QuickPageTurnsEndOnTheShownPagesDotsAndTodayComesBack) {
  const DateTime now = today();
  // 10 August. The first turn shows June and loads May to July, which lacks this day; the third
  // shows August and loads July to September, which has it.
  const DateTime later = DateTime::local(now.year(), now.month() + 3, 10);
  request(someone(), "vacation", later, later, 8, "approved");
  WidgetTester t({.size = {820, 1200}});
  open(t);
  toMonth(t);
  // The first of three turns answers last; its window ends before the shown month.
  reads_->gated = reads_->calls;
  const Finder next = find::icon(Icons::chevron_right.codePoint);
  // One frame per tap instead of settling, so that the next turn does not wait for the load before
  // it.
  for (int i = 0; i < 3; ++i) {
    t.tap(next);
    t.pump();
  }
  // With g the gated number, the turns are reads g, g + 1 and g + 2, hence g + 3 calls. The
  // loading mark must go although read g is still held.
  t.pumpUntil(
      [&] {
        return reads_->calls == reads_->gated + 3 && !t.exists(keyed("availability-loading"));
      },
      "the last turn's window");
  EXPECT_EQ(dots(t, later), 1);
  reads_->gate.complete();
  t.pumpUntil([&] { return reads_->gatedDone; }, "the late answer");
  // `gatedDone` is set before the rows are handed back, so more frames are needed for the answer
  // to reach the screen.
  t.pumpAndSettle();
  EXPECT_EQ(dots(t, later), 1) << "the late answer of a page no longer shown replaced the dots";
  select(t, later);
  EXPECT_TRUE(t.exists(find::text("Tuesday, August 10")));

  t.tap(keyed("availability-today"));
  settled(t);
  // Three turns and one more read for "Today".
  EXPECT_EQ(reads_->calls, reads_->gated + 4);
  EXPECT_TRUE(t.exists(find::byKey(calendarDayKey(now))));
  EXPECT_FALSE(t.exists(find::byKey(calendarDayKey(later))));
  EXPECT_TRUE(t.exists(find::text("Wednesday, May 12")));
}

TEST_F(AvailabilityCalendarTest, AFailedLoadKeepsTheDotsItHad) {
  const DateTime now = today();
  const DateTime day = DateTime::local(now.year(), now.month(), 15);
  request(someone(), "vacation", day, day, 8, "pending");
  WidgetTester t({.size = {820, 1200}});
  open(t);
  toMonth(t);
  EXPECT_EQ(dots(t, day), 1);
  reads_->failing = reads_->calls;
  // "Today" loads again even though its page is already shown, which gives a second read of the
  // same window to fail.
  t.tap(keyed("availability-today"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  EXPECT_FALSE(t.exists(keyed("availability-loading")));
  EXPECT_EQ(dots(t, day), 1);
  EXPECT_EQ(t.snackBarText(), ptoErrorMessage("connection refused"));
}

// Pictures of the week and the month at both sides of the sidebar's width, in both themes, for a
// developer to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(AvailabilityCalendarTest, PicturesOfTheCalendar) {
  // An empty variable counts as unset.
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  const std::string ann = someone();
  request(ownerId_, "vacation", DateTime::local(2027, 5, 7), DateTime::local(2027, 5, 10), 32,
          "approved");
  request(ann, "sick", DateTime::local(2027, 5, 12), DateTime::local(2027, 5, 12), 8, "pending");
  for (int i = 0; i < 5; ++i)
    request(someone(), "personal", DateTime::local(2027, 5, 11 + i % 2),
            DateTime::local(2027, 5, 14), 8, i % 3 ? "approved" : "auto_approved");
  // Outside the week of the 12th, so only the month pictures can show it.
  request(ann, "vacation", DateTime::local(2027, 5, 24), DateTime::local(2027, 5, 28), 40,
          "pending");
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (double width : {766.0, 767.0}) {
      // A new tester for each width and theme, so each starts in the week format; the rows are
      // written once and read by all four.
      WidgetTester t({.size = {width, 900}});
      open(t, b);
      const std::string name = folder + "/availability-" + std::to_string(int(width)) + "-";
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(name + "week-" + theme + ".png"));
      toMonth(t);
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(name + "month-" + theme + ".png"));
    }
  }
}

}  // namespace
}  // namespace app
