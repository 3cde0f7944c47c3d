// Changing account on a device that holds edits the backend has not received, against the local
// backend with the data requests cut off by a fault proxy: the switcher and the login page name
// how many changes would go, Cancel keeps everything, and only "Drop and switch" empties.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/admin/accept_invite_screen.h"
#include "app/auth/login_page_test_support.h"
#include "app/auth/multi_session_manager.h"
#include "app/auth/profile_switcher.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/custom_code/actions/auth_sign_out.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_invite_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/app_shell.h"
#include "engine/widgets/input.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::FaultProxy;
using testing::pumpUntil;

// Two because typeJob writes two unsynced rows, a client and a job. The text is matched whole, so
// a different count fails the tests.
constexpr char kTwoDropped[] =
    "2 changes made on this device have not reached the cloud yet. Switching accounts drops them.";

// Two accounts share one device whose client reaches the backend through a proxy. A test types
// rows as one user, cuts data requests where it needs to and then changes account or organization,
// watching the rows, the question and the last user or organization recorded in the preferences.
// The app services are singletons, so SetUp and TearDown reset them around each test.
class AccountSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // Skipping leaves `env_.url` empty. TearDown still runs after a skip and uses that to stop
    // before it touches what was not set up.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    proxy_ = std::make_unique<FaultProxy>(env_.url);
    dataOnline(true);
    // The order counts: storage before the configuration saved into it, the configuration before
    // the client, the client before the services that sign in through it. The saved address is the
    // proxy's, so the app's traffic can be cut, while the sign-ups below use the backend's own
    // address.
    config().setStorage(secrets_);
    wait(config().saveConfig(proxy_->url(), env_.anonKey));
    wait(SupaLoom::initialize());
    // Ends a session that may have come with the client, so the services start signed out.
    wait(SupaLoom::client()->auth().signOut());
    accounts().resetForTesting();
    wait(accounts().initialize());
    wait(AuthService::instance().initialize());
    installUnsyncedPush();
    // Each user owns an organization of their own, so changing account changes the organization as
    // well.
    for (auto* who : {&a_, &b_}) {
      *who = testing::signUpUser(env_, "switch");
      supabase::testing::organizationOwnedBy(env_, *who, "Switch Co", true);
    }
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    // Back online first, so work still running can finish, then wait for it before the client it
    // uses is disposed. The push and the storage are detached because the singletons outlive this
    // fixture.
    dataOnline(true);
    settle();
    LocalWorkspaceService::instance().setUnsyncedPush(nullptr);
    SupaLoom::dispose();
    accounts().resetForTesting();
    config().setStorage(nullptr);
  }

  static SupabaseConfigService& config() { return SupabaseConfigService::instance(); }
  static MultiSessionManager& accounts() { return MultiSessionManager::instance(); }
  static AuthService& auth() { return AuthService::instance(); }
  static sqlite::Database& db() { return *SQLiteManager::database(); }
  // Events first, since handling one can start background work. Without this wait a check could
  // read rows or preferences that are still changing.
  void settle() {
    wait(auth().eventsHandled());
    wait(auth().backgroundWork());
  }
  // Sign-in and token requests always pass; the data requests only while online.
  void dataOnline(bool on) {
    // `on` is captured by value because the proxy calls this after the function has returned.
    // `rfind` at position 0 tests for a leading "/rest/": offline, /rest/v1/jobs is refused while
    // /auth/v1/token still passes.
    proxy_->policy = [on](const testing::ProxyRequest& r) {
      return on || r.target.rfind("/rest/", 0) != 0 ? FaultProxy::Step::kForward
                                                    : FaultProxy::Step::kRefuse;
    };
  }
  // Signs in through the service and not the login page, so no question is shown here; rows kept
  // from another user stay for a screen to ask about.
  void signIn(const std::string& email) {
    wait(auth().signInWithEmail(email, testing::kDevicePassword));
    wait(auth().waitUntilPostLoginReady());
    settle();
  }
  // Empty when signed out.
  std::string userId() const { return auth().currentUser() ? auth().currentUser()->id : ""; }
  // A job and its client typed here by the signed-in user.
  void typeJob(const std::string& jobId) {
    const std::string org = auth().organizationContext()->organizationId;
    db().rawInsert("INSERT INTO local_clients (client_id, first_name, organization_id, synced) "
                   "VALUES ('C-7', 'Ann', ?, 0)",
                   {org})
        .get();
    db().insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", "C-7"},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"organization_id", org},
                               {"synced", 0}})
        .get();
  }
  // Counts jobs of whichever user or organization and leaves clients out: after typeJob it gives 1
  // while the question says 2.
  std::int64_t localJobs() {
    return db().rawQuery("SELECT COUNT(*) AS n FROM local_jobs").get()[0]["n"].asInteger();
  }
  // The switcher's rows are keyed by saved profile id, not user id. A missing account fails the
  // test without stopping it.
  std::string profileOf(const std::string& user) {
    for (const auto& p : accounts().profiles())
      if (p.userId == user) return p.id;
    ADD_FAILURE() << "no saved account for " << user;
    return "";
  }
  // The switcher on a page of its own, under a router with the post-login places.
  std::shared_ptr<Router> openSwitcher(WidgetTester& t) {
    auto page = [](std::string text) {
      return [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); };
    };
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"Switcher", "/switcher",
                    [](BuildContext&, const RouterState&) {
                      return Scaffold({.body = ProfileSwitcherWidget({.showWhenSingle = true})});
                    }},
                   {"Home", "/", page("Home page")},
                   {"Onboarding", "/onboarding", page("Onboarding page")},
                   {kLoginRouteName, kLoginPath, page("Login page")}},
        .initialLocation = "/switcher"});
    t.pumpWidget(App({.navigatorBuilder = [router](BuildContext&) {
      return RouterView({.router = router});
    }}));
    t.pumpAndSettle();
    return router;
  }
  // The signed-in tab shell as the app opens it, with the login page behind.
  std::shared_ptr<Router> openShell(WidgetTester& t) {
    auto router = std::make_shared<Router>(
        RouterConfig{.routes = {{"Jobs", "/",
                                 [](BuildContext&, const RouterState&) {
                                   return make<AppShell>(Text("Jobs page"), "Jobs",
                                                         PrimaryNav::entriesFor({"Jobs"}),
                                                         [](const std::string&) {});
                                 }},
                                {kLoginRouteName, kLoginPath,
                                 [](BuildContext&, const RouterState&) {
                                   return Scaffold({.body = Text("Login page")});
                                 }}},
                     .initialLocation = "/"});
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
    // A single frame: the question depends on asynchronous work, so callers pump until it shows.
    t.pump();
    return router;
  }
  // The page an invitation link opens, as the app routes it.
  std::shared_ptr<Router> openInvitation(WidgetTester& t, const std::string& token) {
    auto page = [](std::string text) {
      return [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); };
    };
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"AcceptInvite", "/accept-invite",
                    [token](BuildContext&, const RouterState&) {
                      return make<AcceptInviteScreen>(token);
                    }},
                   {"Dashboard", "/Dashboard", page("Dashboard page")},
                   {kLoginRouteName, kLoginPath, page("Login page")}},
        .initialLocation = "/accept-invite"});
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .navigatorBuilder = [router](BuildContext&) {
                        return RouterView({.router = router});
                      }}));
    t.pump();
    return router;
  }
  // Rows held for the user or organization before the present one: 2 after typeJob and a change of
  // account, 0 once they are dropped.
  std::int64_t kept() { return LocalWorkspaceService::instance().keptForPreviousOwner(); }
  // Looks for the dialog's title, so it tells that the question is open but not how many changes
  // it names.
  bool asking(WidgetTester& t) { return t.exists(find::text("Unsynced changes")); }

  supabase::testing::BackendEnv env_;
  testing::ManagedDatabase local_;
  testing::LoginPageHarness page_;  // also the preference store
  // Built in SetUp, since it needs the backend's address.
  std::unique_ptr<FaultProxy> proxy_;
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  // Emails, not ids; userId() gives the id after a sign-in.
  std::string a_, b_;
};

