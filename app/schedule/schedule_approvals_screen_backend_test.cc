// The approvals screen headless against the local backend: the cards of pending requests, the
// decisions through the backend's procedure, the sick coverage that follows an approved sick day
// with the person's real name, a member who may only look, a refused review and a failed load.
#include "app/schedule/schedule_approvals_screen.h"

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

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// One call of the coverage step, as the screen made it.
struct Covered {
  PtoRequest request;
  std::string name;
};

class ScheduleApprovalsTest : public testing::OwnerBackendTest {
 protected:
  ScheduleApprovalsTest() : OwnerBackendTest({.tag = "approvals", .organization = "Leave Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The base's skip or failure ends only its own SetUp; without this check the load below would
    // run with no backend behind it.
    if (IsSkipped() || HasFatalFailure()) return;
    wait(PtoService::load(ctx()));  // the seven kinds
  }

  // Built anew on each call from the app's client, so it acts for whoever is signed in at that
  // moment.
  SyncContext ctx() const {
    SyncContext c;
    c.client = SupaLoom::client();
    c.organizationId = org_;
    return c;
  }
  // A random id with no account, profile or technician behind it, which is enough for a request
  // row; the card calls such a person "Teammate".
  std::string someone() { return value("select gen_random_uuid()::text"); }
  // Writes the row directly, past the service, so a test can start from any status, hours or proof
  // path, and returns the new id.
  std::int64_t request(const std::string& user, const std::string& kind, const std::string& from,
                       const std::string& to, double hours, const std::string& reason = "",
                       const std::string& proof = "", const std::string& status = "pending") {
    return std::stoll(
        value("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
              "ends_on, hours, status, reason, proof_url) values ($1, $2::uuid, $3, $4::date, "
              "$5::date, $6::numeric, $7, nullif($8, '<none>'), nullif($9, '')) returning id::text",
              {org_, user, kind, from, to, std::to_string(hours), status,
               reason.empty() ? "<none>" : reason, proof}));
  }
  std::string status(std::int64_t id) {
    return value("select status from public.pto_requests where id = $1::bigint",
                 {std::to_string(id)});
  }
  // Without such a grant the approval of a vacation or sick request is refused for lack of hours.
  void bank(const std::string& user, const std::string& kind, double hours) {
    wait(PtoService::grantHours(ctx(), user, kind, hours, ""));
  }
  void technicianFor(const std::string& user, const std::string& name) {
    sql("insert into public.technicians (organization_id, full_name, is_active, user_id) values "
        "($1, $2, true, $3::uuid)",
        {org_, name, user});
  }

  // A member of the organization whose profile carries the name; the app's client signs in as
  // them, so sign the owner in again.
  std::string signUpMember(const std::string& name) {
    signUp("profiled");
    // Read straight after the sign-up, while the client is still signed in as the new person.
    const std::string id = SupaLoom::client()->auth().currentUser()->id;
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'member')",
        {org_, id});
    // An empty name leaves the profile without one, which gives the case of a member nobody can
    // name.
    if (!name.empty()) named(id, name);
    return id;
  }
  // Updates the name when the user already has a profile row, so it works for the owner as well as
  // for new members.
  void named(const std::string& user, const std::string& name) {
    sql("insert into public.user_profiles (id, display_name) values ($1::uuid, $2) on conflict "
        "(id) do update set display_name = excluded.display_name",
        {user, name});
  }

  // canManage stays empty so that the app's own check decides, which is what the member's test
  // depends on. The coverage step is only recorded and answers at once, so no sheet opens over the
  // list.
  ScheduleApprovalsActions actions() {
    return {.context = [this] { return base::Future<SyncContext>::ready(ctx()); },
            .canManage = {},
            .coverSick =
                [this](BuildContext&, PtoRequest r, std::string name) {
                  covered_.push_back({std::move(r), std::move(name)});
                  return base::readyFuture();
                }};
  }
  void open(WidgetTester& t, ScheduleApprovalsActions a) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = ThemeMode::system,
                      .home = make<ScheduleApprovalsScreen>(std::move(a))}));
    settled(t);
  }
  void open(WidgetTester& t) { open(t, actions()); }
  // Waits for the spinner to go, whatever replaces it: the list, the empty notice or the failure.
  static void settled(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(keyed("approvals-loading")); }, "the requests");
  }
  // Presses a card's button ("approve" or "decline") and waits for the reload without the card.
  void press(WidgetTester& t, const std::string& button, std::int64_t id) {
    const std::string card = "approval-" + std::to_string(id);
    t.tap(keyed("approval-" + button + "-" + std::to_string(id)));
    t.pumpUntil(
        [&] {
          // The card is also missing while the spinner stands in for the list, so its absence
          // counts only once the spinner is gone. A snack bar ends the wait early, so a refusal
          // fails at the check below instead of running into the time limit.
          return !t.snackBarText().empty() ||
                 (!t.exists(keyed("approvals-loading")) && !t.exists(keyed(card)));
        },
        "the decision and the reload");
    EXPECT_EQ(t.snackBarText(), "");
  }
  // Looks within one card, since texts such as "Approve" or a person's name can stand on several.
  static bool onCard(WidgetTester& t, std::int64_t id, const std::string& text) {
    return t.exists(find::descendant(keyed("approval-" + std::to_string(id)), find::text(text)));
  }

  std::vector<Covered> covered_;
};

