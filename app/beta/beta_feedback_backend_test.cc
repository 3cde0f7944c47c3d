// The feedback form and its service against the local backend: what a send stores and records,
// a refused insert and its retry, and who may read or write the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/beta/beta_feedback_service.h"
#include "app/beta/beta_feedback_test_support.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/supabase_log_backend.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "base/debug_log.h"
#include "engine/widgets/input.h"
#include "engine/widgets/slider.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;

Finder byKey(const char* key) {
  return find::byKey(ValueKey(key));
}
// The key sits on an outer widget, while the text is held by the EditableText below it.
Finder field(const char* key) {
  return find::descendant(byKey(key), find::byKind("EditableText"));
}

// Gives a test a newly signed-up user who owns a new organization. rows() and events() filter by
// that user, so rows left by other tests do not disturb the counts.
class BetaFeedbackBackendTest : public testing::AppBackendTest {
 protected:
  BetaFeedbackBackendTest() : AppBackendTest({.auth = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    // A skip or a fatal failure in the base set-up returns from that function alone, so it has to
    // be checked here before the client is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Sends usage events to the real table, where events() can read them back.
    AnalyticsService::instance().setBackend(
        std::make_shared<SupabaseAnalyticsBackend>(testing::appBackendHooks()));
    // The sink captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });

    auto signUp = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("feedback"),
                                                         "a long enough password 1"));
    ASSERT_TRUE(signUp.session);
    user_ = signUp.session->user;
    org_ =
        sql("insert into public.organizations (name, created_by) values ('Feedback Org', $1) "
            "returning id",
            {user_.id})[0]["id"];
    // Signing up gives the client its session, but AuthService is told separately. Its
    // organization context decides the organization_id of a stored row; a test below clears it and
    // gets null.
    auth().setCurrentUser(user_);
    auth().setOrganizationContext(OrganizationContext{org_, "Feedback Org", "owner"});
  }
  void TearDown() override {
    // Without a backend address the tear-down stops here. Otherwise the base goes first, while the
    // sink is still in place, so lines printed during its tear-down still go to console_.
    if (env_.url.empty()) return;
    AppBackendTest::TearDown();
    base::setDebugConsoleSink(nullptr);
    AnalyticsService::instance().setBackend(nullptr);
  }

  static AuthService& auth() { return AuthService::instance(); }
  // Reads through sql and not through the member's client, which gets no rows back from this
  // table. The casts make ids, numbers and booleans compare as strings, such as "4" or "false",
  // while a null stays null.
  Json rows() {
    return sql(
        "select organization_id::text as organization_id, what_works_well, could_improve, "
        "not_appreciated, overall_rating::text as overall_rating, screen_context, "
        "app_version, willing_to_interview::text as willing_to_interview "
        "from public.beta_feedback where user_id = $1 order by id",
        {user_.id});
  }
  // The properties arrive as JSON text; tests parse them before comparing, so spacing and member
  // order do not matter.
  Json events() {
    return sql(
        "select properties::text as properties from public.analytics_events "
        "where user_id = $1 and event_name = 'beta_feedback_submitted' order by id",
        {user_.id});
  }
  // Answers every question: the three texts, the rating moved to `rating`, the call accepted.
  void fillIn(WidgetTester& t, const std::string& worksWell, const std::string& couldImprove,
              const std::string& notAppreciated, double rating) {
    t.enterText(field("beta-works-well"), worksWell);
    t.enterText(field("beta-could-improve"), couldImprove);
    t.enterText(field("beta-not-appreciated"), notAppreciated);
    // Calls the slider's handler directly, so a test can give an exact fraction such as 1.6
    // without a drag.
    t.props<SliderProps>(byKey("beta-rating")).onChanged(rating);
    // The answer starts as no, so one tap accepts the call.
    t.tap(byKey("beta-interview"));
  }
  void send(WidgetTester& t) {
    t.tap(byKey("beta-send"));
    // The label goes away after a refusal as well as after a success, so callers must check which
    // of the two happened.
    testing::pumpUntil(t, [&] { return !t.exists(find::text("Sending…")); });
  }

  supabase::User user_;
  std::vector<std::string> console_;
  testing::FeedbackPage page_;
};

