// The schedule hub headless against the local backend: the empty texts, the banner and the
// approvals count, the request rows and their limits, cancelling, what a member sees, a filed sick
// day that goes on to coverage, reloads on coming back and a failed load under the last snapshot.
#include "app/schedule/schedule_hub_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// The hub's widgets are found by the keys listed in its header, so changing one there breaks the
// lookups here.
Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}
std::string rowKey(std::int64_t id) {
  return "hub-request-" + std::to_string(id);
}

// One call to the coverage action. loadsBefore is the number of loads started by then, which shows
// whether coverage came before or after the reload.
struct Covered {
  PtoRequest request;
  std::string name;
  int loadsBefore = 0;
};

// Runs the real screen and PtoService against a fresh organization and replaces only what would
// leave the page: routes and the coverage sheet. Helpers write rows straight into the database, so
// a test can set up states that the service would not produce in one step.
class ScheduleHubTest : public testing::OwnerBackendTest {
 protected:
  ScheduleHubTest() : OwnerBackendTest({.tag = "hub", .organization = "Hub Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The base class may skip or fail its own setup; without its backend the load below would only
    // add a second, misleading error.
    if (IsSkipped() || HasFatalFailure()) return;
    wait(PtoService::load(ctx()));  // the seven kinds
  }

  // Built anew on each call, so it picks up the client and organization of that moment.
  SyncContext ctx() const {
    SyncContext c;
    c.client = SupaLoom::client();
    c.organizationId = org_;
    return c;
  }
  // A random user id without a profile or technician row. The hub knows no name for such a person
  // and shows "Teammate" until technicianFor() adds one.
  std::string someone() { return value("select gen_random_uuid()::text"); }
  // Inserts the request directly, past the service's checks and automatic approval, so the status
  // is exactly the one given. Hours travel as text, 7.5 as "7.500000", and the cast makes them
  // numeric again.
  std::int64_t request(const std::string& user, const std::string& kind, const std::string& from,
                       const std::string& to, double hours, const std::string& status) {
    return std::stoll(
        value("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
              "ends_on, hours, status) values ($1, $2::uuid, $3, $4::date, $5::date, "
              "$6::numeric, $7) returning id::text",
              {org_, user, kind, from, to, std::to_string(hours), status}));
  }
  std::string status(std::int64_t id) {
    return value("select status from public.pto_requests where id = $1::bigint",
                 {std::to_string(id)});
  }
  // Days count from the database's current date and not from this machine's clock, so "today"
  // means the same to the test data and to queries using current_date. day(-1) is yesterday,
  // day(3) three days ahead.
  std::string day(int offset) {
    return value("select (current_date + $1::int)::text", {std::to_string(offset)});
  }
  void technicianFor(const std::string& user, const std::string& name) {
    sql("insert into public.technicians (organization_id, full_name, is_active, user_id) values "
        "($1, $2, true, $3::uuid)",
        {org_, name, user});
  }
  // Writes the display name whether or not the user already has a profile row; a plain insert
  // would fail on an existing id.
  void named(const std::string& user, const std::string& name) {
    sql("insert into public.user_profiles (id, display_name) values ($1::uuid, $2) on conflict "
        "(id) do update set display_name = excluded.display_name",
        {user, name});
  }

  // Routes are not followed: each push is recorded and its page stays open until closed().
  ScheduleHubActions actions() {
    // canManage and requestSheet stay empty, so the hub's own defaults serve them: the role comes
    // from the real sign-in. The context action counts loads and, once unreachable_ is set, hands
    // out that client with the same organization, so the load fails in its requests and not while
    // getting the context.
    return {.context =
                [this] {
                  ++loads_;
                  SyncContext c = ctx();
                  if (unreachable_) c.client = unreachable_;
                  return base::Future<SyncContext>::ready(c);
                },
            .canManage = {},
            .open =
                [this](BuildContext&, std::string location) {
                  opened_.push_back(location);
                  page_ = std::make_unique<base::Completer<void>>();
                  return page_->future();
                },
            .requestSheet = {},
            .coverSick =
                [this](BuildContext&, PtoRequest r, std::string name) {
                  covered_.push_back({std::move(r), std::move(name), loads_});
                  return base::readyFuture();
                }};
  }
  void open(WidgetTester& t, ScheduleHubActions a) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = ThemeMode::system,
                      .home = make<ScheduleHubScreen>(std::move(a))}));
    settled(t);
  }
  void open(WidgetTester& t) { open(t, actions()); }
  // Waits only for the spinner to go, which also happens after a failed load. Tests that care
  // check "hub-error" themselves.
  static void settled(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(keyed("hub-loading")); }, "the snapshot");
  }
  // Closes the page the hub pushed last and waits for the reload that follows.
  void closed(WidgetTester& t) {
    // The count is taken before completing the page, since the reload may start within complete().
    // Waiting for the spinner alone would pass at once, as it is not showing yet. This suits only
    // the rules, the approvals and the banner; other tiles do not reload and the wait would run
    // out.
    const int before = loads_;
    page_->complete();
    t.pumpUntil([&] { return loads_ > before && !t.exists(keyed("hub-loading")); }, "the reload");
  }
  static bool onRow(WidgetTester& t, std::int64_t id, const std::string& text) {
    return t.exists(find::descendant(keyed(rowKey(id)), find::text(text)));
  }

  int loads_ = 0;
  std::shared_ptr<supabase::SupabaseClient> unreachable_;
  std::vector<std::string> opened_;
  // Replaced on every push, so only the page opened last can be closed.
  std::unique_ptr<base::Completer<void>> page_;
  std::vector<Covered> covered_;
};

