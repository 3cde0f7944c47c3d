// The start-up sequence with its steps stood in for: the status lines in order, the failure screen,
// and the sign-in cap that never stops start-up.
#include "app/main/bootstrap_app.h"

#include <gtest/gtest.h>

#include "app/services/foundation/app_logger.h"
#include "base/async.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Makes steps that note their name in ran and finish at once, unless a flag holds them or failAt
// names them. The lambdas capture this, so the fixture has to outlive the bootstrap and is
// declared before the tester in each test.
struct Fixture {
  std::vector<std::string> ran;
  base::Completer<void> signIn;  // restoration held until a test lets it go
  bool holdSignIn = false;
  base::Completer<void> connected;  // likewise the connect
  bool holdConnect = false;
  // Name of the step that is to throw, as given to step().
  std::string failAt;
  bool forcedReady = false;
  std::optional<SubWindowLaunchConfig> launch;
  // What buildRoot was given; a main-window start passes no config, which leaves this empty.
  std::optional<SubWindowLaunchConfig> builtWith;

  std::function<base::Future<void>()> step(std::string name) {
    return [this, name]() -> base::Future<void> {
      // Noted before the throw, so a failing step still counts as started and can be the last
      // entry.
      ran.push_back(name);
      // Thrown from the call itself rather than through a failed future, which for connect and
      // database takes the path through started().
      if (name == failAt) throw std::runtime_error("disk I/O error while opening baltrune.db");
      if (name == "signIn" && holdSignIn) return signIn.future();
      if (name == "connect" && holdConnect) return connected.future();
      return base::readyFuture();
    };
  }
  // askLaunchLink and signInCap are left out, so the first is empty and the cap stays at 15
  // seconds.
  BootstrapSteps steps() {
    return BootstrapSteps{
        .connect = step("connect"),
        .openDatabase = step("database"),
        .loadAccounts = step("accounts"),
        .loadPhotoProvider = step("photos"),
        .restoreSignIn = step("signIn"),
        .forceAuthReady = [this] { forcedReady = true; },
        .loadTimer = step("timer"),
        .loadTheme = step("theme"),
        .loadLanguage = step("language"),
        .loadAppState = step("appState"),
        .readLaunchConfig = [this]() -> base::Future<std::optional<SubWindowLaunchConfig>> {
          ran.push_back("launch");
          co_return launch;
        },
        .buildRoot = [this](std::optional<SubWindowLaunchConfig> c) -> Widget {
          builtWith = c;
          return App({.home = Scaffold({.body = Text("root view")})});
        },
    };
  }
  // Works only while the bootstrap screen is up, as the keyed text goes when the root view takes
  // over.
  std::string status(WidgetTester& t) {
    return t.props<RawTextProps>(byKey(ValueKey("bootstrap-status"))).text;
  }
};

// What the bootstrap logged, oldest first, as "LEVEL message".
std::vector<std::string> bootstrapLog() {
  std::vector<std::string> out;
  // The logger is shared by the process, so a test that compares the whole list has to reset it
  // first.
  for (const auto& e : AppLogger::instance().entries()) {
    if (e->tag != "Bootstrap") continue;
    out.push_back(std::string(logLevelLabel(e->level)) + " " + e->message);
  }
  return out;
}

TEST(BootstrapAppTest, StepsRunInOrderThenTheRootTakesOver) {
  AppLogger::resetInstanceForTesting();
  Fixture f;
  // Holding the restoration stops the sequence midway, where the status line and spinner can be
  // looked at.
  f.holdSignIn = true;
  WidgetTester t;
  t.pumpWidget(make<BootstrapApp>(f.steps()));
  EXPECT_EQ(f.status(t), "Signing in…");
  EXPECT_TRUE(t.exists(byKey(ValueKey("bootstrap-spinner"))));
  EXPECT_TRUE(t.exists(text("Baltrune")));
  f.signIn.complete();
  t.pump();
  t.pump();
  EXPECT_EQ(f.ran, (std::vector<std::string>{"connect", "database", "accounts", "photos", "signIn",
                                             "timer", "theme", "language", "appState", "launch"}));
  EXPECT_TRUE(t.exists(text("root view")));
  EXPECT_FALSE(f.forcedReady);
  EXPECT_FALSE(f.builtWith);
  // Five lines for ten steps: accounts and photos run under "Preparing offline storage…", and the
  // five from timer to launch under "Almost ready…". "Starting…" is missing because it is only the
  // initial value of status_.
  EXPECT_EQ(bootstrapLog(), (std::vector<std::string>{
                                "INFO Connecting…", "INFO Preparing offline storage…",
                                "INFO Signing in…", "INFO Almost ready…", "INFO App ready"}));
}

// Each pair is the step that fails and the last one expected in ran. With timer failing, ran ends
// at timer and theme is never called. signIn is not among the cases, since its failure lets
// start-up go on.
TEST(BootstrapAppTest, AFailedStepStopsOnTheFailureScreenWithItsError) {
  // The database opens beside the connect: a failed connect has started it too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"connect", "database"}, {"database", "database"}, {"timer", "timer"},
      {"appState", "appState"}};
  for (const auto& [failing, lastStarted] : cases) {
    SCOPED_TRACE(failing);
    // A new fixture for each case, so ran begins empty.
    Fixture f;
    f.failAt = failing;
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    t.pump();
    EXPECT_EQ(f.status(t), kStartupFailed);
    EXPECT_EQ(t.props<RawTextProps>(byKey(ValueKey("bootstrap-error"))).text,
              "disk I/O error while opening baltrune.db");
    EXPECT_TRUE(t.exists(byKey(ValueKey("bootstrap-error-icon"))));
    EXPECT_FALSE(t.exists(byKey(ValueKey("bootstrap-spinner"))));
    EXPECT_TRUE(t.exists(text("Baltrune")));
    EXPECT_EQ(f.ran.back(), lastStarted);  // nothing after it ran
    EXPECT_FALSE(t.exists(text("root view")));
  }
}

