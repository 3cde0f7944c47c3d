/*
 * Drives the pass mostly with fake steps whose futures the test completes by hand, so the state
 * between two steps can be looked at. SetUp swaps the process-wide step table for the fakes and
 * TearDown puts the saved one back. A fake step that starts leaves its name in started_ and a
 * fresh completer in its slot of gates_. A test therefore starts a pass, drains the pending tasks
 * so that the step gets going, and then finishes it.
 */
#include "app/services/due_work/due_work_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "base/run_loop.h"

namespace app {
namespace {

class DueWorkPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = dueWorkSteps();
    // Each step waits for its own completer, so a test decides when it finishes.
    auto step = [this](std::string name, int i) {
      // The completer is made when the step starts, not in SetUp, so a second pass in the same
      // test gets a new one in place of the finished one.
      return [this, name, i]() -> base::Future<std::int64_t> {
        started_.push_back(name);
        gates_[i] = std::make_unique<base::Completer<std::int64_t>>();
        return gates_[i]->future();
      };
    };
    dueWorkSteps() = {step("invoices", 0), step("jobs", 1), step("agreements", 2),
                      step("visits", 3)};
  }
  void TearDown() override { dueWorkSteps() = saved_; }

  // Step i must have started, since its slot is empty until then. Draining lets the pass go on to
  // the next step before this returns.
  void finish(int i, std::int64_t count) {
    gates_[i]->complete(count);
    base::drainPendingTasks();
  }

  DueWorkSteps saved_;
  std::vector<std::string> started_;
  std::unique_ptr<base::Completer<std::int64_t>> gates_[4];
};

TEST_F(DueWorkPassTest, RunsTheStepsInTurnAndAddsTheirCounts) {
  auto pass = processAllReminders();
  base::drainPendingTasks();
  EXPECT_EQ(started_, std::vector<std::string>{"invoices"});  // the next waits for it
  finish(0, 2);
  finish(1, 3);
  finish(2, 0);
  EXPECT_EQ(started_, (std::vector<std::string>{"invoices", "jobs", "agreements", "visits"}));
  EXPECT_FALSE(pass.isReady());
  finish(3, 5);
  ASSERT_TRUE(pass.isReady());
  EXPECT_EQ(pass.get(), 10);
}

TEST_F(DueWorkPassTest, ACallDuringARunJoinsItAndALaterCallRunsAgain) {
  auto first = processAllReminders();
  base::drainPendingTasks();
  finish(0, 1);
  auto second = processAllReminders();  // the network came back meanwhile
  EXPECT_TRUE(second.sameAs(first));
  for (int i = 1; i < 4; ++i) finish(i, 1);
  // Four starts and not eight: the joined call ran no steps of its own.
  EXPECT_EQ(started_.size(), 4u);
  EXPECT_EQ(second.get(), 4);

  auto third = processAllReminders();
  base::drainPendingTasks();
  EXPECT_FALSE(third.sameAs(first));
  EXPECT_EQ(started_.back(), "invoices");
}

TEST_F(DueWorkPassTest, AFailingStepStopsTheRestAndReachesTheCaller) {
  auto pass = processAllReminders();
  base::drainPendingTasks();
  finish(0, 1);
  gates_[1]->completeError(std::make_exception_ptr(std::runtime_error("offline")));
  base::drainPendingTasks();
  ASSERT_TRUE(pass.isReady());
  EXPECT_THROW(pass.get(), std::runtime_error);
  EXPECT_EQ(started_, (std::vector<std::string>{"invoices", "jobs"}));
  // A failed pass does not block the next one.
  auto again = processAllReminders();
  base::drainPendingTasks();
  EXPECT_FALSE(again.sameAs(pass));
}

TEST_F(DueWorkPassTest, AnUnsetStepCountsNothing) {
  dueWorkSteps() = {.invoiceReminders = [] { return base::Future<std::int64_t>::ready(3); }};
  EXPECT_EQ(processAllReminders().get(), 3);
}

TEST_F(DueWorkPassTest, TheConnectivityHookBelongsToTheLastWindowThatTookIt) {
  // The fixture restores only the steps, so this test keeps and restores the hook itself.
  const auto saved = connectivityOnlineWork();
  auto releaseFirst = installDueWorkOnConnectivity();
  auto releaseSecond = installDueWorkOnConnectivity();
  releaseFirst();  // an older window closing leaves the newer one's hook
  ASSERT_TRUE(connectivityOnlineWork().processAllReminders);
  connectivityOnlineWork().processAllReminders();
  base::drainPendingTasks();
  EXPECT_EQ(started_, std::vector<std::string>{"invoices"});
  releaseSecond();
  EXPECT_FALSE(connectivityOnlineWork().processAllReminders);
  // Ends the pass the hook started; left running, it would be joined by the next test's call.
  for (int i = 0; i < 4; ++i) finish(i, 0);
  connectivityOnlineWork() = saved;
}

}  // namespace
}  // namespace app
