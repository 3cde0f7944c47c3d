// The login page against the local backend: password sign-in with and without an authenticator
// code, the completion route, wrong credentials, and the password-recovery link.
#include <glib.h>
#include <gtest/gtest.h>

#include "app/auth/login_page_test_support.h"
#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/mfa_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "engine/widgets/input.h"
#include "platform/http/http_client.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using testing::pumpUntil;
using supabase::testing::totpCode;
using supabase::testing::wait;
// Shared by newUser() and the tests' sign-ins, so an account made by the helper can be opened by
// any test without passing its password around.
constexpr char kPassword[] = "a long enough password 1";

// The services under test are process-wide singletons, so state left by one test would be seen by
// the next. SetUp() therefore starts each test signed out, with no saved accounts and a fresh
// secret store, and TearDown() lets go of the client and the store again.
class LoginPageBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // GTEST_SKIP returns from SetUp() here, before env_ is filled, and the test body does not run.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    // The store is swapped in before saveConfig(), so the test's settings land in memory.
    // initialize() on the client takes no address, which is why the configuration must be saved
    // first.
    config().setStorage(secrets_);
    wait(config().saveConfig(env_.url, env_.anonKey));
    wait(SupaLoom::initialize());
    // A session left over from before would otherwise count as a signed-in user, so the sign-out
    // comes before the account list is reset and AuthService starts.
    wait(auth().signOut());
    accounts().resetForTesting();
    wait(accounts().initialize());
    wait(AuthService::instance().initialize());
    MfaService::instance().clearPendingChallenge();
  }
  void TearDown() override {
    // GoogleTest calls TearDown() even after a skipped SetUp(). An empty url marks that case, in
    // which there is nothing to wait for or to release.
    if (env_.url.empty()) return;
    // Event handling and background work may still use the client, so both are waited for before
    // SupaLoom::dispose() takes it away.
    wait(AuthService::instance().eventsHandled());
    wait(AuthService::instance().backgroundWork());
    SupaLoom::dispose();
    accounts().resetForTesting();
    config().setStorage(nullptr);
  }

  static SupabaseConfigService& config() { return SupabaseConfigService::instance(); }
  static MultiSessionManager& accounts() { return MultiSessionManager::instance(); }
  static supabase::AuthClient& auth() { return SupaLoom::client()->auth(); }
  // Seconds since the epoch, as totpCode() is given them; GLib counts microseconds, so
  // 1'700'000'000'000'000 becomes 1'700'000'000.
  static std::int64_t now() { return g_get_real_time() / 1'000'000; }

  // A user made on a client of its own, so the app has seen nothing of it; with a verified
  // authenticator when a secret is asked for.
  std::string newUser(const std::string& tag, std::string* secret = nullptr) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
    auto& a = other->auth();
    // The sign-up has to bring a session at once, because the enrolment below is made as this new
    // user.
    EXPECT_TRUE(wait(a.signUp(email, kPassword)).session);
    if (secret) {
      auto factor = wait(a.mfa().enroll("Baltrune", "Authenticator app"));
      auto ch = wait(a.mfa().challenge(factor.id));
      // The previous step's code, so the current one is still unused for the sign-in.
      wait(a.mfa().verify(factor.id, ch.id, totpCode(factor.secret, now() - 30)));
      *secret = factor.secret;
    }
    // Disposed without a sign-out: the user and the verified factor stay on the backend, and only
    // this side client goes.
    other->dispose();
    return email;
  }

  // A finished call on auth() does not mean that AuthService has dealt with the event it raised.
  // Tests that bypass the page call this before they read the user, the organization or the saved
  // accounts.
  void settle() {
    wait(AuthService::instance().eventsHandled());
  }

  void signIn(WidgetTester& t, const std::string& email, const std::string& password) {
    t.enterText(find::byKind("EditableText").at(0), "  " + email + " ");
    t.enterText(find::byKind("EditableText").at(1), password);
    t.tap(find::byKey(ValueKey("sign-in")));
  }
  // Matches the start of the location, so "/LoginPage?next=%2Fjobs" counts as the login page too.
  // The tests take its turning false as the sign that the sign-in has gone through.
  bool onLoginPage() const { return page_.router->location().rfind(kLoginPath, 0) == 0; }

  supabase::testing::BackendEnv env_;
  // GoogleTest builds a new fixture for each test, so each one gets its own empty store.
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  testing::ManagedDatabase db_;
  testing::LoginPageHarness page_;
};