TEST_F(AccountSwitchTest, TheSwitcherNamesTheCountAndEmptiesOnlyOnDrop) {
  // Signing in as b first saves that account for the switcher; a comes last and is the one in use.
  signIn(b_);
  const std::string b = userId();
  signIn(a_);
  const std::string a = userId();
  ASSERT_NE(a, b);
  typeJob("J-A");
  // Cut after typing, so the rows cannot be sent before the switch and the question has to come.
  dataOnline(false);

  WidgetTester t;
  auto router = openSwitcher(t);
  t.tap(find::byKey(ValueKey("account-" + profileOf(b))));
  pumpUntil(t, [&] { return asking(t); }, "the question");
  EXPECT_TRUE(t.exists(find::text(kTwoDropped)));
  t.tap(find::byKey(ValueKey("keep-unsynced")));
  t.pumpAndSettle();
  EXPECT_FALSE(asking(t));
  EXPECT_EQ(userId(), a) << "Cancel switches nothing";
  EXPECT_EQ(localJobs(), 1);
  EXPECT_EQ(router->location(), "/switcher");

  t.tap(find::byKey(ValueKey("account-" + profileOf(b))));
  pumpUntil(t, [&] { return asking(t); }, "the question again");
  // Online only once the question is open: earlier, the rows could have been sent and nothing
  // would be asked. The switch to b can then load its data.
  dataOnline(true);
  t.tap(find::byKey(ValueKey("drop-unsynced")));
  pumpUntil(t, [&] { return router->location() == "/"; }, "the post-login route");
  settle();
  EXPECT_EQ(userId(), b);
  EXPECT_EQ(localJobs(), 0);
  EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastUserKey), b);

  // Nothing unsynced: the switch back asks nothing.
  router->go("/switcher");
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("account-" + profileOf(a))));
  // Stops on either outcome, so a question that should not come fails the check below instead of
  // running the wait out.
  pumpUntil(t, [&] { return router->location() == "/" || asking(t); }, "the switch back");
  EXPECT_FALSE(asking(t));
  settle();
  EXPECT_EQ(userId(), a);
}