TEST_F(ScheduleHubTest, WithoutAnOrganizationBothListsAreEmptyAndNothingWaits) {
  // A pending request exists in the owner's organization, so the missing banner shows that a
  // context without an organization does not pick it up.
  request(someone(), "vacation", day(3), day(3), 8, "pending");
  ScheduleHubActions a = actions();
  // Replaces the counting context action, so loads_ stays at zero in this test.
  a.context = [this] {
    SyncContext c = ctx();
    c.organizationId.reset();
    return base::Future<SyncContext>::ready(c);
  };
  WidgetTester t({.size = {820, 1400}});
  open(t, a);
  EXPECT_TRUE(t.exists(find::text("Schedule & time")));
  EXPECT_TRUE(
      t.exists(find::text("Balances show up after the first accrual run. Pull to refresh.")));
  EXPECT_TRUE(t.exists(find::text("Nobody is out. Request time off when you need a day.")));
  EXPECT_TRUE(t.exists(find::descendant(keyed("hub-approvals"), find::text("Nothing waiting"))));
  EXPECT_FALSE(t.exists(keyed("hub-banner")));
  EXPECT_FALSE(t.exists(keyed("hub-error")));
}

// The rounds of requests between opening the hub and its lists showing: a request added in series
// shows here. One call seeds the policies, accrues and answers the policies and balances; the
// requests and names go out beside it.
TEST_F(ScheduleHubTest, ItsListsTakeOneRoundOfRequests) {
  const auto mine = request(ownerId_, "vacation", day(3), day(3), 8, "pending");
  // Created after the setup, so only the hub's own requests are counted, and before open(), so the
  // first one is not missed.
  http::testing::ClientRounds rounds;
  WidgetTester t({.size = {820, 1400}});
  open(t);
  // Requests sent side by side make one round; awaiting one before sending the next would make
  // two. The number of requests is printed on failure only.
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
  EXPECT_TRUE(t.exists(keyed(rowKey(mine))));
}

