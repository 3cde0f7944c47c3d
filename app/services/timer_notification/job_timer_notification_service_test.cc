// The timer's notification against a fake notification server on a private bus, through the
// notifications channel as the app uses it.
#include "app/services/timer_notification/job_timer_notification_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/deep_link/deep_link_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/router/router.h"
#include "platform/notifications/freedesktop_notifications.h"
#include "platform/notifications/testing/fake_notification_server.h"
#include "platform/notifications/testing/private_bus.h"
#include "platform/prefs/preferences.h"
#include "plugins/notifications/notifications_channel.h"

namespace app {
namespace {

using notifications::testing::FakeNotificationServer;

// 3,723,000 ms is 3600 + 120 + 3 seconds, the 01:02:03 expected below. A paused timer keeps
// isRunning true as well.
constexpr char kPaused[] =
    R"({"localJobId":"J1","clientId":"C1","jobTitle":"Pump","sessionId":"S1",)"
    R"("pausedAt":"2026-03-02T10:00:00.000Z","accumulatedMs":3723000,"isRunning":true,)"
    R"("isPaused":true})";
constexpr char kPausedLink[] = "/clientOskendelWithMaterials?clientID=C1&jobID=J1&jobTitle=Pump";

// Built once for the whole test process and attached to the deep link service then; the fixture
// only sends it back to "/" before each test.
std::shared_ptr<ui::Router> sharedRouter() {
  static auto router = [] {
    // The pages build nothing, as the tests look at the router's location alone.
    auto page = [](ui::BuildContext&, const ui::RouterState&) -> ui::Widget { return nullptr; };
    auto r = std::make_shared<ui::Router>(ui::RouterConfig{
        .routes = {{"Home", "/", page}, {"ClientJob", "/clientOskendelWithMaterials", page}},
        .errorBuilder = page});
    DeepLinkService::instance().attach(r);
    return r;
  }();
  return router;
}

// Wires the whole path: the service calls facility_ on the app end of hub_, the platform end hands
// over to FreedesktopNotifications, and that talks to server_ over the private bus. Clicks travel
// the same way back.
class JobTimerNotificationTest : public ::testing::Test {
 protected:
  JobTimerNotificationTest() : server_(notifications::testing::privateSessionBus()) {
    sharedRouter()->go("/");
    // The sink holds `this`, so the destructor has to replace it before console_ goes away.
    base::setDebugConsoleSink([this](std::string_view l) { console_.emplace_back(l); });
    plugins::serveNotifications(
        ui::MethodChannel(plugins::kNotificationsChannel, &hub_.platform()),
        std::make_shared<notifications::FreedesktopNotifications>("Baltrune"));
    // Service and timer are process-wide, so what an earlier test left in them is cleared here.
    service().resetForTesting(facility_);
    timer().resetForTesting(prefs_);
  }
  ~JobTimerNotificationTest() override {
    // The service goes first, giving up its timer listener and its click subscription while the
    // hub and the facility still exist.
    service().resetForTesting(nullptr);
    timer().resetForTesting(nullptr);
    base::setDebugConsoleSink({});
  }

  static JobTimerNotificationService& service() { return JobTimerNotificationService::instance(); }
  static ActiveJobTimerService& timer() { return ActiveJobTimerService::instance(); }

  // Puts the JSON where the timer looks for its saved state and then initializes it, as if the app
  // came up with a timer already going.
  void savedTimer(const std::string& json) {
    base::runUntil(prefs_->setString(ActiveJobTimerService::kPrefKey, json));
    base::runUntil(timer().initialize());
  }
  // The pending future is the last link of the queue, so waiting for it waits for the earlier ones
  // too.
  void settle() {
    base::runUntil(service().pendingWork());
    base::drainPendingTasks();
  }
  std::vector<std::string> consoleFrom(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : console_)
      if (l.starts_with(prefix)) out.push_back(l);
    return out;
  }