TEST_F(AccountSwitchTest, AnotherUserSigningInAfterAnOfflineSignOutIsAskedFirst) {
  signIn(a_);
  const std::string a = userId();
  typeJob("J-A");
  dataOnline(false);
  // Signing out offline may throw. That is let go here, because what counts is that the rows stay.
  try {
    wait(auth().signOut());
  } catch (...) {
  }
  settle();
  ASSERT_EQ(localJobs(), 1) << "kept at sign-out";
  // Online again, yet b is still asked, because the rows belong to a.
  dataOnline(true);

  // Tall enough that the sign-in button shows without scrolling.
  WidgetTester t({.size = {1280, 800}});
  page_.open(t);
  // The first text field takes the email, the second the password. It waits for the question, so
  // it fits only sign-ins that are expected to raise one.
  auto signInOnPage = [&](const std::string& email) {
    t.enterText(find::byKind("EditableText").at(0), email);
    t.enterText(find::byKind("EditableText").at(1), testing::kDevicePassword);
    t.tap(find::byKey(ValueKey("sign-in")));
    pumpUntil(t, [&] { return asking(t); }, "the question");
  };
  signInOnPage(b_);
  EXPECT_TRUE(t.exists(find::text(kTwoDropped)));
  t.tap(find::byKey(ValueKey("keep-unsynced")));
  // The question comes after b has signed in, so Cancel has to sign b out again. Rows and last
  // user stay with a, which is why the second try is asked too.
  pumpUntil(t, [&] { return !auth().currentUser(); }, "the sign-in undone");
  settle();
  // A prefix test, so the location may carry more after the login path.
  EXPECT_EQ(page_.router->location().rfind(kLoginPath, 0), 0u);
  EXPECT_EQ(localJobs(), 1);
  EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastUserKey), a);

  signInOnPage(b_);
  t.tap(find::byKey(ValueKey("drop-unsynced")));
  pumpUntil(t, [&] { return page_.router->location().rfind(kLoginPath, 0) != 0; },
            "the post-login route");
  settle();
  EXPECT_EQ(localJobs(), 0);
  // This test does not read b's id, so it checks just that the last user is no longer a.
  EXPECT_NE(page_.prefs->getString(LocalWorkspaceService::kLastUserKey), a);
}

