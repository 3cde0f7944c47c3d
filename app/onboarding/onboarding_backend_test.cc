// The setup wizard against the local backend, under the app's router and redirect rules: a plain
// member finishes it (which the organizations policy alone would not let them), the events land in
// analytics_events, and the router lets the user leave "/onboarding" for good.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/onboarding/onboarding_wizard.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/supabase_log_backend.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "app/wexloom/nav/nav.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Gives each test a fresh organization with a plain member signed in, the wizard under a real
// router, and direct SQL reads of what was stored. A test calls signInAsMember() before open(),
// because the router's redirect depends on who is signed in.
class OnboardingBackendTest : public testing::AppBackendTest {
 protected:
  // The base is told not to sign a user in, since the tests need a member of a new organization
  // and sign in through signInAsMember().
  OnboardingBackendTest() : AppBackendTest({.signedIn = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to be
    // tested here or the rest would run without a working backend.
    if (IsSkipped() || HasFatalFailure()) return;
    // Sends analytics to the backend, so that events() can read back what the wizard logged.
    AnalyticsService::instance().setBackend(
        std::make_shared<SupabaseAnalyticsBackend>(testing::appBackendHooks()));
  }
  void TearDown() override {
    AppBackendTest::TearDown();
    // The service is a singleton, so the backend is detached to keep later tests from logging
    // through it.
    AnalyticsService::instance().setBackend(nullptr);
  }

  // A new organization, not yet onboarded, with the app signed in as a plain member of it.
  std::string signInAsMember(const std::string& tag) {
    const std::string owner = supabase::testing::uniqueEmail(tag + "-owner");
    const std::string member = supabase::testing::uniqueEmail(tag + "-member");
    // Both accounts are created through short-lived clients of their own, apart from the client
    // that the app signs in with. They have to exist before the statements below, which find them
    // by email.
    for (const auto& email : {owner, member}) {
      auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
      EXPECT_TRUE(wait(other->auth().signUp(email, kPassword)).session);
      other->dispose();
    }
    const std::string org = supabase::testing::organizationOwnedBy(env_, owner, "Acme " + tag);
    // The user id is looked up by email in the same statement. If no user had that email the
    // insert would add no row and raise no error.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, 'member' from auth.users where email = $2",
        {org, member});
    // Comes after the membership row, because the tests expect the organization and the member
    // role to be known as soon as this returns.
    signIn(member);
    return org;
  }

