// The accounting connection and payment account screens headless on the app's router, their
// service calls answered by the test: who may use them, the states they show, busy buttons, the
// log rows and the last sync in local time, and failed reads with Retry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/admin/qbo_connect_screen.h"
#include "app/admin/stripe_connect_screen.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Opaque green, compared exactly with the colour set on a success message.
const Color kGreen700{0xff388e3c};

// ---- accounting

struct QboFakes {
  // The services read these fields at the moment of each call, so a test can change them between
  // taps without installing anything again.
  bool admin = true;
  // Empty stands for an organisation that is not connected.
  std::optional<base::Json> connection;
  std::vector<base::Json> logs;
  // While set, it wins over the connection; setting it to null lets reads succeed again.
  std::exception_ptr readFailure;
  int reads = 0;
  // Runs and switch changes in the order they were asked for. Reads of the connection and the log
  // are not recorded here.
  std::vector<std::string> calls;
  std::optional<base::Completer<std::optional<std::string>>> pending;  // the next run waits
  std::optional<std::string> answer;                                  // a run's error
  // The counters of the last results, kept apart from the run's answer, which carries nothing but
  // an error.
  std::optional<base::Json> push, pull, both;

  // The call is noted first, so a run that is held back is recorded too. A pending completer wins
  // over the answer, and an empty answer means success.
  base::Future<std::optional<std::string>> run(const std::string& what) {
    calls.push_back(what);
    if (pending) return pending->future();
    return base::Future<std::optional<std::string>>::ready(answer);
  }
  // Every function here captures this object's address, so the fakes must neither move nor be
  // destroyed while the services are installed.
  QboConnectServices services() {
    return {.canManageOrganization = [this] { return admin; },
            .getConnection =
                [this] {
                  // Counted before the failure check, so failed reads count as well.
                  ++reads;
                  if (readFailure)
                    return base::Future<std::optional<base::Json>>::failed(readFailure);
                  return base::Future<std::optional<base::Json>>::ready(connection);
                },
            .recentLogs = [this] { return base::Future<std::vector<base::Json>>::ready(logs); },
            .startOAuth = [this] { return run("oauth"); },
            .setAutoSyncEnabled =
                [this](bool on) {
                  // The change is written into the connection row, so that the next read returns
                  // it. With no connection only the call is noted.
                  calls.push_back(on ? "auto on" : "auto off");
                  if (connection) (*connection)["sync_enabled"] = on;
                  return base::readyFuture();
                },
            .syncPush = [this] { return run("push"); },
            .syncPull = [this] { return run("pull"); },
            .syncBoth = [this] { return run("both"); },
            .lastPushResult = [this] { return push; },
            .lastPullResult = [this] { return pull; },
            .lastSyncResult = [this] { return both; }};
  }
};

struct QboHarness : testing::RouterHarness {
  QboFakes fakes;
  // The router starts on another page and settles first; the fakes are in place before the tested
  // screen is opened.
  QboHarness() : RouterHarness("/estimates") {
    settle();
    QboConnectServices::setForTesting(fakes.services());
  }
  // A destructor's body runs before its members are destroyed, so the functions pointing into
  // fakes are withdrawn while fakes still exists.
  ~QboHarness() { QboConnectServices::setForTesting(std::nullopt); }
  void openScreen() { open("/qbo-connect"); }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  std::string text(const std::string& key) {
    return t.props<RawTextProps>(byKey(ValueKey(key))).text;
  }
  // The key sits on the button here, so the label is looked up as the Text below it; text()
  // expects the key on the text itself.
  std::string buttonText(const std::string& key) {
    return t.props<RawTextProps>(descendant(byKey(ValueKey(key)), byKind("Text"))).text;
  }
  std::optional<Color> messageColour() {
    return t.props<RawTextProps>(byKey(ValueKey("qbo-message"))).style.color;
  }
  // A switch with no value counts as off.
  bool switchOn() { return t.props<ToggleProps>(descendant(byKey(ValueKey("qbo-auto-sync")), byKind("Toggle"))).value.value_or(false); }
};

// Fields in extra are added to the two fixed ones and replace them where the names match. With
// sync_enabled true the row has three fields.
base::Json connectedRow(base::Json extra = base::Json::object()) {
  base::Json row{{"organization_id", "org-1"}, {"realm_id", "4620"}};
  row.update(extra);
  return row;
}

TEST(QboConnectScreenTest, ATechnicianSeesOnlyTheAdminsSentence) {
  QboHarness h;
  // Set before the screen opens, so that its first build already sees a member without the right.
  h.fakes.admin = false;
  h.openScreen();
  EXPECT_TRUE(h.shows("Only organization admins can connect QuickBooks."));
  EXPECT_FALSE(h.hasKey("qbo-connect"));
  EXPECT_FALSE(h.shows("Two-way sync with QuickBooks Online"));
}