// The app closed while the question was open: the next start resumes the other account's session
// over the kept rows and asks again before the shell is used.
TEST_F(AccountSwitchTest, TheShellAsksAgainWhenASessionResumesOverKeptRows) {
  signIn(a_);
  const std::string a = userId();
  typeJob("J-A");
  // Signing in through the service leaves b in the session with a's two rows still kept, the state
  // a restart would find.
  signIn(b_);
  const std::string b = userId();
  ASSERT_EQ(kept(), 2);
  {
    WidgetTester t;
    auto router = openShell(t);
    pumpUntil(
        t, [&] { return asking(t); }, "the question");
    EXPECT_TRUE(t.exists(find::text(kTwoDropped)));
    t.tap(find::byKey(ValueKey("keep-unsynced")));
    pumpUntil(
        t, [&] { return router->location() == kLoginPath; }, "the login page");
    settle();
    EXPECT_FALSE(auth().currentUser()) << "Cancel signs out";
    EXPECT_EQ(localJobs(), 1);
    // With a still recorded as last user, b's next sign-in meets the kept rows again.
    EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastUserKey), a);
  }

  signIn(b_);
  ASSERT_EQ(kept(), 2);
  WidgetTester t;
  auto router = openShell(t);
  pumpUntil(
      t, [&] { return asking(t); }, "the question again");
  t.tap(find::byKey(ValueKey("drop-unsynced")));
  // Waits for both, since a closed dialog alone does not show that the rows are gone.
  pumpUntil(
      t, [&] { return !asking(t) && kept() == 0; }, "the rows dropped");
  settle();
  EXPECT_EQ(userId(), b);
  // Unlike Cancel, dropping leaves the user signed in and the shell where it was.
  EXPECT_EQ(router->location(), "/");
  EXPECT_EQ(localJobs(), 0);
  EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastUserKey), b);
}