TEST_F(ScheduleApprovalsTest, CardsShowKindDatesPersonHoursReasonAndSummons) {
  {
    // This tester is gone before any request is added, so the empty notice belongs to an
    // organization with no rows.
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Time-off approvals")));
    EXPECT_TRUE(t.exists(find::text("Nothing waiting.")));
  }
  // Only `ann` gets a technician row, so `mate` has no known name.
  const std::string mate = someone(), ann = someone();
  technicianFor(ann, "Ann Smith");
  const auto mine = request(ownerId_, "vacation", "2027-03-01", "2027-03-01", 8, "Dentist");
  // 15.5 and, in the next row, 7.4 show the rounding both ways: 16 and 7.
  const auto two = request(mate, "personal", "2027-03-04", "2027-03-05", 15.5);
  const auto spaces = request(ann, "jury", "2027-04-01", "2027-04-01", 7.4, "   ", "  ");
  const std::string photo = wait(PtoService::uploadProof(ctx(), "\x89PNG....", "Scan.PNG"));
  const auto summons = request(ann, "jury", "2027-05-03", "2027-05-03", 8, "", photo);
  // A path of the right form in this organization's folder, but with nothing uploaded there.
  const auto missing =
      request(ann, "jury", "2027-05-10", "2027-05-10", 8, "", org_ + "/pto-missing.png");
  request(mate, "vacation", "2027-06-01", "2027-06-01", 8, "", "", "approved");
  // Rows are built only near the view; five of them at 170 take 850, so at 1400 high all are there
  // without scrolling.
  WidgetTester t({.size = {820, 1400}});
  open(t);
  EXPECT_FALSE(t.exists(find::text("Nothing waiting.")));
  EXPECT_TRUE(onCard(t, mine, "Vacation \u00b7 Mar 1, 2027"));
  EXPECT_TRUE(onCard(t, mine, "You \u00b7 8 hours"));
  EXPECT_TRUE(onCard(t, mine, "Dentist"));
  EXPECT_TRUE(onCard(t, two, "Personal \u00b7 Mar 4, 2027 \u2013 Mar 5, 2027"));
  EXPECT_TRUE(onCard(t, two, "Teammate \u00b7 16 hours"));
  EXPECT_TRUE(onCard(t, spaces, "Jury duty \u00b7 Apr 1, 2027"));
  EXPECT_TRUE(onCard(t, spaces, "Ann Smith \u00b7 7 hours"));
  EXPECT_TRUE(onCard(t, spaces, "   "));  // a reason of spaces is shown as stored
  // A proof path of spaces is no proof.
  EXPECT_FALSE(t.exists(keyed("approval-proof-" + std::to_string(spaces))));
  EXPECT_TRUE(onCard(t, summons, "View summons"));
  EXPECT_EQ(t.count(find::textContaining("Vacation \u00b7 Jun")), 0u);  // decided already
  for (const auto id : {mine, two, spaces, summons, missing}) {
    EXPECT_TRUE(t.exists(keyed("approval-approve-" + std::to_string(id))));
    EXPECT_TRUE(t.exists(keyed("approval-decline-" + std::to_string(id))));
  }

  // The photo opens in a dialog (this tester loads no network images) that Close closes.
  t.tap(keyed("approval-proof-" + std::to_string(summons)));
  // The dialog and the failed picture arrive one after the other: first the link has to be
  // fetched, then the image tried.
  t.pumpUntil([&] { return t.exists(keyed("approval-proof-close")); }, "the summons");
  t.pumpUntil([&] { return t.exists(find::text("The photo could not be loaded.")); },
              "the image's failure");
  t.tap(keyed("approval-proof-close"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(keyed("approval-proof-close")));

  // A photo that is not stored gets no link: the error, and no dialog.
  t.tap(keyed("approval-proof-" + std::to_string(missing)));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the link refused");
  EXPECT_FALSE(t.exists(keyed("approval-proof-close")));
}

TEST_F(ScheduleApprovalsTest, ApprovingASickDayCoversItWithTheRealNameAndNothingElseDoes) {
  // The bank is kept for members only.
  const std::string tech = signUpMember(""), stranger = signUpMember(""),
                    profiled = signUpMember("Pat Lee");
  // Each sign-up left the app's client with the new member; granting hours and approving need the
  // owner again.
  signInOwner();
  technicianFor(tech, "Ann Smith");
  named(ownerId_, "Olive Owner");
  // Who asked, and the name their coverage is arranged under.
  const struct {
    const char* who;
    std::string user;
    const char* name;
  } cases[] = {{"a technician", tech, "Ann Smith"},
               {"the owner, listed as You", ownerId_, "Olive Owner"},
               {"a member with a profile", profiled, "Pat Lee"},
               {"nobody known", stranger, "Teammate"}};
  int day = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    // The fixture is shared by the cases, so calls recorded for the previous person must go first.
    covered_.clear();
    // 24 hours are enough for the 16 approved below; the vacation grant of 8 is used up exactly.
    bank(c.user, "sick", 24);
    bank(c.user, "vacation", 8);
    // Gives each case its own February day, 2027-02-01 to 2027-02-04; the "0" before the figure
    // allows for single digits only.
    const std::string date = "2027-02-0" + std::to_string(day++);
    const auto declined = request(c.user, "sick", date, date, 8);
    const auto vacation = request(c.user, "vacation", date, date, 8);
    const auto sick = request(c.user, "sick", "2027-03-01", "2027-03-02", 16);
    WidgetTester t({.size = {820, 1400}});
    open(t);
    // Decides the two requests that must not lead to coverage first: a sick day declined and a
    // vacation approved.
    press(t, "decline", declined);
    EXPECT_EQ(status(declined), "rejected");
    press(t, "approve", vacation);
    EXPECT_EQ(status(vacation), "approved");
    EXPECT_TRUE(covered_.empty());

    press(t, "approve", sick);
    EXPECT_EQ(status(sick), "approved");
    t.pumpUntil([&] { return !covered_.empty(); }, "the coverage");  // after the name's read
    // Coverage starts after the reload and the reading of the name, so a late call from the
    // earlier decisions would show up here as a second entry.
    ASSERT_EQ(covered_.size(), 1u);
    EXPECT_EQ(covered_[0].name, c.name);
    EXPECT_EQ(covered_[0].request.id, sick);
    // The pending row on the card was not approved, so this shows that the coverage step gets the
    // record returned by the review.
    EXPECT_TRUE(covered_[0].request.isApproved());
    EXPECT_EQ(PtoService::_isoDate(covered_[0].request.endsOn), "2027-03-02");
    EXPECT_TRUE(t.exists(find::text("Nothing waiting.")));
  }
}

