// Checklist steps on one device: the local writes, backend times, and how a pulled backend row
// lands on the local step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/tasks/job_task_service.h"

namespace app {
namespace {

using base::Json;

TEST(CloudTimeTest, EveryFormOfTheSameMomentGivesTheSameMilliseconds) {
  const std::int64_t ms = 1'767'225'600'123;
  const std::pair<Json, std::int64_t> cases[] = {
      {Json("2026-01-01T00:00:00.123Z"), ms},
      {Json("2026-01-01T00:00:00.123+00:00"), ms},
      {Json("2026-01-01T01:00:00.123456+01:00"), ms},
      {Json(ms), ms},
      {Json(" 1767225600123 "), ms},
      {Json(1767225600123.9), ms},
      {Json(), 0},
      {Json(""), 0},
      {Json("yesterday"), 0},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(JobTaskService::_cloudUpdatedAtMs(value), expected) << value.dump();
}

class JobTaskLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    db_->rawDelete("DELETE FROM local_job_tasks").get();
  }
  SyncContext ctx() const {
    SyncContext c;
    c.db = db_;
    c.organizationId = "org-1";
    return c;
  }
  sqlite::Row step(const std::string& taskId) {
    auto rows = db_->rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ?", {taskId}).get();
    EXPECT_EQ(rows.size(), 1u) << taskId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // A step as a pull left it: synced, with the backend's time.
  void pulledStep(const std::string& taskId, const std::string& title, const char* notes) {
    Json r = {{"task_id", taskId},
              {"title", title},
              {"sort_order", 2},
              {"is_done", false},
              {"organization_id", "org-1"},
              {"updated_at", 1'000'000LL},
              {"created_at", 500LL}};
    r["notes"] = notes ? Json(notes) : Json();
    db_->rawDelete("DELETE FROM local_job_tasks WHERE task_id = ?", {taskId}).get();
    ASSERT_TRUE(JobTaskService::_upsertCloudTaskRow(*db_, r, "J-1", "org-1").get());
  }
  bool merge(Json r) { return JobTaskService::_upsertCloudTaskRow(*db_, r, "J-1", "org-1").get(); }

  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
};

TEST_F(JobTaskLocalTest, NewStepsTakeTheNextSortOrderAndNeedATitle) {
  auto first = JobTaskService::addTask(ctx(), "J-1", "  Inspect  ", "  ").get();
  EXPECT_EQ(first.sortOrder, 0);
  EXPECT_EQ(first.title, "Inspect");
  EXPECT_EQ(first.notes, std::nullopt);
  JobTaskService::addTask(ctx(), "J-1", "Later", std::nullopt, 4).get();
  auto next = JobTaskService::addTask(ctx(), "J-1", "Repair", " belt ").get();
  EXPECT_EQ(next.sortOrder, 5);
  EXPECT_EQ(next.notes, "belt");
  auto row = step(next.taskId);
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_EQ(row["organization_id"], sqlite::Value("org-1"));
  EXPECT_EQ(next.taskId.size(), 36u);
  EXPECT_EQ(next.taskId[14], '4');
  EXPECT_NE(next.taskId, first.taskId);
  // Equal sort orders keep the order the steps were made in.
  JobTaskService::addTask(ctx(), "J-1", "Also five", std::nullopt, 5).get();
  auto list = JobTaskService::listForJob(ctx(), "J-1").get();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].title, "Repair");
  EXPECT_EQ(list[3].title, "Also five");
  EXPECT_THROW(
      {
        try {
          JobTaskService::addTask(ctx(), "J-1", "   ").get();
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Task title is required");
          throw;
        }
      },
      std::invalid_argument);
}

TEST_F(JobTaskLocalTest, APulledRowReplacesASyncedStepUnlessNothingChanged) {
  pulledStep("T-1", "Inspect", "belt worn");
  auto row = step("T-1");
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(row["updated_at"], sqlite::Value(1'000'000));
  EXPECT_EQ(row["created_at"], sqlite::Value(500));
  EXPECT_EQ(row["local_job_id"], sqlite::Value("J-1"));
  struct Case {
    const char* name;
    Json changes;
    bool written;
  } cases[] = {
      {"identical, same time", Json::object(), false},
      {"identical, notes padded", {{"notes", " belt worn "}}, false},
      {"identical, no readable time", {{"updated_at", "soon"}}, false},
      {"done as 1", {{"is_done", 1}}, true},
      {"done as text", {{"is_done", "true"}}, true},
      {"new title", {{"title", "Inspect belt"}}, true},
      {"newer time only", {{"updated_at", 2'000'000LL}}, true},
      {"blank title", {{"title", "  "}}, false},
      {"blank task id", {{"task_id", " "}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pulledStep("T-1", "Inspect", "belt worn");
    Json r = {{"task_id", "T-1"},         {"title", "Inspect"},   {"sort_order", 2},
              {"is_done", false},         {"notes", "belt worn"}, {"organization_id", "org-1"},
              {"updated_at", 1'000'000LL}};
    r.update(c.changes);
    EXPECT_EQ(merge(r), c.written);
  }
  pulledStep("T-1", "Inspect", "belt worn");
  merge({{"task_id", "T-1"}, {"title", "Inspect"}, {"is_done", "true"}, {"updated_at", "x"}});
  row = step("T-1");
  EXPECT_EQ(row["is_done"], sqlite::Value(1));
  EXPECT_EQ(row["sort_order"], sqlite::Value(0));
  EXPECT_EQ(row["notes"], sqlite::Value("belt worn"));            // a backend without the column
  EXPECT_GT(row["updated_at"].asInteger(), 1'000'000'000'000LL);  // unreadable time: now
}

TEST_F(JobTaskLocalTest, APullKeepsUnpushedEditsAndTakesTheRest) {
  pulledStep("T-2", "Inspect", "old");
  JobTaskService::updateNotes(ctx(), "T-2", " odometer 48,210 ").get();
  // Another device renamed the step later; this note was never pushed.
  EXPECT_TRUE(merge({{"task_id", "T-2"},
                     {"title", "Inspect belt"},
                     {"sort_order", 2},
                     {"is_done", true},
                     {"notes", "old"},
                     {"updated_at", 9'999'999'999'999LL}}));
  auto row = step("T-2");
  EXPECT_EQ(row["notes"], sqlite::Value("odometer 48,210"));
  EXPECT_EQ(row["title"], sqlite::Value("Inspect belt"));
  EXPECT_EQ(row["is_done"], sqlite::Value(1));
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  auto shadow = SyncShadow::confirmed(*db_, localJobTasksMirror(), "T-2").get();
  ASSERT_TRUE(shadow);
  EXPECT_EQ(SyncShadow::changedColumns(localJobTasksMirror(), row, shadow),
            std::set<std::string>{"notes"});
  // The backend now holds the same note (sent by another device): nothing waits any more.
  merge({{"task_id", "T-2"},
         {"title", "Inspect belt"},
         {"sort_order", 2},
         {"is_done", true},
         {"notes", "odometer 48,210"},
         {"updated_at", 9'999'999'999'999LL}});
  row = step("T-2");
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(row["updated_at"], sqlite::Value(9'999'999'999'999LL));
  EXPECT_FALSE(SyncShadow::confirmed(*db_, localJobTasksMirror(), "T-2").get());
}

}  // namespace
}  // namespace app