// Runs the same sign-in twice with next=/jobs. The first time the onboarding is due and takes
// precedence over the asked path; once the database row says it is completed, the second sign-in
// reaches /jobs.
TEST_F(LoginPageBackendTest, ASignInGoesToOnboardingFirstThenToTheAskedPath) {
  const std::string email = newUser("login");
  {
    // The inner scope ends this widget tree before the second page is opened further down.
    WidgetTester t;
    page_.open(t, "/LoginPage?next=%2Fjobs");
    signIn(t, email, kPassword);
    // Checked right after the tap, without waiting for the backend: the busy label and the
    // disabled recovery link must show while the request is still under way.
    EXPECT_TRUE(t.exists(find::text("Please wait…")));
    EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("forgot-password"))).enabled, false);
    pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
    // A new user gets a personal organization whose onboarding is still due.
    EXPECT_EQ(page_.router->location(), "/onboarding");
    ASSERT_TRUE(AuthService::instance().organizationContext());
    ASSERT_EQ(accounts().profiles().size(), 1u);
    EXPECT_EQ(accounts().profiles()[0].label, email);
    EXPECT_TRUE(accounts().profiles()[0].isActive);
  }
  // Marks the onboarding as done directly in the database. This has to come before the sign-out,
  // since the organization id is read from the context of the signed-in user.
  supabase::testing::sql(env_, "update public.organizations set onboarding_completed_at = now() "
                               "where id = $1",
                         {AuthService::instance().organizationContext()->organizationId});
  wait(AuthService::instance().signOut());
  settle();
  WidgetTester t;
  page_.open(t, "/LoginPage?next=%2Fjobs");
  signIn(t, email, kPassword);
  pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
  EXPECT_EQ(page_.router->location(), "/jobs");
  // Still one: signing in again with the same account must not add a second saved profile.
  EXPECT_EQ(accounts().profiles().size(), 1u);
}

TEST_F(LoginPageBackendTest, AWrongPasswordShowsTheBackendsMessageAndSavesNothing) {
  const std::string email = newUser("wrong");
  WidgetTester t;
  page_.open(t);
  signIn(t, email, "not the password");
  // The button reads "Please wait…" while a sign-in runs, so the return of "Sign in" marks its
  // end, whether it worked or not.
  pumpUntil(t, [&] { return t.exists(find::text("Sign in")); }, "the end of the sign-in");
  EXPECT_TRUE(t.exists(find::text("Invalid login credentials")));
  EXPECT_TRUE(onLoginPage());
  EXPECT_TRUE(accounts().profiles().empty());
  EXPECT_FALSE(AuthService::instance().currentUser());
}

TEST_F(LoginPageBackendTest, ThePageNamesItsServerAndLeadsToItsSettingsWhenItDoesNotAnswer) {
  // Set before open(), so that the page is built with the check switched on.
  page_.checkServer = true;
  {
    WidgetTester t;
    page_.open(t);
    EXPECT_TRUE(t.exists(find::text("Server: " + env_.url)));
    // The local backend answers its health check within this half second.
    const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
    // The condition is only a clock: it keeps the page pumping for 500'000 microseconds, so a
    // failed check would have time to show. Looking for the missing warning at once would prove
    // nothing.
    pumpUntil(t, [&] { return g_get_monotonic_time() > until; }, "the server check");
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("server-unreachable"))));
  }
  // Nothing listens on the discard port.
  SupaLoom::reinitialize(env_.anonKey, "http://127.0.0.1:9");
  WidgetTester t;
  page_.open(t);
  EXPECT_TRUE(t.exists(find::text("Server: http://127.0.0.1:9")));
  // Here the warning is expected, so the wait ends as soon as it appears rather than after a fixed
  // time.
  pumpUntil(t, [&] { return t.exists(find::byKey(ValueKey("server-unreachable"))); },
            "the unanswered check");
  EXPECT_TRUE(t.exists(find::text("The server does not answer.")));
  t.tap(find::byKey(ValueKey("server-settings")));
  t.pumpAndSettle();
  EXPECT_EQ(page_.router->location(), "/supabase-config");
}