TEST_F(ScheduleApprovalsTest, RowsAreBuiltAsTheyComeIntoViewAndActOnTheirOwnRequest) {
  const std::string mate = someone();
  sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
      "ends_on, hours, status) select $1, $2::uuid, 'unpaid', date '2027-01-01' + i, "
      "date '2027-01-01' + i, 8, 'pending' from generate_series(0, 39) as i",
      {org_, mate});
  // The series is inserted from 1 January on, so the smallest id is that day's request; it stands
  // far down the list.
  const std::int64_t oldest = std::stoll(
      value("select min(id)::text from public.pto_requests where organization_id = $1", {org_}));
  WidgetTester t({.size = {820, 720}});
  open(t);
  // Offstage rows are counted too, so this shows that the remaining rows were not built at all
  // rather than merely hidden.
  EXPECT_LT(t.count(find::text("Approve").includingOffstage()), 40u);
  EXPECT_FALSE(t.exists(keyed("approval-" + std::to_string(oldest))));
  // Stops when the row turns up or after 40 drags; 40 x 600 is far more than the 40 x 170 = 6800
  // the rows take, so a row that never comes fails below instead of looping on.
  for (int i = 0; i < 40 && !t.exists(keyed("approval-decline-" + std::to_string(oldest))); ++i) {
    t.drag(keyed("approvals-list"), {0, -600});
    t.pumpAndSettle();
  }
  EXPECT_TRUE(onCard(t, oldest, "Unpaid \u00b7 Jan 1, 2027"));
  // A row can be built just outside the view, where a tap would miss its button.
  t.ensureVisible(keyed("approval-decline-" + std::to_string(oldest)));
  press(t, "decline", oldest);
  EXPECT_EQ(status(oldest), "rejected");
  // 39 left of 40 shows that the press decided its own row and no neighbour.
  EXPECT_EQ(value("select count(*)::text from public.pto_requests where organization_id = $1 and "
                  "status = 'pending'",
                  {org_}),
            "39");
}