TEST(QboConnectScreenTest, NotConnectedOffersOnlyTheConnection) {
  QboHarness h;
  h.openScreen();
  EXPECT_TRUE(h.shows("Not connected"));
  EXPECT_EQ(h.buttonText("qbo-connect"), "Connect QuickBooks");
  EXPECT_FALSE(h.hasKey("qbo-auto-sync"));
  EXPECT_FALSE(h.hasKey("qbo-sync-both"));
  // Push and pull stay visible but disabled, whereas the switch and the two-way button are absent
  // altogether.
  EXPECT_TRUE(h.hasKey("qbo-push"));
  EXPECT_FALSE(h.enabled("qbo-push"));
  EXPECT_FALSE(h.enabled("qbo-pull"));
  EXPECT_TRUE(h.shows("No sync logs yet."));
}

TEST(QboConnectScreenTest, ConnectedStatesOfTheSwitchTheStatusAndTheLog) {
  struct Case {
    const char* what;
    base::Json extra;
    const char* title;
    bool switchOn;
  } cases[] = {
      {"no company name, no sync yet", base::Json::object(), "Connected", false},
      // Automatic sync runs only for a row that says true; a null must not show it on.
      {"sync_enabled null", {{"sync_enabled", nullptr}, {"company_name", "Ledger Co"}}, "Ledger Co", false},
      {"sync_enabled false", {{"sync_enabled", false}}, "Connected", false},
      {"sync_enabled true", {{"sync_enabled", true}}, "Connected", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case, so no screen or recorded call carries over from the one before.
    QboHarness h;
    h.fakes.connection = connectedRow(c.extra);
    // One log for each source of the subtitle: a message, a status without a message, and neither.
    // The number in a subtitle's key is the log's place in this list.
    h.fakes.logs = {{{"direction", "push"}, {"entity_type", "customers"}, {"message", "2 created"}},
                    {{"direction", "pull"}, {"entity_type", "all"}, {"status", "success"}},
                    {{"direction", "push"}, {"entity_type", "invoices"}}};
    h.openScreen();
    EXPECT_TRUE(h.shows(c.title));
    // None of the cases sets last_sync_at, so the line is left out rather than shown empty.
    EXPECT_FALSE(h.hasKey("qbo-last-sync"));
    EXPECT_EQ(h.switchOn(), c.switchOn);
    EXPECT_EQ(h.buttonText("qbo-connect"), "Reconnect QuickBooks");
    EXPECT_TRUE(h.enabled("qbo-push"));
    EXPECT_TRUE(h.hasKey("qbo-sync-both"));
    EXPECT_TRUE(h.shows("push customers"));
    EXPECT_EQ(h.text("qbo-log-subtitle-0"), "2 created");
    EXPECT_EQ(h.text("qbo-log-subtitle-1"), "success");
    EXPECT_EQ(h.text("qbo-log-subtitle-2"), "") << "neither message nor status";
  }
}

TEST(QboConnectScreenTest, TheLastSyncIsShownInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // Copied because a later setenv may invalidate the pointer from getenv. After this, saved serves
  // only to tell whether the variable was set at all.
  const std::string before = saved ? saved : "";
  // The zone belongs to the whole process, and tzset makes the C library read the changed
  // variable.
  setenv("TZ", "America/Chicago", 1);
  tzset();
  // Chicago is six hours behind UTC at both times, as summer time starts later on 8 March. So
  // 21:05 becomes 3:05 PM, and 02:30 on the 8th becomes 8:30 PM on the 7th. The escape is a narrow
  // no-break space, which an ordinary space would not match.
  EXPECT_EQ(qboLastSyncLine("2026-03-07T21:05:00+00:00"), "Last sync: Mar 7, 2026 3:05\u202fPM");
  EXPECT_EQ(qboLastSyncLine("2026-03-08T02:30:00Z"), "Last sync: Mar 7, 2026 8:30\u202fPM")
      << "the local day, not the stored one";
  // Text that cannot be read as a time gives no line at all.
  EXPECT_EQ(qboLastSyncLine("not a time"), std::nullopt);
  {
    // The inner block ends the harness before the zone is put back, so the screen lives wholly in
    // Chicago time. The stored time has microseconds, which must not stop it from being read.
    QboHarness h;
    h.fakes.connection = connectedRow({{"last_sync_at", "2026-03-07T21:05:00.123456+00:00"}});
    h.openScreen();
    EXPECT_EQ(h.text("qbo-last-sync"), "Last sync: Mar 7, 2026 3:05\u202fPM");
  }
  // An unset variable is removed again and not set to an empty string, since the C library treats
  // an empty TZ as UTC and not as the system's zone.
  if (saved) setenv("TZ", before.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(QboConnectScreenTest, WhileARunIsBusyEverythingWaitsAndTheButtonSaysOpeningIntuit) {
  QboHarness h;
  h.fakes.connection = connectedRow();
  h.openScreen();
  // Put in place after opening and before the tap, so the run starts but cannot finish, and the
  // busy state holds still for the checks.
  h.fakes.pending.emplace();
  h.tapKey("qbo-pull");
  // The pull was tapped, yet it is the connect button whose label changes.
  EXPECT_EQ(h.buttonText("qbo-connect"), "Opening Intuit…");
  for (const char* key : {"qbo-connect", "qbo-push", "qbo-pull", "qbo-sync-both"})
    EXPECT_FALSE(h.enabled(key)) << key;
  EXPECT_FALSE(h.t.props<ToggleProps>(descendant(byKey(ValueKey("qbo-auto-sync")), byKind("Toggle"))).enabled);
  // A pull without counters: six zeros, in green.
  h.fakes.pull = base::Json::object();
  // The pull result is set before this line, as the screen looks for it once the run ends. The
  // completer is dropped afterwards, so that a later run would answer at once.
  h.fakes.pending->complete(std::nullopt);
  h.fakes.pending.reset();
  h.settle();
  EXPECT_EQ(h.text("qbo-message"),
            "Pull complete: 0 new customers, 0 updated, 0 invoices marked paid, 0 POs marked "
            "paid, 0 vendors, 0 parts imported.");
  EXPECT_EQ(h.messageColour(), kGreen700);
  EXPECT_TRUE(h.enabled("qbo-push"));
  // One read comes from opening the screen and at least one more from the finished run.
  EXPECT_GE(h.fakes.reads, 2) << "the run reloads the connection";
}

TEST(QboConnectScreenTest, ARunsErrorShowsInTheErrorColourAndAStartShowsNothing) {
  QboHarness h;
  h.fakes.connection = connectedRow();
  h.openScreen();
  h.fakes.answer = "Sync push failed: timeout";
  h.tapKey("qbo-push");
  EXPECT_EQ(h.text("qbo-message"), "Sync push failed: timeout");
  // Checks only that the colour is not the success green; the exact error colour is left to the
  // theme.
  EXPECT_NE(h.messageColour(), kGreen700);
  h.fakes.answer.reset();
  // A start without an error shows no message, and the push error from before must be gone as
  // well.
  h.tapKey("qbo-connect");
  EXPECT_FALSE(h.hasKey("qbo-message"));
  // Opening the screen starts no run of its own, so the two taps are the whole list.
  EXPECT_EQ(h.fakes.calls, (std::vector<std::string>{"push", "oauth"}));
}

TEST(QboConnectScreenTest, AFailedReadShowsTheErrorWithRetry) {
  QboHarness h;
  h.fakes.readFailure = std::make_exception_ptr(std::runtime_error("connection refused"));
  h.openScreen();
  EXPECT_TRUE(h.t.exists(find::textContaining("connection refused")));
  // The connection was never filled in, so once the read succeeds the screen shows the unconnected
  // state.
  h.fakes.readFailure = nullptr;
  h.tapKey("qbo-retry");
  EXPECT_TRUE(h.shows("Not connected"));
}

// ---- payment account

struct StripeFakes {
  // As with the accounting fakes, these fields are read at each call, so changes after the screen
  // has opened still count.
  bool admin = true;
  // The default status has no account, with charges and onboarding off.
  StripeConnectStatus status;
  std::exception_ptr readFailure;
  int refreshes = 0;
  // Holds back onboarding only; a refresh always answers at once.
  std::optional<base::Completer<std::optional<std::string>>> pending;
  std::optional<std::string> onboardingAnswer, refreshAnswer;

  StripeConnectScreenServices services() {
    // These functions keep this object's address, so it must stay in place until the services are
    // withdrawn.
    return {.canManageOrganization = [this] { return admin; },
            .getStatus =
                [this] {
                  if (readFailure) return base::Future<StripeConnectStatus>::failed(readFailure);
                  return base::Future<StripeConnectStatus>::ready(status);
                },
            .refreshAccountStatus =
                [this] {
                  // Only counts and answers. The status stays as the test set it, so a refresh
                  // here never changes the rows.
                  ++refreshes;
                  return base::Future<std::optional<std::string>>::ready(refreshAnswer);
                },
            .startOnboarding = [this] {
              if (pending) return pending->future();
              return base::Future<std::optional<std::string>>::ready(onboardingAnswer);
            }};
  }
};

struct StripeHarness : testing::RouterHarness {
  StripeFakes fakes;
  StripeHarness() : RouterHarness("/estimates") {
    settle();
    StripeConnectScreenServices::setForTesting(fakes.services());
  }
  // Withdraws the services while the fakes they point into still exist.
  ~StripeHarness() { StripeConnectScreenServices::setForTesting(std::nullopt); }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  std::string buttonText(const std::string& key) {
    return t.props<RawTextProps>(descendant(byKey(ValueKey(key)), byKind("Text"))).text;
  }
  // "set" or "unset" for each of the three rows.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // The order is account, charges, onboarding, and the expected lists below follow it. A row
    // counts as "unset" when its "-set" key is missing.
    for (const char* key : {"stripe-account", "stripe-charges", "stripe-onboarding"})
      out.push_back(hasKey(std::string(key) + "-set") ? "set" : "unset");
    return out;
  }
};

TEST(StripeConnectScreenTest, AMemberSeesOnlyTheAdminsSentence) {
  StripeHarness h;
  h.fakes.admin = false;
  h.open("/stripe-connect");
  EXPECT_TRUE(h.shows("Only organization admins can connect Stripe for online payments."));
  EXPECT_FALSE(h.hasKey("stripe-connect"));
  EXPECT_FALSE(h.hasKey("stripe-refresh"));
}

TEST(StripeConnectScreenTest, TheThreeRowsTheReadyLineAndTheMainButtonFollowTheStatus) {
  // The middle case matters most: an account that can take charges but has not finished onboarding
  // is not ready, and its button still offers to connect.
  struct Case {
    const char* what;
    StripeConnectStatus status;
    std::vector<std::string> rows;
    bool ready;
    const char* button;
    int refreshes;
  } cases[] = {
      {"no account", {}, {"unset", "unset", "unset"}, false, "Connect with Stripe", 0},
      {"charges without onboarding",
       {.accountId = "acct_1", .chargesEnabled = true},
       {"set", "set", "unset"},
       false,
       "Connect with Stripe",
       1},
      {"ready",
       {.accountId = "acct_1", .chargesEnabled = true, .onboardingComplete = true},
       {"set", "set", "set"},
       true,
       "Update Stripe Account",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StripeHarness h;
    // Must come before opening, because the screen decides from this status whether to ask for a
    // refresh.
    h.fakes.status = c.status;
    h.open("/stripe-connect");
    EXPECT_EQ(h.rows(), c.rows);
    EXPECT_EQ(h.hasKey("stripe-ready"), c.ready);
    EXPECT_EQ(h.buttonText("stripe-connect"), c.button);
    // Nothing is tapped in this test, so the count is what opening the screen causes: 0 without an
    // account, 1 with one.
    EXPECT_EQ(h.fakes.refreshes, c.refreshes) << "a refresh only when there is an account";
  }
}

TEST(StripeConnectScreenTest, BusyButtonsAndTheResultLine) {
  StripeHarness h;
  h.open("/stripe-connect");
  // The onboarding call is held open, so both buttons can be checked while it is under way.
  h.fakes.pending.emplace();
  h.tapKey("stripe-connect");
  EXPECT_EQ(h.buttonText("stripe-connect"), "Opening Stripe...");
  EXPECT_FALSE(h.enabled("stripe-connect"));
  EXPECT_FALSE(h.enabled("stripe-refresh"));
  // An empty result means that onboarding started without an error.
  h.fakes.pending->complete(std::nullopt);
  h.settle();
  EXPECT_FALSE(h.hasKey("stripe-message")) << "a started onboarding says nothing";
  EXPECT_TRUE(h.enabled("stripe-refresh"));

  // The refresh answer is still empty here, which counts as success and brings the green sentence.
  h.tapKey("stripe-refresh");
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("stripe-message"))).text,
            "Stripe status updated.");
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("stripe-message"))).style.color, Colors::green);
  // The second refresh fails, and its text takes over the same key. Only the loss of the green is
  // checked, not the wording or the exact colour.
  h.fakes.refreshAnswer = "Could not refresh Stripe status: 500";
  h.tapKey("stripe-refresh");
  EXPECT_NE(h.t.props<RawTextProps>(byKey(ValueKey("stripe-message"))).style.color, Colors::green);
}

TEST(StripeConnectScreenTest, AFailedReadShowsTheErrorWithRetry) {
  StripeHarness h;
  h.fakes.readFailure = std::make_exception_ptr(std::runtime_error("status unreadable"));
  h.open("/stripe-connect");
  EXPECT_TRUE(h.t.exists(find::textContaining("status unreadable")));
  // The retry now reads the default status, which has no account, so the main button offers to
  // connect.
  h.fakes.readFailure = nullptr;
  h.tapKey("stripe-retry");
  EXPECT_EQ(h.buttonText("stripe-connect"), "Connect with Stripe");
}

}  // namespace
}  // namespace app