// Walks one dialog through a short code, letters, a cancel and at last the right code. The
// password alone must leave the app signed out until the code is accepted.
TEST_F(LoginPageBackendTest, AnAuthenticatorAccountStopsAtTheCodeDialog) {
  std::string secret;
  const std::string email = newUser("code", &secret);
  WidgetTester t;
  page_.open(t);
  signIn(t, email, kPassword);
  pumpUntil(t, [&] { return t.exists(find::text("Authenticator code")); }, "the code dialog");
  // Nobody is signed in while the code is due, and nothing is saved.
  EXPECT_FALSE(AuthService::instance().currentUser());
  EXPECT_TRUE(accounts().profiles().empty());

  // Five digits never leave the dialog.
  t.enterText(find::byKind("EditableText").last(), "12345");
  // The length check is local, so its message is expected straight after the tap, with no wait for
  // the backend.
  t.tap(find::byKey(ValueKey("mfa-verify")));
  EXPECT_TRUE(t.exists(find::text("Enter the 6-digit code from your app.")));
  // Letters cannot be typed at all.
  t.enterText(find::byKind("EditableText").last(), "12a4");
  // The field drops the letter and keeps the rest in order: "12a4" becomes "124".
  EXPECT_EQ(t.props<EditableTextProps>(find::byKind("EditableText").last()).text, "124");

  // Cancel signs out and the page stays as it was.
  t.tap(find::byKey(ValueKey("mfa-cancel")));
  // The cancel ends the password session on the backend client too, which takes a moment; the
  // checks below hold only after that.
  pumpUntil(t, [&] { return !auth().currentSession(); }, "the sign-out");
  EXPECT_TRUE(onLoginPage());
  EXPECT_FALSE(t.exists(find::text("Authenticator code")));
  EXPECT_FALSE(MfaService::instance().pendingFactorId());
  EXPECT_TRUE(t.exists(find::text("Sign in")));

  // The right code completes the sign-in.
  signIn(t, email, kPassword);
  pumpUntil(t, [&] { return t.exists(find::text("Authenticator code")); }, "the code dialog");
  // The code is worked out when it is typed, not earlier, so it belongs to the current time step.
  // newUser() spent the step before it.
  t.enterText(find::byKind("EditableText").last(), totpCode(secret, now()));
  t.tap(find::byKey(ValueKey("mfa-verify")));
  pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
  // "aal1" is a session from the password alone, "aal2" one where a second factor was verified as
  // well.
  EXPECT_EQ(auth().currentSession()->aal(), "aal2");
  EXPECT_EQ(AuthService::instance().currentUser()->email, email);
  EXPECT_EQ(accounts().profiles().size(), 1u);
}

// Covers a saved session that was complete when it was kept but is no longer enough, because the
// account gained a factor on another client in between.
TEST_F(LoginPageBackendTest, TheSwitcherShowsTwoAccountsAndASwitchToAFactorAddedMeanwhileAsksForTheCode) {
  const std::string ann = newUser("ann");
  const std::string bob = newUser("bob");
  // Bob signs in here, then sets up an authenticator elsewhere: his kept session is only aal1.
  wait(auth().signInWithPassword(bob, kPassword));
  // Bob has to be saved as an account before Ann signs in, or there would be no second entry to
  // switch to.
  settle();
  {
    // A height of 800 is well above kCompactHeight (520), so a missing switcher here is due to the
    // single account and not to the compact layout.
    WidgetTester t({.size = {1280, 800}});
    page_.open(t);
    EXPECT_FALSE(t.exists(find::text("Add another account"))) << "one saved account";
  }
  std::string secret;
  {
    auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
    auto& a = other->auth();
    wait(a.signInWithPassword(bob, kPassword));
    auto factor = wait(a.mfa().enroll("Baltrune", "Authenticator app"));
    auto ch = wait(a.mfa().challenge(factor.id));
    // The code of the step before, as in newUser(), keeps the current one unused for the dialog
    // below. With 30-second steps, second 1000 lies in step 33, while 970 gives the code of step
    // 32.
    wait(a.mfa().verify(factor.id, ch.id, totpCode(factor.secret, now() - 30)));
    secret = factor.secret;
    other->dispose();
  }
  // Ann signs in without Bob signing out first, so his session stays among the saved accounts.
  wait(auth().signInWithPassword(ann, kPassword));
  settle();
  ASSERT_EQ(accounts().profiles().size(), 2u);
  // The switcher's entries are keyed by profile id, not by address, so Bob's id is looked up
  // through his label.
  std::string bobId;
  for (const auto& p : accounts().profiles())
    if (p.label == bob) bobId = p.id;

  WidgetTester t({.size = {1280, 800}});
  page_.open(t);
  EXPECT_TRUE(t.exists(find::text(ann)));
  EXPECT_TRUE(t.exists(find::text(bob)));
  EXPECT_TRUE(t.exists(find::text("Signed in")));
  EXPECT_TRUE(t.exists(find::text("Tap to switch")));
  t.tap(find::byKey(ValueKey("account-" + bobId)));
  pumpUntil(t, [&] { return t.exists(find::text("Authenticator code")); }, "the code dialog");
  // Nothing of Ann stays while Bob's code is due.
  settle();
  // Ann was signed in a moment ago. If her user or organization were still set, the page would act
  // for her while Bob's sign-in is half done.
  EXPECT_FALSE(AuthService::instance().currentUser());
  EXPECT_FALSE(AuthService::instance().organizationContext());

  t.enterText(find::byKind("EditableText").last(), totpCode(secret, now()));
  t.tap(find::byKey(ValueKey("mfa-verify")));
  pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
  EXPECT_EQ(AuthService::instance().currentUser()->email, bob);
  EXPECT_EQ(auth().currentSession()->aal(), "aal2");
  ASSERT_TRUE(AuthService::instance().organizationContext());
  // The app state keeps its own copy of the organization id, which must follow the switch to Bob.
  EXPECT_EQ(WxAppState::instance().organizationId,
            AuthService::instance().organizationContext()->organizationId);
}