TEST_F(BetaFeedbackBackendTest, AnUntouchedFormStoresTheDefaultsAndRecordsTheEvent) {
  WidgetTester t;
  page_.open(t);
  t.tap(byKey("beta-send"));
  // The insert is under way: the button waits and cannot be pressed again.
  EXPECT_TRUE(t.exists(find::text("Sending…")));
  EXPECT_FALSE(t.props<ButtonProps>(byKey("beta-send")).enabled);
  testing::pumpUntil(t, [&] { return t.exists(find::text("Thank you for helping us improve!")); });

  Json got = rows();
  ASSERT_EQ(got.size(), 1u);
  // Compares the whole row: unanswered questions are stored as empty strings and not as null, and
  // the untouched slider counts as 4.
  EXPECT_EQ(got[0], (Json{{"organization_id", org_},
                          {"what_works_well", ""},
                          {"could_improve", ""},
                          {"not_appreciated", ""},
                          {"overall_rating", "4"},
                          {"screen_context", "beta_feedback_screen"},
                          {"app_version", "unknown"},
                          {"willing_to_interview", "false"}}));
  Json recorded = events();
  ASSERT_EQ(recorded.size(), 1u);
  // No text was entered, so has_negative is false.
  EXPECT_EQ(Json::parse(recorded[0]["properties"].get<std::string>()),
            (Json{{"rating", 4}, {"has_negative", false}}));

  // Leaving the thank-you view ends at the root route, not back at the form.
  t.tap(byKey("beta-done"));
  t.pumpAndSettle();
  EXPECT_EQ(page_.router->location(), "/");
}

TEST_F(BetaFeedbackBackendTest, TextsAreStoredTrimmedAndBlanksStillCountAgainst) {
  WidgetTester t;
  page_.open(t);
  // The input covers spaces, a tab and a newline at the ends, and a text of blanks alone. The
  // rating 1.6 has to be rounded to 2, in the row and in the event; cutting it off would give 1.
  fillIn(t, "  The dispatch board \n", "\tSearch is slow", "   ", 1.6);
  send(t);

  Json got = rows();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["what_works_well"], "The dispatch board");
  EXPECT_EQ(got[0]["could_improve"], "Search is slow");
  EXPECT_EQ(got[0]["not_appreciated"], "");
  EXPECT_EQ(got[0]["overall_rating"], "2");
  EXPECT_EQ(got[0]["willing_to_interview"], "true");
  Json recorded = events();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(Json::parse(recorded[0]["properties"].get<std::string>()),
            (Json{{"rating", 2}, {"has_negative", true}}));
}

TEST_F(BetaFeedbackBackendTest, WithoutAnOrganizationTheRowHasNoneAndTheRefusedEventIsAbsorbed) {
  // Cleared before the page opens. The user stays signed in, so the feedback itself can still be
  // stored.
  auth().setOrganizationContext(std::nullopt);
  WidgetTester t;
  page_.open(t);
  send(t);
  EXPECT_TRUE(t.exists(find::text("Thank you for helping us improve!")));
  Json got = rows();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]["organization_id"].is_null());
  // Usage events belong to an organization, so this one is refused and only printed.
  EXPECT_TRUE(events().empty());
  // Searching backwards from position 0 can match only at the start of the line, so this counts
  // lines with that prefix. Exactly one is expected for the one refused event.
  EXPECT_EQ(std::count_if(
                console_.begin(), console_.end(),
                [](const std::string& l) { return l.rfind("AnalyticsService.track: ", 0) == 0; }),
            1);
}