// The local database waits for no answer of the backend; the status lines keep their order.
TEST(BootstrapAppTest, TheDatabaseOpensWhileTheClientStillConnects) {
  {
    Fixture f;
    f.holdConnect = true;
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    t.pump();
    EXPECT_EQ(f.status(t), "Connecting…");
    // Both have been called although the connect is still pending; accounts has to wait for the
    // two of them.
    EXPECT_EQ(f.ran, (std::vector<std::string>{"connect", "database"}));
    f.connected.complete();
    t.pump();
    t.pump();
    EXPECT_EQ(f.ran.back(), "launch");
    EXPECT_TRUE(t.exists(text("root view")));
  }
  {
    // Its failure shows once the connect is through, as the failure of its own step.
    AppLogger::resetInstanceForTesting();
    Fixture f;
    f.holdConnect = true;
    f.failAt = "database";
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    t.pump();
    EXPECT_EQ(f.status(t), "Connecting…");
    // The database step has already thrown, but boot is still awaiting the connect and hasn't
    // looked at that future.
    EXPECT_FALSE(t.exists(byKey(ValueKey("bootstrap-error"))));
    f.connected.complete();
    t.pump();
    EXPECT_EQ(f.status(t), kStartupFailed);
    EXPECT_EQ(t.props<RawTextProps>(byKey(ValueKey("bootstrap-error"))).text,
              "disk I/O error while opening baltrune.db");
    // The storage line comes before the error because boot sets it just before it awaits the
    // database.
    EXPECT_EQ(bootstrapLog(),
              (std::vector<std::string>{"INFO Connecting…", "INFO Preparing offline storage…",
                                        "ERROR Startup failed"}));
  }
}

TEST(BootstrapAppTest, SignInRestorationIsCappedAndNeverStopsStartUp) {
  {
    AppLogger::resetInstanceForTesting();
    Fixture f;
    f.holdSignIn = true;
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    // One second short of the 15-second cap, so the restoration is still being waited for.
    t.advance(std::chrono::seconds(14));
    EXPECT_EQ(f.status(t), "Signing in…");
    // Makes 16 seconds in all, past the cap.
    t.advance(std::chrono::seconds(2));
    t.pump();
    EXPECT_TRUE(f.forcedReady);
    const auto log = bootstrapLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "WARN Auth initialize timed out — continuing to UI"),
              log.end());
    EXPECT_TRUE(t.exists(text("root view")));
    // The abandoned wait must not matter to a late finish: the root view is already up.
    f.signIn.complete();  // finishes in the background
    t.pump();
  }
  {
    // A time-out of the restoration's own is logged as its failure, not as the cap.
    AppLogger::resetInstanceForTesting();
    Fixture f;
    f.holdSignIn = true;
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    // The 12 seconds are only carried by the error. No time is advanced here, so the cap cannot
    // have run out, and ownFailures turns the error into one that is logged as a failure.
    f.signIn.completeError(std::make_exception_ptr(base::TimeoutError(std::chrono::seconds(12))));
    t.pump();
    EXPECT_TRUE(f.forcedReady);
    const auto log = bootstrapLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "ERROR Auth initialize failed — continuing to UI"),
              log.end());
  }
  {
    Fixture f;
    // Here the restoration throws at the call instead of failing later, and the steps after it
    // still run.
    f.failAt = "signIn";
    // A config stands for a sub-window; the check on builtWith follows it from readLaunchConfig to
    // buildRoot.
    f.launch = SubWindowLaunchConfig{.route = "/finance", .extra = base::Json::object()};
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    t.pump();
    EXPECT_TRUE(f.forcedReady);
    EXPECT_TRUE(t.exists(text("root view")));
    ASSERT_TRUE(f.builtWith);
    EXPECT_EQ(f.builtWith->route, "/finance");
  }
}

TEST(BootstrapAppTest, AScreenClosedDuringSignInStillStartsTheServicesButBuildsNoRoot) {
  Fixture f;
  f.holdSignIn = true;
  {
    // The inner scope ends the tester before the checks, while the fixture that the steps point to
    // lives on.
    WidgetTester t;
    t.pumpWidget(make<BootstrapApp>(f.steps()));
    // Takes the bootstrap out of the tree, so its State is disposed while boot is waiting for the
    // sign-in.
    t.pumpWidget(App({.home = Scaffold({.body = Text("elsewhere")})}));
    t.advance(std::chrono::seconds(16));  // the cap runs out after the screen has gone
    t.pump();
  }
  // restoreSignIn never looks at the alive flag, so the cap works without a screen too.
  EXPECT_TRUE(f.forcedReady);
  EXPECT_EQ(f.ran.back(), "launch");  // the services still start; only the root is not built
  EXPECT_FALSE(f.builtWith);
}

}  // namespace
}  // namespace app