  FakeNotificationServer server_;
  ui::MessageHub hub_;
  std::shared_ptr<plugins::ChannelNotifications> facility_ =
      std::make_shared<plugins::ChannelNotifications>(&hub_.app());
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::vector<std::string> console_;
};

TEST(JobTimerNotificationTextTest, TitleBodyAndStoredLinks) {
  ActiveJobTimerState paused = ActiveJobTimerState::fromJson(base::Json::parse(kPaused));
  const auto now = base::DateTime::parse("2026-03-02T12:00:00.000Z");
  EXPECT_EQ(JobTimerForegroundService::title(paused), "Pump");
  // `now` is two hours after pausedAt, yet the text stays at the accumulated time.
  EXPECT_EQ(JobTimerForegroundService::body(paused, now), "Paused · 01:02:03 · tap to open");

  ActiveJobTimerState running =
      paused.copyWith({.startedAt = base::DateTime::parse("2026-03-02T11:55:00.000Z"),
                       .accumulatedMs = 5000,
                       .isPaused = false,
                       .clearPausedAt = true});
  // 11:55:00 to 12:00:00 is 300 seconds, and the 5000 ms accumulated before make it 305, or
  // 00:05:05.
  EXPECT_EQ(JobTimerForegroundService::body(running, now), "Running · 00:05:05 · tap to open");

  for (auto [title, shown] :
       {std::pair{"   ", "Job timer"}, {"", "Job timer"}, {" Pump ", "Pump"}}) {
    auto state = ActiveJobTimerState::fromJson(
        base::Json::parse(std::string(R"({"localJobId":"J1","jobTitle":")") + title + "\"}"));
    EXPECT_EQ(JobTimerForegroundService::title(state), shown) << '"' << title << '"';
  }
  // Here the title is absent rather than blank.
  EXPECT_EQ(JobTimerForegroundService::title(ActiveJobTimerState::idle()), "Job timer");

  struct Case {
    std::optional<std::string> text;
    std::string path;
  };
  // In order: absent, empty, not JSON, JSON but no object, no job id, an id that is a number, and
  // a complete state.
  const Case cases[] = {
      {std::nullopt, "/"},
      {"", "/"},
      {"not json", "/"},
      {"[1, 2]", "/"},
      {R"({"jobTitle":"Pump"})", "/"},
      {R"({"localJobId":7})", "/"},
      {kPaused, kPausedLink},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobTimerForegroundService::deepLinkFromStoredState(c.text), c.path)
        << c.text.value_or("(absent)");
}

TEST_F(JobTimerNotificationTest,
       ALiveTimerIsShownReplacedOnChangeOpenedByAClickAndWithdrawnOnStop) {
  savedTimer(kPaused);
  // follow() itself triggers the first show; the timer has sent no notice yet.
  service().follow(timer());
  settle();
  ASSERT_EQ(server_.onScreen().size(), 1u);
  // A copy, so the server's id can still be compared after the notification was replaced.
  const auto shown = server_.onScreen().begin()->second;
  EXPECT_EQ(shown.appName, "Baltrune");
  EXPECT_EQ(shown.summary, "Pump");
  EXPECT_EQ(shown.body, "Paused · 01:02:03 · tap to open");

  // Nothing changed: nothing is sent again.
  timer().notifyListeners();
  settle();
  EXPECT_EQ(server_.notifyCalls().size(), 1u);

  base::runUntil(timer().retargetClient("C2"));
  settle();
  ASSERT_EQ(server_.onScreen().size(), 1u);
  EXPECT_EQ(server_.notifyCalls().size(), 2u);
  // The client is part of the state but not of the title or body, so the text is the same while a
  // second call goes out. The equal id proves that it replaced the first notification instead of
  // adding one.
  EXPECT_EQ(server_.notifyCalls().back().serverId, shown.serverId);
  EXPECT_EQ(server_.notifyCalls().back().body, "Paused · 01:02:03 · tap to open");

  auto clicked = facility_->activations().first();  // after the service's own listener
  server_.click(shown.serverId);
  base::runUntil(clicked);
  // C2 in the link shows that the replacement carried a new payload too.
  EXPECT_EQ(sharedRouter()->location(),
            "/clientOskendelWithMaterials?clientID=C2&jobID=J1&jobTitle=Pump");

  // The click closed it on the server; the next change puts it up again, and Stop takes it away.
  base::runUntil(timer().retargetClient("C3"));
  settle();
  EXPECT_EQ(server_.onScreen().size(), 1u);
  base::runUntil(timer().stop());
  settle();
  EXPECT_TRUE(server_.onScreen().empty());
  // The service swallows its errors, so a silent console is what shows that none occurred.
  EXPECT_TRUE(consoleFrom("JobTimerNotificationService").empty());
}

TEST_F(JobTimerNotificationTest, ARunningTimerSaysRunning) {
  // Starting at the present moment keeps the elapsed time near zero; the prefix checked below
  // leaves the last digit free, allowing up to nine seconds.
  savedTimer(R"({"localJobId":"J1","jobTitle":"Pump","startedAt":")" +
             base::DateTime::nowUtc().toIso8601String() + R"(","isRunning":true})");
  service().follow(timer());
  settle();
  ASSERT_EQ(server_.onScreen().size(), 1u);
  const std::string body = server_.onScreen().begin()->second.body;
  EXPECT_TRUE(body.starts_with("Running · 00:00:0")) << body;
  EXPECT_TRUE(body.ends_with(" · tap to open")) << body;
}