// Accepting an invitation moves the user to another organization: the rows the one before still
// holds go up first; those that cannot are named before the workspace changes organization.
TEST_F(AccountSwitchTest, AcceptingAnInvitationAsksBeforeTheWorkspaceChangesOrganization) {
  // When the push lands there is nothing to lose and no question; when it is refused, one case
  // takes each answer.
  enum class Answer { kNoneAsked, kCancel, kDrop };
  struct Case {
    const char* what;
    bool pushLands;
    Answer answer;
  } cases[] = {
      {"pushed first", true, Answer::kNoneAsked},
      {"Cancel", false, Answer::kCancel},
      {"Drop and switch", false, Answer::kDrop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New accounts per case, as an earlier case may have moved its invitee to another
    // organization.
    const std::string inviter = testing::signUpUser(env_, "inviter");
    const std::string newOrg =
        supabase::testing::organizationOwnedBy(env_, inviter, "Inviting Co", true);
    const std::string invitee = testing::signUpUser(env_, "invitee");
    const std::string oldOrg =
        supabase::testing::organizationOwnedBy(env_, invitee, "Invitee Co", true);
    // A device no one has used yet.
    wait(db().rawDelete("DELETE FROM local_jobs"));
    wait(db().rawDelete("DELETE FROM local_clients"));
    wait(page_.prefs->remove(LocalWorkspaceService::kLastUserKey));
    wait(page_.prefs->remove(LocalWorkspaceService::kLastOrgKey));
    signIn(inviter);
    const auto sent = wait(OrganizationInviteService::instance().sendInvite(invitee, "member"));
    ASSERT_TRUE(sent.inviteUrl) << sent.error.value_or("");
    // Skips the six characters of "token=" and takes the rest of the link: one ending in token=abc
    // gives abc.
    const std::string token = sent.inviteUrl->substr(sent.inviteUrl->find("token=") + 6);
    signIn(invitee);
    // Typed before the invitation is accepted, so the job is stored under the invitee's old
    // organization.
    typeJob("J-old");
    // Reads pass, so the new organization is found; the push of the job lands or not.
    proxy_->policy = [lands = c.pushLands](const testing::ProxyRequest& r) {
      return !lands && r.method != "GET" && r.target.rfind("/rest/", 0) == 0
                 ? FaultProxy::Step::kRefuse
                 : FaultProxy::Step::kForward;
    };

    WidgetTester t;
    auto router = openInvitation(t, token);
    if (c.answer == Answer::kNoneAsked) {
      pumpUntil(t, [&] { return t.exists(find::text("Your account is ready. Redirecting…")); },
                "the accepted invitation");
      EXPECT_FALSE(asking(t));
      // Asked of the backend itself: the job arrived, and under the organization it was typed in.
      EXPECT_EQ(supabase::testing::sql(env_,
                                       "select 1 from public.jobs where organization_id = $1 "
                                       "and job_id = 'J-old'",
                                       {oldOrg})
                    .size(),
                1u);
      EXPECT_EQ(localJobs(), 0);
      EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastOrgKey), newOrg);
      // Moves the test's time on, as the redirect follows the message after a delay.
      t.pump(std::chrono::seconds(1));
      t.pumpAndSettle();
      EXPECT_EQ(router->location(), "/Dashboard");
      settle();
      // The policy needs no lifting here, because in this case it forwards everything.
      continue;
    }
    pumpUntil(t, [&] { return asking(t); }, "the question");
    EXPECT_TRUE(t.exists(find::text(kTwoDropped)));
    // The account has already joined the new organization while the workspace still names the old
    // one. That gap is what lets Cancel keep the rows.
    EXPECT_EQ(auth().organizationContext()->organizationId, newOrg);
    EXPECT_EQ(localJobs(), 1) << "kept while asking";
    EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastOrgKey), oldOrg);
    const bool drop = c.answer == Answer::kDrop;
    t.tap(find::byKey(ValueKey(drop ? "drop-unsynced" : "keep-unsynced")));
    if (drop) {
      pumpUntil(t, [&] { return !asking(t) && kept() == 0; }, "the rows dropped");
      t.pump(std::chrono::seconds(1));
      t.pumpAndSettle();
      EXPECT_EQ(router->location(), "/Dashboard");
      EXPECT_EQ(localJobs(), 0);
      EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastOrgKey), newOrg);
    } else {
      pumpUntil(t, [&] { return router->location() == kLoginPath; }, "the login page");
      settle();
      EXPECT_FALSE(auth().currentUser()) << "Cancel signs out";
      EXPECT_EQ(localJobs(), 1);
      // The old organization stays on record as the owner, so the kept job is not taken for the
      // new one's.
      EXPECT_EQ(page_.prefs->getString(LocalWorkspaceService::kLastOrgKey), oldOrg);
    }
    // Lifts the refusal of writes before the next case sends its invitation.
    dataOnline(true);
    settle();
  }
}

}  // namespace
}  // namespace app