TEST_F(LoginPageBackendTest, AuthEventsAreHandledInTheOrderTheyCame) {
  const std::string email = newUser("events");
  const std::string userId =
      supabase::testing::sql(env_, "select id from auth.users where email = $1", {email})[0]["id"];
  // Gives the signed-in event an organization to load, so that its handling can still be running
  // when the sign-out arrives.
  supabase::testing::sql(env_, "insert into public.organizations (name, created_by) values ($1, $2)",
                         {"Events", userId});
  // Signed out while the signed-in event still loads the organization: the sign-out wins.
  wait(auth().signInWithPassword(email, kPassword));
  // No settle() between the two calls, so both events are queued before either has to be finished.
  wait(auth().signOut());
  settle();
  EXPECT_FALSE(AuthService::instance().currentUser());
  EXPECT_FALSE(AuthService::instance().organizationContext());
  // A late result of the first event would show up here as an organization without a user.
  EXPECT_FALSE(WxAppState::instance().organizationId);

  // And in order the other way round: the later sign-in is what stays.
  wait(auth().signInWithPassword(email, kPassword));
  settle();
  ASSERT_TRUE(AuthService::instance().organizationContext());
  EXPECT_EQ(WxAppState::instance().organizationId,
            AuthService::instance().organizationContext()->organizationId);
}

// A reader that always matches.
class MatchingReader : public device::Biometrics {
 public:
  base::Future<bool> isDeviceSupported() override { return yes(); }
  base::Future<bool> canCheckBiometrics() override { return yes(); }
  base::Future<bool> authenticate(const std::string&, const device::BiometricPromptOptions&) override {
    return yes();
  }

 private:
  // Returns a future that is already completed, so the prompt counts as passed without a device or
  // a person.
  static base::Future<bool> yes() {
    base::Completer<bool> c;
    c.complete(true);
    return c.future();
  }
};

// A matching fingerprint only gives back the kept session. As that one came from a password alone,
// the code must still be asked for before anyone counts as signed in.
TEST_F(LoginPageBackendTest, ABiometricUnlockOfAnAuthenticatorAccountAsksForTheCode) {
  std::string secret;
  const std::string email = newUser("bio", &secret);
  // The kept session is a password one of this factor account: aal1.
  auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
  // The session is copied out before its client is disposed, because its refresh token and user id
  // are needed below.
  const auto kept = *wait(other->auth().signInWithPassword(email, kPassword)).session;
  other->dispose();
  // Writes the token, the user id and the enabled flag by hand, as if biometric sign-in had been
  // set up earlier. They must be there before the page opens for it to make the offer.
  page_.biometricStore->entries()[BiometricAuthService::kRefreshTokenKey] = kept.refreshToken;
  page_.biometricStore->entries()[BiometricAuthService::kUserIdKey] = kept.user.id;
  wait(page_.prefs->setBool(BiometricAuthService::kEnabledPreferenceKey, true));
  BiometricAuthService::instance().setBiometrics(std::make_shared<MatchingReader>());

  WidgetTester t;
  page_.open(t);
  pumpUntil(t, [&] { return t.exists(find::text("Sign in with biometrics")); }, "the offer");
  t.tap(find::text("Sign in with biometrics"));
  pumpUntil(t, [&] { return t.exists(find::text("Authenticator code")); }, "the code dialog");
  EXPECT_FALSE(AuthService::instance().currentUser());
  t.enterText(find::byKind("EditableText").last(), totpCode(secret, now()));
  t.tap(find::byKey(ValueKey("mfa-verify")));
  pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
  EXPECT_EQ(AuthService::instance().currentUser()->email, email);
  EXPECT_EQ(auth().currentSession()->aal(), "aal2");
  // The service is a singleton, so the always-matching reader is taken out again for the tests
  // that follow.
  BiometricAuthService::instance().setBiometrics(nullptr);
}