// The two requests are in the person's own list, which is enough to hold back the empty text, but
// neither is pending, so no row is built for them. The section then shows its heading alone.
TEST_F(ScheduleHubTest, OnlyYourDecidedRequestsShowNeitherRowsNorTheEmptyText) {
  const auto declined = request(ownerId_, "vacation", day(3), day(3), 8, "rejected");
  const auto cancelled = request(ownerId_, "vacation", day(5), day(5), 8, "cancelled");
  WidgetTester t({.size = {820, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Upcoming time off")));
  EXPECT_FALSE(t.exists(find::text("Nobody is out. Request time off when you need a day.")));
  EXPECT_FALSE(t.exists(keyed(rowKey(declined))));
  EXPECT_FALSE(t.exists(keyed(rowKey(cancelled))));
}

TEST_F(ScheduleHubTest, TheBannerAndTheApprovalsTileCountTheOrganizationsPendingRequests) {
  const std::string mate = someone();
  const struct {
    const char* banner;
    const char* waiting;
  } cases[] = {{"1 time-off request needs a yes or no", "1 waiting"},
               {"2 time-off requests need a yes or no", "2 waiting"}};
  int n = 0;
  // Requests stay in the database from one turn to the next while the widget tester is new: the
  // first turn sees one pending request, the second two. That covers the singular and the plural
  // wording.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banner);
    ++n;
    const auto id = request(mate, "vacation", day(10 + n), day(10 + n), 8, "pending");
    WidgetTester t({.size = {820, 1400}});
    open(t);
    EXPECT_TRUE(t.exists(find::descendant(keyed("hub-banner"), find::text(c.banner))));
    EXPECT_TRUE(t.exists(find::descendant(keyed("hub-approvals"), find::text(c.waiting))));
    // A teammate's pending request only counts; it is never listed.
    EXPECT_FALSE(t.exists(keyed(rowKey(id))));
    // Cleared so that the comparison below sees this turn's push alone. The page is left open, so
    // no reload follows.
    opened_.clear();
    t.tap(keyed("hub-banner"));
    t.pumpAndSettle();
    EXPECT_EQ(opened_, std::vector<std::string>{"/schedule/approvals"});
  }
}

TEST_F(ScheduleHubTest, RowsListEightUpcomingLeavesThenFiveOfYourPendingRequests) {
  const std::string ann = someone(), stranger = someone();
  technicianFor(ann, "Ann Smith");
  wait(PtoService::grantHours(ctx(), ownerId_, "vacation", 7.5, ""));
  // Nine approved leaves of others, the latest first day first; the earliest is left out.
  std::vector<std::int64_t> upcoming;
  for (int i = 0; i < 9; ++i) {
    // First days run from 20 to 44 in steps of three. With the latest first, the limit of eight
    // drops day 20, which is upcoming[0]. Even places belong to Ann and odd ones to the person
    // without a name.
    const std::string first = day(20 + 3 * i);
    upcoming.push_back(request(i % 2 ? stranger : ann, "vacation", first, first, 8, "approved"));
  }
  // Six of my pending requests; the earliest is left out. A declined one is never listed.
  std::vector<std::int64_t> mine;
  for (int i = 0; i < 6; ++i) {
    // Days 60 to 65, six requests against a limit of five, so day 60, mine[0], falls away.
    const std::string first = day(60 + i);
    mine.push_back(request(ownerId_, "personal", first, first, 8, "pending"));
  }
  const auto declined = request(ownerId_, "personal", day(80), day(80), 8, "rejected");
  // Taller than in the other tests, to make room for the thirteen request rows under the tiles.
  WidgetTester t({.size = {820, 3000}});
  open(t);
  EXPECT_FALSE(t.exists(keyed(rowKey(upcoming[0]))));
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(t.exists(keyed(rowKey(upcoming[i])))) << i;
  EXPECT_FALSE(t.exists(keyed(rowKey(mine[0]))));
  for (int i = 1; i < 6; ++i) {
    EXPECT_TRUE(t.exists(keyed(rowKey(mine[i])))) << i;
    EXPECT_TRUE(t.exists(keyed("hub-cancel-" + std::to_string(mine[i])))) << i;
  }
  EXPECT_FALSE(t.exists(keyed(rowKey(declined))));
  // upcoming[2] is Ann's, whose name comes from her technician row; upcoming[1] belongs to the
  // stranger and falls back to "Teammate". Approved leave of others has no cancel button, though
  // the viewer is the owner.
  EXPECT_TRUE(onRow(t, upcoming[2], "Ann Smith \u00b7 8 hrs \u00b7 Approved"));
  EXPECT_TRUE(onRow(t, upcoming[1], "Teammate \u00b7 8 hrs \u00b7 Approved"));
  EXPECT_FALSE(t.exists(keyed("hub-cancel-" + std::to_string(upcoming[2]))));
  EXPECT_TRUE(onRow(t, mine[5], "You \u00b7 8 hrs \u00b7 Waiting for approval"));
  EXPECT_FALSE(t.exists(find::text("Nobody is out. Request time off when you need a day.")));
  // The chip keeps the half hour.
  EXPECT_TRUE(t.exists(find::text("7.5 hrs")));
}

TEST_F(ScheduleHubTest, RowsShowDatesAndRoundedHoursAndYourStartedLeaveCanBeCancelledOrRefused) {
  // Leave that began yesterday and ends tomorrow still counts as upcoming and can be cancelled.
  // Its 7.5 hours read "8 hrs" on the row, because rows round to whole hours where the balance
  // chips keep a decimal.
  const auto started = request(ownerId_, "vacation", day(-1), day(1), 7.5, "approved");
  const auto oneDay = request(ownerId_, "sick", day(5), day(5), 8, "auto_approved");
  const std::string mate = someone();
  const auto theirs = request(mate, "vacation", day(3), day(3), 8, "approved");
  WidgetTester t({.size = {820, 1600}});
  open(t);
  // The expected dates come from the same database clock as the requests. FM drops the padding, so
  // the fifth of a month reads "5" and not "05", as on the row.
  const std::string first = value("select to_char(current_date - 1, 'Mon FMDD')");
  const std::string last = value("select to_char(current_date + 1, 'Mon FMDD')");
  const std::string five = value("select to_char(current_date + 5, 'Mon FMDD')");
  EXPECT_TRUE(onRow(t, started, "Vacation \u00b7 " + first + " \u2013 " + last));
  EXPECT_TRUE(onRow(t, started, "You \u00b7 8 hrs \u00b7 Approved"));
  EXPECT_TRUE(onRow(t, oneDay, "Sick \u00b7 " + five));
  EXPECT_TRUE(onRow(t, oneDay, "You \u00b7 8 hrs \u00b7 Approved automatically"));
  EXPECT_FALSE(t.exists(keyed("hub-cancel-" + std::to_string(theirs))));

  t.tap(keyed("hub-cancel-" + std::to_string(started)));
  // Stops on a message as well as on success, so a refusal fails the check below with its text
  // instead of running out of time. The row is also gone while the spinner shows, which is why
  // settled() must follow before anything on the list is checked.
  t.pumpUntil([&] { return !t.snackBarText().empty() || !t.exists(keyed(rowKey(started))); },
              "the cancellation and the reload");
  settled(t);
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_EQ(status(started), "cancelled");
  EXPECT_FALSE(t.exists(keyed(rowKey(started))));
  EXPECT_TRUE(t.exists(keyed(rowKey(oneDay))));

  // Declined elsewhere since the hub loaded: the backend's refusal, and the row stays.
  sql("update public.pto_requests set status = 'rejected' where id = $1::bigint",
      {std::to_string(oneDay)});
  // The hub still holds the snapshot in which this request was approved, so its cancel button is
  // there to press. A refusal does not reload, so the button remains although the database already
  // says rejected.
  t.tap(keyed("hub-cancel-" + std::to_string(oneDay)));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t.snackBarText(), "This request cannot be cancelled");
  EXPECT_TRUE(t.exists(keyed("hub-cancel-" + std::to_string(oneDay))));
  EXPECT_EQ(status(oneDay), "rejected");
}

TEST_F(ScheduleHubTest, AMemberSeesNoBannerNoRulesAndNoApprovals) {
  // Gives the organization something to approve: an owner would see the banner here, as an earlier
  // test shows.
  request(ownerId_, "vacation", day(4), day(4), 8, "pending");
  // Has to come before the hub opens, since the role and the snapshot both follow the current
  // sign-in.
  signInMember();
  WidgetTester t({.size = {820, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(keyed("hub-time-card")));
  EXPECT_TRUE(t.exists(keyed("hub-who-is-off")));
  EXPECT_FALSE(t.exists(keyed("hub-banner")));
  EXPECT_FALSE(t.exists(keyed("hub-rules")));
  EXPECT_FALSE(t.exists(keyed("hub-approvals")));
  t.tap(keyed("hub-who-is-off"));
  t.pumpAndSettle();
  EXPECT_EQ(opened_, std::vector<std::string>{"/schedule/availability"});
}

TEST_F(ScheduleHubTest, AnAutomaticallyApprovedSickDayGoesOnToCoverageAfterTheReload) {
  named(ownerId_, "Olive Owner");
  wait(PtoService::grantHours(ctx(), ownerId_, "sick", 16, ""));
  wait(PtoService::grantHours(ctx(), ownerId_, "vacation", 16, ""));
  // The same filing with two kinds. Vacation stays pending and must not lead to coverage; sick
  // leave is approved at once and must. The days differ because the first request is still in the
  // database during the second turn.
  const struct {
    const char* kind;
    int offset;
    bool covered;
  } cases[] = {{"vacation", 7, false}, {"sick", 9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    covered_.clear();
    // Starts the count again, so that opening the hub is load 1 and the reload after filing is
    // load 2 in both turns.
    loads_ = 0;
    std::optional<std::int64_t> filed;
    ScheduleHubActions a = actions();
    // Stands in for the sheet but files through the real service, so the status comes from the
    // backend and not from the test.
    a.requestSheet = [&, this](BuildContext&, std::vector<PtoPolicy>) {
      auto first = *ptoParseDay(base::Json(day(c.offset)));
      // The inner lambda captures nothing and takes its values as parameters, because a coroutine
      // copies its parameters into its frame while captures would stay in the lambda object, which
      // is gone after the call. `out` points at `filed`, which outlives the tester.
      return [](SyncContext ctx, std::string kind, base::DateTime d,
                std::optional<std::int64_t>* out) -> base::Future<std::optional<PtoRequest>> {
        PtoRequest r = co_await PtoService::request(ctx, kind, d, d, 8, "", std::nullopt);
        *out = r.id;
        co_return r;
      }(ctx(), c.kind, first, &filed);
    };
    WidgetTester t({.size = {820, 1600}});
    open(t, a);
    ASSERT_EQ(loads_, 1);
    t.tap(keyed("hub-request"));
    // The id is set before the sheet's result returns, but the row can appear only with the
    // reloaded snapshot, so this waits for both filing and reload.
    t.pumpUntil([&] { return filed && t.exists(keyed(rowKey(*filed))); }, "the filed request");
    // Lets whatever follows the reload run, so that an unwanted coverage call would be recorded
    // before the vacation case checks that there is none.
    t.pumpAndSettle();
    if (!c.covered) {
      EXPECT_EQ(status(*filed), "pending");
      EXPECT_TRUE(covered_.empty());
      continue;
    }
    t.pumpUntil([&] { return !covered_.empty(); }, "the coverage");
    ASSERT_EQ(covered_.size(), 1u);
    EXPECT_EQ(covered_[0].request.id, *filed);
    // The profile's display name, although the viewer filed the request and their row reads "You".
    EXPECT_EQ(covered_[0].name, "Olive Owner");
    // Two loads had started when coverage was called: the opening one and the reload. Calling
    // coverage before the reload would record 1.
    EXPECT_EQ(covered_[0].loadsBefore, 2);
    EXPECT_EQ(status(*filed), "auto_approved");
  }
}

TEST_F(ScheduleHubTest, ComingBackFromRulesOrApprovalsReloadsAndAFailedLoadKeepsTheLastSnapshot) {
  const std::string mate = someone();
  const auto mine = request(ownerId_, "vacation", day(2), day(2), 8, "approved");
  WidgetTester t({.size = {820, 1400}});
  open(t);
  EXPECT_FALSE(t.exists(keyed("hub-banner")));
  const struct {
    const char* tile;
    const char* route;
    const char* banner;
  } cases[] = {{"hub-rules", "/schedule/rules", "1 time-off request needs a yes or no"},
               {"hub-approvals", "/schedule/approvals", "2 time-off requests need a yes or no"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    opened_.clear();
    t.tap(keyed(c.tile));
    t.pumpAndSettle();
    EXPECT_EQ(opened_, std::vector<std::string>{c.route});
    ++n;
    // Added while the page is open, so the hub's present snapshot cannot hold it and the banner
    // can change only through the reload. The count goes from none to 1 after the rules and to 2
    // after the approvals.
    request(mate, "vacation", day(20 + n), day(20 + n), 8, "pending");
    closed(t);
    EXPECT_TRUE(t.exists(find::descendant(keyed("hub-banner"), find::text(c.banner))));
  }

  // Nothing listens on port 9 of this machine.
  unreachable_ = supabase::SupabaseClient::create("http://127.0.0.1:9", env_->anonKey);
  // The swapped client takes effect at the next load, the one that closing this page starts.
  t.tap(keyed("hub-rules"));
  t.pumpAndSettle();
  closed(t);
  ASSERT_TRUE(t.exists(keyed("hub-error")));
  // Only asks for some text, as the wording depends on how the connection fails. The row and the
  // banner's count of 2 below come from the last good load.
  EXPECT_FALSE(t.props<RawTextProps>(keyed("hub-error")).text.empty());
  EXPECT_TRUE(t.exists(keyed(rowKey(mine))));
  EXPECT_TRUE(t.exists(
      find::descendant(keyed("hub-banner"), find::text("2 time-off requests need a yes or no"))));

  // Refreshing (F5) with the backend back clears the error.
  unreachable_->dispose();
  unreachable_.reset();
  // Sent without a tap first, so it also shows that the page holds the keyboard focus after its
  // list was rebuilt.
  t.sendKey(LogicalKey::f5);
  // Four loads lie behind: opening, two returns and the failed one. Waiting for the fifth keeps
  // the check from passing before the refresh has begun.
  t.pumpUntil([&] { return loads_ >= 5 && !t.exists(keyed("hub-loading")); }, "the refresh");
  EXPECT_FALSE(t.exists(keyed("hub-error")));
  EXPECT_TRUE(t.exists(keyed(rowKey(mine))));
}

// Pictures of the hub for an owner and a member, light and dark, at 766 and 767 wide
// (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(ScheduleHubTest, PicturesOfTheHub) {
  const std::string ann = someone();
  technicianFor(ann, "Ann Smith");
  named(ownerId_, "Olive Owner");
  wait(PtoService::grantHours(ctx(), ownerId_, "vacation", 40, ""));
  wait(PtoService::grantHours(ctx(), ownerId_, "sick", 12.5, ""));
  // Data for the different looks: approved leave of a named teammate, a pending request that
  // counts in the owner's banner, and a pending one of the owner's with a cancel button.
  request(ann, "vacation", day(6), day(10), 40, "approved");
  request(ann, "sick", day(1), day(1), 8, "pending");
  request(ownerId_, "personal", day(14), day(14), 7.5, "pending");
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset; otherwise the pictures would go to the root
  // folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (const char* who : {"owner", "member"}) {
    // The sign-in changes for the rest of the test, so the owner's pictures have to come first.
    if (std::string(who) == "member") signInMember();
    for (double width : {766.0, 767.0}) {
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        WidgetTester t({.size = {width, 1000}, .brightness = b});
        open(t);
        // Gives names such as hub-owner-766-dark.png; the cast keeps std::to_string from writing
        // 766.000000. Two roles, two widths and two brightnesses make eight files.
        const std::string path = folder + "/hub-" + who + "-" +
                                 std::to_string(static_cast<int>(width)) + "-" +
                                 (b == Brightness::dark ? "dark" : "light") + ".png";
        // Checks only that the file was written. The pictures are for looking at and are not
        // compared with anything.
        EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
      }
    }
  }
}

}  // namespace
}  // namespace app
