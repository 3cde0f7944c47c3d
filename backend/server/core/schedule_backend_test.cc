/*
 * Checks the claiming of scheduled tasks against a real database, and the time format without one.
 * Time is moved by passing later values of now, so no test waits for a period to pass.
 */
#include "backend/server/core/schedule.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "backend/server/testing/test_backend.h"

namespace backend {
namespace {

using namespace std::chrono_literals;

class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto e = testing::BackendEnv::fromEnvironment();
    if (!e) GTEST_SKIP() << "no local backend (run through scripts/test)";
    db_ = std::make_unique<Db>(e->databaseUrl);
    // Random per test, so rows left by other runs cannot make these tasks look already claimed.
    suffix_ = std::to_string(std::random_device{}());
  }
  void TearDown() override {
    // This also runs after a skipped SetUp, when there is no connection.
    if (db_)
      db_->exec("delete from app_private.scheduled_task_runs where name like $1",
                {"%-" + suffix_});
  }
  // The log is held by reference and must outlive the task. It is written before the throw, so
  // failed runs are counted too.
  ScheduledTask task(const std::string& name, std::vector<std::string>& log, bool throws = false) {
    return {name + "-" + suffix_, 1h,
            [&log, name, throws](Db&, ScheduleClock::time_point, const std::optional<std::string>&) {
              log.push_back(name);
              if (throws) throw std::runtime_error("boom");
            }};
  }
  std::unique_ptr<Db> db_;
  std::string suffix_;
};

TEST_F(ScheduleTest, EachTaskRunsOncePerPeriodAndAFailureLetsTheOthersRun) {
  std::vector<std::string> log;
  const std::vector<ScheduledTask> tasks = {task("failing", log, true), task("mail", log)};
  const auto t = ScheduleClock::now();
  // The failing task ran, as the log shows, but only completed tasks are returned.
  EXPECT_EQ(runDueTasks(*db_, tasks, t), std::vector<std::string>{"mail-" + suffix_});
  EXPECT_EQ(log, (std::vector<std::string>{"failing", "mail"}));
  EXPECT_TRUE(runDueTasks(*db_, tasks, t + 59min).empty()) << "not again within the hour";
  EXPECT_EQ(log.size(), 2u) << "a failed run waits for its period too";
  // Exactly one period later counts as due. Both tasks run again, taking the log from 2 to 4, and
  // again only one is returned.
  EXPECT_EQ(runDueTasks(*db_, tasks, t + 60min).size(), 1u);
  EXPECT_EQ(log.size(), 4u);
  // A second server process sharing the database finds the run claimed.
  Db other(testing::BackendEnv::fromEnvironment()->databaseUrl);
  // The last claim was at 60 minutes, so at 61 only one minute has passed.
  EXPECT_TRUE(runDueTasks(other, tasks, t + 61min).empty());
}

TEST(ScheduleText, TimesAreUtcWithMicroseconds) {
  EXPECT_EQ(utcText(ScheduleClock::time_point(std::chrono::microseconds(1'767'225'600'123'456))),
            "2026-01-01T00:00:00.123456Z");
  EXPECT_EQ(utcText(ScheduleClock::time_point(std::chrono::microseconds(-1))),
            "1969-12-31T23:59:59.999999Z");
}

}  // namespace
}  // namespace backend