// The reset e-mail's link, followed like a browser until it returns to the app.
std::string followToApp(std::string url) {
  http::HttpClient browser;
  for (int hop = 0; hop < 6 && url.rfind("baltrune://", 0) != 0; ++hop) {
    http::Request r;
    r.url = url;
    r.followRedirects = false;
    auto location = wait(browser.send(r)).header("Location");
    if (!location) return "";
    url = *location;
  }
  return url;
}

// Goes the whole way of a reset: request, e-mail, link, new password, and a sign-in with it at the
// end. The link is handed to the app's own client while the login page is open, and the page
// answers with the dialog.
TEST_F(LoginPageBackendTest, ARecoveryLinkOpensTheNewPasswordDialogAndEndsSignedIn) {
  const std::string email = newUser("recover");
  WidgetTester t;
  page_.open(t);
  t.tap(find::byKey(ValueKey("forgot-password")));
  t.pumpAndSettle();
  // The dialog starts from the log-in tab's e-mail; a text without "@" is refused.
  t.enterText(find::byKind("EditableText").last(), "nobody");
  t.tap(find::text("Reset password").last());
  EXPECT_TRUE(t.exists(find::text("Please enter a valid email address.")));

  // The message's bar lies over the link until it goes.
  t.pump(std::chrono::seconds(4));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("forgot-password")));
  t.pumpAndSettle();
  t.enterText(find::byKind("EditableText").last(), " " + email + " ");
  t.tap(find::text("Reset password").last());
  pumpUntil(t, [&] { return t.exists(find::textContaining("a reset link is on its way")); },
            "the reset notice");

  // The backend's mails are read from its outbox table; the newest recovery mail to this address
  // is the one just asked for.
  auto mail = supabase::testing::sql(env_,
                                     "select link from public.email_outbox where to_email = $1 "
                                     "and kind = 'recovery' order by created_at desc limit 1",
                                     {email});
  // A hard stop, since mail[0] is read next.
  ASSERT_EQ(mail.size(), 1u);
  const std::string landing = followToApp(mail[0]["link"].get<std::string>());
  ASSERT_FALSE(landing.empty());
  EXPECT_TRUE(wait(auth().handleIncomingLink(landing)));
  pumpUntil(t, [&] { return t.exists(find::text("Set a new password")); }, "the dialog");
  EXPECT_TRUE(AuthService::instance().isPasswordRecovery());

  // The dialog's own checks, then a new password.
  const auto first = find::byKind("EditableText").at(2);
  const auto second = find::byKind("EditableText").at(3);
  // Only the repeat is filled, which brings up the missing password first. Then "pass 4" against
  // "pass 3" brings up the mismatch, and equal texts go through.
  t.enterText(second, "recovered pass 3");
  t.tap(find::text("Reset password").last());
  EXPECT_TRUE(t.exists(find::text("Password is required.")));
  t.enterText(first, "recovered pass 4");
  t.tap(find::text("Reset password").last());
  EXPECT_TRUE(t.exists(find::text("Passwords do not match.")));
  t.enterText(first, "recovered pass 3");
  t.tap(find::text("Reset password").last());
  pumpUntil(t, [&] { return !onLoginPage(); }, "the post-login route");
  EXPECT_FALSE(AuthService::instance().isPasswordRecovery());
  EXPECT_EQ(AuthService::instance().currentUser()->email, email);
  EXPECT_EQ(accounts().profiles().size(), 1u);

  wait(AuthService::instance().signOut());
  // Asks the backend itself, after a sign-out, so it shows that the new password was stored and
  // not just accepted by the dialog.
  EXPECT_TRUE(wait(auth().signInWithPassword(email, "recovered pass 3")).session);
}

}  // namespace
}  // namespace app
