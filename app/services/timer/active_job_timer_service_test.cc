/*
 * Drives the process-wide timer service through its public operations over an in-memory preference
 * store. Operations return futures, which the tests run to their end before checking anything. The
 * checks then read the service's state, the JSON it saved, the listener count, the store's write
 * log or the calls made on a recording surface. Because the service outlives the tests, the
 * fixture resets it before and after each one.
 */
#include "app/services/timer/active_job_timer_service.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/future.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  return base::runUntil(f);
}

class ActiveJobTimerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service().resetForTesting(prefs_); }
  // The fixture's store ends with the test, so the service is reset once more without it.
  void TearDown() override { service().resetForTesting(nullptr); }
  static ActiveJobTimerService& service() { return ActiveJobTimerService::instance(); }
  void saved(const std::string& json) {
    // The text has to be in the store first, because initialize() is what loads it.
    wait(prefs_->setString(ActiveJobTimerService::kPrefKey, json));
    wait(service().initialize());
  }
  base::Json savedJson() {
    // value() throws when nothing was saved, so a missing write cannot pass as an empty timer.
    return base::Json::parse(prefs_->getString(ActiveJobTimerService::kPrefKey).value());
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

// Ten minutes are banked. The object leaves out isPaused, which reads as false, and
// sessionStartedAt, which falls back to startedAt.
constexpr char kRunning[] =
    R"({"localJobId":"J1","clientId":"C1","jobTitle":"Pump","sessionId":"S1",)"
    R"("startedAt":"2026-03-02T09:00:00.000Z","accumulatedMs":600000,"isRunning":true})";

TEST_F(ActiveJobTimerServiceTest, StartUpTakesTheSavedTimerOrStaysIdle) {
  saved(kRunning);
  EXPECT_TRUE(service().isInitialized());
  EXPECT_EQ(service().state().localJobId, "J1");
  EXPECT_EQ(service().state().accumulatedMs, 600'000);
  EXPECT_EQ(service().deepLinkPath(),
            "/clientOskendelWithMaterials?clientID=C1&jobID=J1&jobTitle=Pump");

  // Each text fails at a different step: the first in the JSON parser, the second on a title that
  // is not text, the third because an array is not an object.
  for (const char* bad : {"not json", R"({"jobTitle":7})", "[]"}) {
    service().resetForTesting(prefs_);
    saved(bad);
    EXPECT_FALSE(service().state().hasActiveJob()) << bad;
    EXPECT_EQ(prefs_->getString(ActiveJobTimerService::kPrefKey), bad);  // kept until replaced
  }
}

TEST_F(ActiveJobTimerServiceTest, RetargetClientMovesOnlyATimedJob) {
  int notified = 0;
  // The listener captures a local by reference and the service lives on, so it is removed before
  // the test returns.
  auto id = service().addListener([&] { ++notified; });

  wait(service().retargetClient("C2"));  // idle: nothing
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(prefs_->containsKey(ActiveJobTimerService::kPrefKey));

  saved(kRunning);
  wait(service().retargetClient("   "));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(service().state().clientId, "C1");

  wait(service().retargetClient("  C2 "));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(service().state().clientId, "C2");
  EXPECT_EQ(service().state().accumulatedMs, 600'000);
  EXPECT_TRUE(service().state().isRunning);
  EXPECT_EQ(savedJson()["clientId"], "C2");
  service().removeListener(id);
}

TEST_F(ActiveJobTimerServiceTest, StopSavesTheIdleTimer) {
  saved(kRunning);
  int notified = 0;
  auto id = service().addListener([&] { ++notified; });
  wait(service().stop());
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(service().state().hasActiveJob());
  EXPECT_EQ(service().deepLinkPath(), "/");
  // Stopping writes an idle object over the old one instead of removing the key, so savedJson()
  // still finds text to parse.
  const base::Json json = savedJson();
  EXPECT_TRUE(json["localJobId"].is_null());
  EXPECT_EQ(json["accumulatedMs"], 0);
  EXPECT_EQ(json["isRunning"], false);
  wait(service().pendingCloudWork());  // offline: no backend call
  service().removeListener(id);
}

TEST_F(ActiveJobTimerServiceTest, PauseResumeAndUndoBankTheRightWork) {
  base::FakeClock clock(base::DateTime::utc(2026, 3, 2, 9).microsecondsSinceEpoch());
  using namespace std::chrono_literals;
  const auto at = [](int h, int m) { return base::DateTime::utc(2026, 3, 2, h, m); };
  // From 09:00 to 09:30 banks 1,800,000 ms. Resuming at 09:45 leaves the break out, so 10:00 reads
  // 2,700,000. Undoing adds the 900,000 ms break to the bank, giving 2,700,000 at once and
  // 3,600,000 at 10:00.
  struct Case {
    const char* name;
    bool undo;
    std::int64_t banked, at10;
  } cases[] = {
      {"resume at 09:45", false, 1'800'000, 2'700'000},
      {"undo at 09:45", true, 2'700'000, 3'600'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.setUtcMicros(at(9, 0).microsecondsSinceEpoch());
    wait(service().start("C1", "Pump", "J1", "S1"));
    clock.setUtcMicros(at(9, 30).microsecondsSinceEpoch());
    wait(service().pause("lunch"));
    EXPECT_EQ(service().state().pauseKind, "lunch");
    EXPECT_EQ(service().state().pausedAt, at(9, 30));
    clock.setUtcMicros(at(9, 45).microsecondsSinceEpoch());
    if (c.undo) {
      // The break is measured while the timer is still paused; after the undo, breakElapsedMs()
      // would give 0.
      wait(service().undoPause(service().state().breakElapsedMs(base::DateTime::now())));
      EXPECT_EQ(service().state().accumulatedMs, c.banked);
    } else {
      wait(service().resume());
    }
    EXPECT_EQ(service().state().pauseKind, std::nullopt);
    clock.setUtcMicros(at(10, 0).microsecondsSinceEpoch());
    EXPECT_EQ(service().state().elapsedMs(base::DateTime::now()), c.at10);
    EXPECT_EQ(savedJson()["isRunning"], true);
    wait(service().stop());
  }
}

TEST_F(ActiveJobTimerServiceTest, OperationsInTheWrongPhaseChangeAndWriteNothing) {
  base::FakeClock clock;
  // Counting writes catches an operation that saves an unchanged state, which comparing states
  // would miss.
  const auto writes = [&] { return prefs_->writeLog().size(); };
  wait(service().pause("break"));  // idle
  wait(service().resume());
  wait(service().undoPause(5));
  wait(service().togglePauseOrResume());
  wait(service().retargetSessionStart("S1", base::DateTime::now(), 10));
  EXPECT_EQ(writes(), 0u);

  wait(service().start(std::nullopt, std::nullopt, "J1", "S1"));
  const auto afterStart = writes();
  wait(service().resume());  // running
  wait(service().undoPause(5));
  // The session id does not match the timed "S1", so the call is ignored.
  wait(service().retargetSessionStart("other", base::DateTime::now(), 10));
  EXPECT_EQ(writes(), afterStart);
  EXPECT_EQ(service().state().accumulatedMs, 0);

  wait(service().retargetSessionStart("S1", base::DateTime::now(), -5));
  EXPECT_EQ(service().state().accumulatedMs, 0);  // a negative work value banks nothing
  wait(service().togglePauseOrResume());
  EXPECT_TRUE(service().state().isPaused);
  EXPECT_EQ(service().state().pauseKind, "break");
  wait(service().pause("lunch"));  // already paused
  EXPECT_EQ(service().state().pauseKind, "break");
}

class RecordingSurfaces : public JobTimerSurfaces {
 public:
  base::Future<void> initialize() override {
    calls.push_back("initialize");
    co_return;
  }
  base::Future<void> show(const ActiveJobTimerState& state) override {
    calls.push_back(state.isPaused ? "show paused" : "show running");
    co_return;
  }
  base::Future<void> dismiss() override {
    calls.push_back("dismiss");
    co_return;
  }
  std::vector<std::string> calls;
};

TEST_F(ActiveJobTimerServiceTest, TheSurfacesFollowTheTimer) {
  auto surfaces = std::make_shared<RecordingSurfaces>();
  service().setSurfaces(surfaces);
  saved(kRunning);  // a timer running when the app closed is shown again at start-up
  wait(service().pause("break"));
  wait(service().retargetClient("C2"));  // nothing new to show
  wait(service().resume());
  wait(service().stop());
  // The service starts its surface calls without a future for the caller to wait on, so queued
  // tasks are run before the list is read.
  base::drainPendingTasks();
  EXPECT_EQ(surfaces->calls, (std::vector<std::string>{"initialize", "show running", "show paused",
                                                       "show running", "dismiss"}));
  service().setSurfaces(nullptr);
}

}  // namespace
}  // namespace app