TEST_F(BetaFeedbackBackendTest, ARefusedInsertIsShownKeepsTheTextsAndARetryStoresOneRow) {
  // The user was taken out of the organization after the page read it.
  sql("delete from public.organization_members where organization_id = $1", {org_});
  // AuthService still holds the organization, so the form sends its id although the membership is
  // gone, and the backend refuses the row.
  WidgetTester t;
  page_.open(t);
  fillIn(t, "Offline jobs", "Sync status", "The splash", 3);
  send(t);

  EXPECT_TRUE(t.exists(find::textContaining("Could not send: ")));
  EXPECT_FALSE(t.exists(find::text("Thank you for helping us improve!")));
  EXPECT_TRUE(t.props<ButtonProps>(byKey("beta-send")).enabled);
  // The answers must survive the refusal, because the retry below sends them without filling in
  // the form again.
  EXPECT_EQ(t.props<EditableTextProps>(field("beta-works-well")).text, "Offline jobs");
  EXPECT_EQ(t.props<EditableTextProps>(field("beta-could-improve")).text, "Sync status");
  EXPECT_EQ(t.props<EditableTextProps>(field("beta-not-appreciated")).text, "The splash");
  EXPECT_EQ(t.props<SliderProps>(byKey("beta-rating")).value, 3);
  EXPECT_TRUE(rows().empty());
  // A refused insert must not be counted as submitted feedback.
  EXPECT_TRUE(events().empty());

  // Restores the membership in the database alone; the open page is not told and simply sends
  // again.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, 'owner')",
      {org_, user_.id});
  // The error's bar lies over the button until it goes.
  t.pump(std::chrono::seconds(4));
  t.pumpAndSettle();
  send(t);
  EXPECT_TRUE(t.exists(find::text("Thank you for helping us improve!")));
  Json got = rows();
  // One row after two sends: the refused attempt left nothing behind and the retry did not store a
  // duplicate.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["what_works_well"], "Offline jobs");
  EXPECT_EQ(got[0]["could_improve"], "Sync status");
  EXPECT_EQ(got[0]["not_appreciated"], "The splash");
  EXPECT_EQ(got[0]["overall_rating"], "3");
  EXPECT_EQ(got[0]["willing_to_interview"], "true");
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(BetaFeedbackBackendTest, ASendStillLandsWhenThePageClosesMeanwhile) {
  WidgetTester t;
  page_.open(t);
  t.enterText(field("beta-works-well"), "Left early");
  t.tap(byKey("beta-send"));
  // Closes the page right after the tap, while the insert is still under way.
  page_.router->pop();
  t.pumpAndSettle();
  // The closed page cannot show an outcome, so the test waits for the event in the database. The
  // row check can follow at once, because a refused insert records no event.
  testing::pumpUntil(t, [&] { return events().size() == 1u; });
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(page_.router->location(), "/");
  // Would hold an error if the finished send had touched the closed page in a way that fails.
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(BetaFeedbackBackendTest, MembersWriteOnlyTheirOwnRowsAndReadNone) {
  // Calls the service without the form, so the version given here is stored as it stands.
  wait(BetaFeedbackService::instance().submit("1.0.0+7", "a", "b", "c", 5, false));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["app_version"], "1.0.0+7");

  supabase::PostgrestQuery read = SupaLoom::client()->from("beta_feedback");
  read.select("*");
  // Reading is not answered with an error: the member's own row exists, as checked above, but the
  // list comes back empty. The refused writes below do throw.
  EXPECT_TRUE(wait(read.list()).empty());

  struct Refused {
    const char* name;
    Json row;
  };
  // The other user and organization are created for real, so a refusal cannot be put down to an id
  // that does not exist.
  const std::string stranger = sql("insert into auth.users (email) values ($1) returning id",
                                   {supabase::testing::uniqueEmail("stranger")})[0]["id"];
  const std::string otherOrg =
      sql("insert into public.organizations (name, created_by) values ('Other', $1) returning id",
          {stranger})[0]["id"];
  // The first two rows carry a rating of 3, which is in range, so the rating is not what gets them
  // refused. The last goes one above 5, the rating stored at the start of this test.
  const Refused refused[] = {
      {"as another user", {{"user_id", stranger}, {"overall_rating", 3}}},
      {"for another organization", {{"organization_id", otherOrg}, {"overall_rating", 3}}},
      {"a rating of 6", {{"overall_rating", 6}}},
  };
  for (const auto& r : refused) {
    supabase::PostgrestQuery insert = SupaLoom::client()->from("beta_feedback");
    insert.insert(r.row);
    EXPECT_THROW(wait(insert.execute()), supabase::PostgrestException) << r.name;
  }
  supabase::PostgrestQuery erase = SupaLoom::client()->from("beta_feedback");
  // Aims at the member's own row, so the refusal shows that even its author may not delete it.
  erase.deleteRows().eq("user_id", user_.id);
  EXPECT_ANY_THROW(wait(erase.execute()));
  EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace app