TEST_F(JobTimerNotificationTest, AnIdleTimerShowsNothingAndSetsNothingUp) {
  service().follow(timer());
  // show() returns for a state without a job before it reaches the set-up, which is why
  // isInitialized() stays false.
  base::runUntil(service().show(ActiveJobTimerState::idle()));
  base::runUntil(timer().stop());
  settle();
  EXPECT_FALSE(service().isInitialized());
  EXPECT_TRUE(server_.notifyCalls().empty());
  // Stopping an idle timer finds no shown state, so not even a close is sent.
  EXPECT_EQ(server_.closeCalls(), 0);
}

TEST_F(JobTimerNotificationTest, AClickWithoutPayloadOpensTheRunningTimerAndOtherIdsAreNotOurs) {
  // Set up without following a timer, so clicks are the only thing at work here.
  base::runUntil(service().initialize());
  DeepLinkService::instance().setActiveTimerPath([] { return std::string(kPausedLink); });
  // A second channel object on the platform end plays the plugin, which lets the test send
  // whatever id and payload it likes.
  ui::MethodChannel plugin(plugins::kNotificationsChannel, &hub_.platform());
  base::runUntil(plugin.invokeMethod("onActivated", {{"id", 12}, {"payload", "/elsewhere"}}));
  // Still where the fixture put it: id 12 is not kNotificationId.
  EXPECT_EQ(sharedRouter()->location(), "/");
  base::runUntil(plugin.invokeMethod("onActivated", {{"id", 9001}, {"payload", ""}}));
  EXPECT_EQ(sharedRouter()->location(), kPausedLink);
  // The fixture does not reset the deep link service, so the path would otherwise leak into later
  // tests.
  DeepLinkService::instance().setActiveTimerPath({});
}

TEST_F(JobTimerNotificationTest, ARefusingServerIsReportedAndTheTimerGoesOn) {
  server_.refuseWith("org.freedesktop.DBus.Error.AccessDenied");
  savedTimer(kPaused);
  service().follow(timer());
  settle();
  EXPECT_TRUE(server_.onScreen().empty());
  auto lines = consoleFrom("JobTimerNotificationService.");
  // One line only: show() catches the refusal itself, so the queue's own catch has nothing to
  // report.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("JobTimerNotificationService.show: ")) << lines[0];
  EXPECT_EQ(timer().state().accumulatedMs, 3'723'000);
  // Setting up merely listens for clicks, so a server that refuses to show does not undo it.
  EXPECT_TRUE(service().isInitialized());
}

TEST_F(JobTimerNotificationTest, WithoutAFacilityEveryShowRetriesTheSetUpAndDismissCancelsNothing) {
  // This facility is given no hub, so both listening and sending fail.
  service().resetForTesting(std::make_shared<plugins::ChannelNotifications>());  // no engine
  savedTimer(kPaused);
  base::runUntil(service().show(timer().state()));
  base::runUntil(service().dismiss());  // never set up: nothing to cancel, nothing printed
  EXPECT_FALSE(service().isInitialized());
  auto lines = consoleFrom("JobTimerNotificationService.");
  // show() tries the set-up itself and once more through ensurePermission(), then fails to send.
  // That makes three lines, and dismiss() adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("JobTimerNotificationService.initialize: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("JobTimerNotificationService.initialize: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("JobTimerNotificationService.show: ")) << lines[2];
}

// A server that never answers.
struct SilentFacility : notifications::DesktopNotifications {
  // Counted before the wait, so the attempt is visible although its future never completes.
  base::Future<void> show(notifications::Notification) override {
    ++shows;
    return never.future();
  }
  base::Future<void> withdraw(int) override {
    ++withdraws;
    return base::readyFuture();
  }
  // A working stream lets the set-up succeed, without which dismiss() would skip the withdrawal.
  base::Stream<notifications::Activation> activations() override { return clicks.stream(); }
  base::Completer<void> never;
  base::StreamController<notifications::Activation> clicks;
  int shows = 0;
  int withdraws = 0;
};

TEST_F(JobTimerNotificationTest, AServerThatNeverAnswersHoldsUpTheNextChangeForFourSecondsOnly) {
  auto silent = std::make_shared<SilentFacility>();
  service().resetForTesting(silent);
  savedTimer(kPaused);
  // In place before follow() starts the show, so that the limit is measured on fake time.
  base::FakeClock clock;
  service().follow(timer());
  // The dismiss is queued behind the show that hangs, and runs once that one has timed out.
  base::runUntil(timer().stop());
  base::runUntil(service().pendingWork());
  EXPECT_EQ(silent->shows, 1);
  EXPECT_EQ(silent->withdraws, 1);
  // The line comes from the queue's catch, as show() itself is still waiting and has thrown
  // nothing; 4000 ms is kCallLimit.
  EXPECT_EQ(consoleFrom("JobTimerNotificationService."),
            std::vector<std::string>{"JobTimerNotificationService.show: timed out after 4000 ms"});
}

}  // namespace
}  // namespace app