TEST_F(ScheduleApprovalsTest, AMemberSeesTheRequestsWithoutApproveOrDecline) {
  const auto id = request(ownerId_, "vacation", "2027-03-01", "2027-03-01", 8);
  // The request is inserted first; from here on the app's client is a plain member, and canManage
  // answers for them.
  signInMember();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(onCard(t, id, "Vacation \u00b7 Mar 1, 2027"));
  EXPECT_FALSE(t.exists(find::text("Approve")));
  EXPECT_FALSE(t.exists(find::text("Decline")));
  EXPECT_EQ(status(id), "pending");
}

TEST_F(ScheduleApprovalsTest, ARefusedReviewSaysWhyAndKeepsTheRow) {
  // No hours in the bank.
  const auto id = request(someone(), "vacation", "2027-03-01", "2027-03-01", 8);
  WidgetTester t;
  open(t);
  // Tapped directly because press() expects the card to go and no snack bar to come, the opposite
  // of what happens here.
  t.tap(keyed("approval-approve-" + std::to_string(id)));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t.snackBarText(), "Not enough hours in the bank");
  // A refused review does not load again, so the same card stays with its buttons ready for
  // another try.
  EXPECT_TRUE(t.exists(keyed("approval-approve-" + std::to_string(id))));
  EXPECT_EQ(status(id), "pending");
}

TEST_F(ScheduleApprovalsTest, AFailedLoadShowsItsErrorAndRetryLoadsAgain) {
  const auto id = request(someone(), "vacation", "2027-03-01", "2027-03-01", 8);
  // Nothing listens on port 9 of this machine.
  auto unreachable = supabase::SupabaseClient::create("http://127.0.0.1:9", env_->anonKey);
  int calls = 0;
  ScheduleApprovalsActions a = actions();
  a.context = [&] {
    SyncContext c = ctx();
    // Only the first load gets the dead client. Retry asks for the context again, so the second
    // call receives the working one.
    if (++calls == 1) c.client = unreachable;
    return base::Future<SyncContext>::ready(c);
  };
  WidgetTester t;
  open(t, a);
  EXPECT_TRUE(t.exists(keyed("approvals-retry")));
  EXPECT_TRUE(t.exists(find::textContaining("Could not load time-off requests")));
  t.tap(keyed("approvals-retry"));
  settled(t);
  EXPECT_FALSE(t.exists(keyed("approvals-retry")));
  EXPECT_TRUE(onCard(t, id, "Teammate \u00b7 8 hours"));
  // The test made this client itself, so it also has to close it down.
  unreachable->dispose();
}

// Pictures of the list in both themes, for a developer to look at (BALTRUNE_SHOTS_DIR, else the
// test's temporary folder).
TEST_F(ScheduleApprovalsTest, PicturesOfTheListInLightAndDark) {
  const std::string ann = someone();
  technicianFor(ann, "Ann Smith");
  request(ownerId_, "vacation", "2027-03-01", "2027-03-05", 40, "Family trip");
  request(ann, "sick", "2027-03-08", "2027-03-08", 8, "Flu");
  // This path is never opened; it is there so that the card shows its "View summons" line.
  request(ann, "jury", "2027-04-12", "2027-04-13", 16, "", "org/pto-1.png");
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // open() leaves the theme to the system setting, so the tester's brightness picks the light or
    // dark one.
    WidgetTester t({.size = {820, 760}, .brightness = b});
    open(t);
    const std::string path =
        folder + "/approvals-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