  // The wizard and the dashboard under the app's router, which starts on "/".
  void open(WidgetTester& t) {
    std::vector<WxRoute> routes = {
        {.name = "Onboarding",
         .path = "/onboarding",
         .builder = [](BuildContext&, WxParameters&) { return make<OnboardingWizardWidget>(); }},
        {.name = "Home",
         .path = "/",
         .builder = [](BuildContext&,
                       WxParameters&) { return Scaffold({.body = Text("Dashboard page")}); }},
    };
    // Starts on "/" on purpose: the tests expect "/onboarding" once the frames settle, which shows
    // that the redirect took the user there.
    router_ = createRouter(AppStateNotifier::instance(),
                           {.initialRoute = "/", .routes = std::move(routes)});
    // The builder captures this local copy, so it shares ownership of the router and does not
    // depend on the fixture.
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // One string per event, name then properties, in the order of their ids. The properties are in
  // the database's text form, so expected strings must match its spacing, as in {"step": 0}.
  // Filtering by organization keeps out events from other tests.
  std::vector<std::string> events(const std::string& org) {
    std::vector<std::string> out;
    for (const auto& row :
         sql("select event_name || ' ' || properties::text as e from public.analytics_events "
             "where organization_id = $1::uuid order by id",
             {org}))
      out.push_back(row.at("e").get<std::string>());
    return out;
  }
  // Asks the database and not the app's state, so it proves that the completion was stored.
  bool completed(const std::string& org) {
    return !sql("select 1 from public.organizations where id = $1::uuid "
                "and onboarding_completed_at is not null",
                {org})
                .empty();
  }

  testing::ManagedDatabase db_;
  std::shared_ptr<Router> router_;
};

TEST_F(OnboardingBackendTest, AMemberGoesThroughTheStepsAndTheRouterLetsThemOut) {
  const std::string org = signInAsMember("wizard");
  ASSERT_TRUE(AuthService::instance().needsOnboarding());
  ASSERT_EQ(AuthService::instance().organizationContext()->role, "member");
  // The member's own update of the row is filtered out by the organizations policy.
  wait(SupaLoom::client()
           ->from("organizations")
           .update({{"onboarding_completed_at", "2026-01-01T00:00:00Z"}})
           .eq("id", org)
           .execute());
  // A row-level policy drops the row from the update without an error, so the refusal shows only
  // when the row is read back. It also proves that the completion seen later was not caused by
  // this update.
  ASSERT_FALSE(completed(org));

  WidgetTester t;
  open(t);
  EXPECT_EQ(router_->location(), "/onboarding");
  t.tap(find::byKey(ValueKey("onboarding-continue")));
  // Moving on waits for asynchronous work, so the test pumps until the text appears; the last
  // argument names what it is waiting for.
  t.pumpUntil([&] { return t.exists(find::text("You are ready")); }, "the second step");
  t.tap(find::byKey(ValueKey("onboarding-finish")));
  t.pumpUntil([&] { return router_->location() == "/"; }, "the dashboard");
  EXPECT_TRUE(t.exists(find::text("Dashboard page")));
  EXPECT_TRUE(completed(org));
  EXPECT_FALSE(AuthService::instance().needsOnboarding());
  // Steps count from 0: Continue accounts for step 0 and Finish for step 1. Merely showing a step
  // logs nothing, as the skip test confirms.
  EXPECT_EQ(events(org), (std::vector<std::string>{R"(onboarding_step {"step": 0})",
                                                   R"(onboarding_step {"step": 1})",
                                                   "onboarding_completed {}"}));
  // Leaving for anywhere else now stays there.
  router_->go("/");
  // Gives a redirect the chance to run before the location is read; without it a jump back to
  // "/onboarding" could go unnoticed.
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/");
}

// The organization is marked complete just as after the full path, but the completion event stands
// alone, although the first step was on screen.
TEST_F(OnboardingBackendTest, SkipFinishesAtOnceWithoutAStepEvent) {
  const std::string org = signInAsMember("skip");
  WidgetTester t;
  open(t);
  ASSERT_EQ(router_->location(), "/onboarding");
  t.tap(find::byKey(ValueKey("onboarding-skip")));
  t.pumpUntil([&] { return router_->location() == "/"; }, "the dashboard");
  EXPECT_TRUE(completed(org));
  EXPECT_EQ(events(org), (std::vector<std::string>{"onboarding_completed {}"}));
}

TEST_F(OnboardingBackendTest, TheProcedureRefusesOutsidersAndTouchesOnlyTheTwoColumns) {
  const std::string org = signInAsMember("outsider");
  // Made directly in SQL without any membership, so the signed-in user is an outsider to it.
  const std::string other = sql("insert into public.organizations (name) values ('Other') "
                                "returning id::text as id")
                                .at(0)
                                .at("id")
                                .get<std::string>();
  EXPECT_THROW(wait(SupaLoom::client()->rpc("complete_organization_onboarding",
                                            {{"p_organization_id", other}})),
               std::exception);
  // The error alone would not prove that nothing was written, so the row is checked too.
  EXPECT_FALSE(completed(other));
  // Read before the call and compared after it, to show that completing the setup leaves the
  // organization's name alone.
  const auto before = sql("select name from public.organizations where id = $1::uuid", {org});
  wait(SupaLoom::client()->rpc("complete_organization_onboarding", {{"p_organization_id", org}}));
  EXPECT_TRUE(completed(org));
  EXPECT_EQ(sql("select name from public.organizations where id = $1::uuid", {org}), before);
}

}  // namespace
}  // namespace app
