// Checklist steps on one device: the local writes, backend times, and how a pulled backend row
// lands on the local step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/tasks/job_task_service.h"

namespace app {
namespace {

using base::Json;

// Each zoned text is converted to UTC first, so 01:00 at +01:00 is midnight UTC, and digits past
// the millisecond are dropped: .123456 gives 123. Bare numbers, and text made of digits once
// trimmed, already count as milliseconds. Null, empty and unreadable values all give 0, so a
// caller cannot tell them apart.
TEST(CloudTimeTest, EveryFormOfTheSameMomentGivesTheSameMilliseconds) {
  // Midnight UTC on 1 January 2026 is 1,767,225,600 seconds after the epoch; the last three digits
  // are the 123 ms of the texts below.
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

// Every test gets its own fixture object, and with it its own database file, so steps and waiting
// removals never carry over from one test to another. The tests call the overloads that take a
// SyncContext, which start no push, and block on each future with get(), so a write is complete
// before the next line reads it.
class JobTaskLocalTest : public ::testing::Test {
 protected:
  // The asset is copied before it is opened, so migrations and test writes change the copy alone.
  // Steps are cleared after the migrations, so rows already in the database do not count. The
  // removals table is not cleared here; tests that count its rows rely on it starting empty.
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    db_->rawDelete("DELETE FROM local_job_tasks").get();
  }
  // Sets only the database and the organization. The id matches the one pulledStep and merge use,
  // so locally added and pulled steps belong to the same organization.
  SyncContext ctx() const {
    SyncContext c;
    c.db = db_;
    c.organizationId = "org-1";
    return c;
  }
  // Reads the raw row because JobTask has no synced, organization_id or updated_at. A missing row
  // is reported as a failure and gives an empty Row, since front() on an empty result is
  // undefined. EXPECT is used because ASSERT needs a function returning void.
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
    // Removing the step first makes the merge below an insert. With an identical synced row still
    // there, the merge would write nothing, return false and fail the assertion.
    db_->rawDelete("DELETE FROM local_job_tasks WHERE task_id = ?", {taskId}).get();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(JobTaskService::_upsertCloudTaskRow(*db_, r, "J-1", "org-1").get());
  }
  bool merge(Json r) { return JobTaskService::_upsertCloudTaskRow(*db_, r, "J-1", "org-1").get(); }

  // Declared before db_ and so destroyed after it: the fixture lets go of the database before the
  // directory holding its file goes away.
  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
};

// The next sort order is one past the highest, not the number of steps: orders 0 and 4 give 5,
// where counting would give 2. Titles and notes are trimmed, and a note of spaces is stored as
// none.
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
  // A version 4 UUID in text form has 36 characters, and its version digit stands at index 14,
  // after 8 digits, a dash, 4 digits and a dash.
  EXPECT_EQ(next.taskId.size(), 36u);
  EXPECT_EQ(next.taskId[14], '4');
  EXPECT_NE(next.taskId, first.taskId);
  // Equal sort orders keep the order the steps were made in.
  JobTaskService::addTask(ctx(), "J-1", "Also five", std::nullopt, 5).get();
  auto list = JobTaskService::listForJob(ctx(), "J-1").get();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].title, "Repair");
  EXPECT_EQ(list[3].title, "Also five");
  // EXPECT_THROW checks the exception's type only, so the inner catch compares the message and
  // rethrows for the outer check.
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

// The merge compares the cleaned values, not the raw JSON: padding around a note or an unreadable
// time is no change, while a newer time alone is. Rows with a blank title or task id are turned
// away without a write.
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
    // Reset for each case, because one that writes leaves a changed row, against which the next
    // comparison would mean something else.
    pulledStep("T-1", "Inspect", "belt worn");
    Json r = {{"task_id", "T-1"},         {"title", "Inspect"},   {"sort_order", 2},
              {"is_done", false},         {"notes", "belt worn"}, {"organization_id", "org-1"},
              {"updated_at", 1'000'000LL}};
    // Overwrites just the keys the case names; the rest stays identical to the stored step.
    r.update(c.changes);
    EXPECT_EQ(merge(r), c.written);
  }
  pulledStep("T-1", "Inspect", "belt worn");
  // This row has neither sort_order nor notes, and the two are treated differently: the missing
  // order is read as 0 and replaces the stored 2, while the missing note leaves the stored one
  // alone.
  merge({{"task_id", "T-1"}, {"title", "Inspect"}, {"is_done", "true"}, {"updated_at", "x"}});
  row = step("T-1");
  EXPECT_EQ(row["is_done"], sqlite::Value(1));
  EXPECT_EQ(row["sort_order"], sqlite::Value(0));
  EXPECT_EQ(row["notes"], sqlite::Value("belt worn"));            // a backend without the column
  // The stored time was 1,000,000, so a value past 1,000,000,000,000 ms, a moment in 2001, can
  // only come from a fresh clock reading.
  EXPECT_GT(row["updated_at"].asInteger(), 1'000'000'000'000LL);  // unreadable time: now
}

// The merge decides column by column against the last values known from the backend. The note
// differs from them locally, so it stays; title and tick were not edited here, so the backend's
// win. The pulled time lies centuries ahead, which shows that a newer time does not override an
// unpushed edit.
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
  // The shadow must survive this merge, as the note still waits. It must also have taken in the
  // pulled title and tick; otherwise they would be listed below as edits made here.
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
  // With the backend's note equal to the local one, no column differs: the step becomes synced,
  // takes the backend's time and drops its shadow.
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(row["updated_at"], sqlite::Value(9'999'999'999'999LL));
  EXPECT_FALSE(SyncShadow::confirmed(*db_, localJobTasksMirror(), "T-2").get());
}

TEST(InvoiceTextTest, StepsBecomeOneLineEach) {
  auto step = [](std::string title, bool done, std::optional<std::string> notes) {
    JobTask t;
    t.title = std::move(title);
    t.isDone = done;
    t.notes = std::move(notes);
    return t;
  };
  // The heading appears only when there are steps, and lines are joined with no newline after the
  // last. A note is trimmed before the dash is added, so one of spaces leaves no dangling dash.
  const std::pair<std::vector<JobTask>, std::string> cases[] = {
      {{}, ""},
      {{step("Repair", false, std::nullopt)}, "Work performed:\n○ Repair"},
      {{step("Inspect", true, "Belt worn"), step("Repair", false, std::nullopt)},
       "Work performed:\n✓ Inspect — Belt worn\n○ Repair"},
      {{step("Test", true, "  ")}, "Work performed:\n✓ Test"},
      {{step("Odometer", false, " 48,210 mi ")}, "Work performed:\n○ Odometer — 48,210 mi"},
  };
  for (const auto& [tasks, text] : cases)
    EXPECT_EQ(JobTaskService::formatTasksForInvoice(tasks), text);
}

// Matching ignores case. Whether a note is suggested and which hint is shown are separate answers:
// "Payment due" suggests a note but gets the general hint. The word oil is not enough by itself:
// "Oil due" asks for a reading, "Oil change" does not.
TEST(NoteHintTest, TitlesThatAskForAReading) {
  const struct {
    const char* title;
    bool suggests;
    const char* hint;
  } cases[] = {
      {"Next oil change", true, "e.g. Next due at 53,210 mi"},
      {"Oil due", true, "e.g. Next due at 53,210 mi"},
      {"Record ODOMETER", true, "e.g. 48,210 mi"},
      {"Mileage in", true, "e.g. 48,210 mi"},
      {"Miles driven", true, "e.g. 48,210 mi"},
      {"Serial number", true, "Record serial / model…"},
      {"Model plate", true, "Record serial / model…"},
      {"Meter reading", true, "Add a note for this step…"},
      {"Payment due", true, "Add a note for this step…"},
      {"Repair", false, "Add a note for this step…"},
      {"Oil change", false, "Add a note for this step…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(JobTaskService::titleSuggestsNote(c.title), c.suggests);
    EXPECT_EQ(JobTaskService::noteHintForTitle(c.title), c.hint);
  }
}

// Titles are compared trimmed and without case. An open step with the same title wins over list
// order; failing that, an open step whose title contains the given one, or is contained in it, is
// ticked. In the first case index 0 already matches in part, yet index 1 is chosen.
TEST_F(JobTaskLocalTest, MarkDoneByTitlePrefersTheExactOpenStep) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, bool>> steps;  // title, done
    const char* title;
    std::optional<std::size_t> ticked;  // index into steps
  } cases[] = {
      {"exact beats an earlier partial",
       {{"Oil change and filter", false}, {"Oil Change", false}},
       "  oil change ",
       1},
      {"a name containing it", {{"Oil change and filter", false}}, "oil change", 0},
      {"a name within it", {{"Oil", false}}, "Oil change", 0},
      {"done steps are never chosen",
       {{"Oil change", true}, {"Oil change filter", true}},
       "oil change",
       std::nullopt},
      {"exact but done: the open partial",
       {{"Oil change", true}, {"Oil change filter", false}},
       "oil change",
       1},
      {"nothing alike", {{"Repair", false}}, "Inspect", std::nullopt},
      {"blank title", {{"Repair", false}}, "  ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Open steps left from the previous case would be candidates for this one's title.
    db_->rawDelete("DELETE FROM local_job_tasks").get();
    std::vector<std::string> ids;
    for (const auto& [title, done] : c.steps) {
      ids.push_back(JobTaskService::addTask(ctx(), "J-1", title).get().taskId);
      if (done) JobTaskService::setDone(ctx(), ids.back(), true).get();
    }
    // The result tells whether a step was ticked, so it must be false exactly when the case
    // expects none.
    EXPECT_EQ(JobTaskService::markDoneByTitle(ctx(), "J-1", c.title).get(), c.ticked.has_value());
    // Checks all the steps, not just the chosen one, so a second tick would show. An empty
    // optional equals no index, which leaves each step's starting state as the expected one.
    for (std::size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(step(ids[i])["is_done"], sqlite::Value(c.steps[i].second || c.ticked == i)) << i;
  }
  // The last case left an open "Repair" under J-1, so the title would match; the blank job id
  // alone makes this false.
  EXPECT_FALSE(JobTaskService::markDoneByTitle(ctx(), " ", "Repair").get());
}

TEST_F(JobTaskLocalTest, DraftsReorderAndRemoval) {
  JobTaskService::addTask(ctx(), "J-1", "Already there").get();
  JobTaskService::addDraftsToJob(ctx(),
                                 {{.title = " Inspect "},
                                  {.title = "  "},
                                  {.title = "Odometer", .isDone = true, .notes = " 48,210 "}},
                                 "J-1")
      .get();
  auto list = JobTaskService::listForJob(ctx(), "J-1").get();
  ASSERT_EQ(list.size(), 3u);
  // Drafts are numbered from 0 whatever the job holds; equal orders keep the row order.
  EXPECT_EQ(list[0].title, "Already there");
  EXPECT_EQ(list[1].title, "Inspect");
  EXPECT_EQ(list[1].sortOrder, 0);
  // The blank draft uses up no number: Inspect has 0 and Odometer 1, not 2.
  EXPECT_EQ(list[2].sortOrder, 1);
  EXPECT_TRUE(list[2].isDone);
  EXPECT_EQ(list[2].notes, "48,210");

  // The last of three to the top.
  JobTaskService::reorderTasks(ctx(), "J-1", {list[2].taskId, list[0].taskId, list[1].taskId})
      .get();
  list = JobTaskService::listForJob(ctx(), "J-1").get();
  EXPECT_EQ(list[0].title, "Odometer");
  // Each step's order becomes its position in the given list, so the former 1, 0, 0 are now 0, 1,
  // 2 and the tie is gone.
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].sortOrder, static_cast<std::int64_t>(i));
    EXPECT_EQ(step(list[i].taskId)["synced"], sqlite::Value(0));
  }
  // Another job's step keeps its place even when named.
  const auto other = JobTaskService::addTask(ctx(), "J-2", "Theirs", std::nullopt, 7).get();
  // Its position in this list would give it order 0; the 7 stays because the step belongs to J-2.
  JobTaskService::reorderTasks(ctx(), "J-1", {other.taskId}).get();
  EXPECT_EQ(step(other.taskId)["sort_order"], sqlite::Value(7));

  // A removal is gone at once and waits to reach the backend.
  JobTaskService::remove(ctx(), list[1].taskId).get();
  EXPECT_EQ(JobTaskService::listForJob(ctx(), "J-1").get().size(), 2u);
  auto pending = db_->rawQuery("SELECT * FROM local_job_task_removals").get();
  ASSERT_EQ(pending.size(), 1u);
  // The list was read before the removal, so it still holds the id. The waiting row has to carry
  // task, job and organization itself, since the step's own row no longer exists.
  EXPECT_EQ(pending[0]["task_id"], sqlite::Value(list[1].taskId));
  EXPECT_EQ(pending[0]["local_job_id"], sqlite::Value("J-1"));
  EXPECT_EQ(pending[0]["organization_id"], sqlite::Value("org-1"));
}

TEST_F(JobTaskLocalTest, ReplacingTheStepsKeepsTheirIds) {
  JobTaskService::addDraftsToJob(
      ctx(), {{.title = "Inspect"}, {.title = "Repair"}, {.title = "Test"}}, "J-1")
      .get();
  auto saved = JobTaskService::listForJob(ctx(), "J-1").get();
  // Untouched: nothing is written.
  std::vector<JobTaskDraft> same;
  for (const auto& t : saved)
    same.push_back({.title = t.title, .isDone = t.isDone, .notes = t.notes, .taskId = t.taskId});
  // Marks the steps as synced behind the service's back, so that any step the next call rewrites
  // would show up with synced = 0.
  db_->rawUpdate("UPDATE local_job_tasks SET synced = 1").get();
  JobTaskService::replaceStepsOfJob(ctx(), same, "J-1").get();
  EXPECT_TRUE(db_->rawQuery("SELECT id FROM local_job_tasks WHERE synced = 0").get().empty());
  EXPECT_TRUE(db_->rawQuery("SELECT * FROM local_job_task_removals").get().empty());

  // Test first and ticked, Repair dropped, Clean up new.
  JobTaskService::replaceStepsOfJob(
      ctx(),
      {{.title = "Test", .isDone = true, .taskId = saved[2].taskId},
       {.title = "Inspect", .notes = "belt", .taskId = saved[0].taskId},
       {.title = "Clean up"}},
      "J-1")
      .get();
  auto now = JobTaskService::listForJob(ctx(), "J-1").get();
  ASSERT_EQ(now.size(), 3u);
  // The order follows the drafts while the ids follow the steps: Test moves from place 2 to 0
  // under its old id. Clean up names no task id, so it is added as a new step with order 2.
  EXPECT_EQ(now[0].taskId, saved[2].taskId);
  EXPECT_TRUE(now[0].isDone);
  EXPECT_EQ(now[1].taskId, saved[0].taskId);
  EXPECT_EQ(now[1].notes, "belt");
  EXPECT_EQ(now[2].title, "Clean up");
  EXPECT_EQ(now[2].sortOrder, 2);
  auto pending = db_->rawQuery("SELECT task_id FROM local_job_task_removals").get();
  // Only Repair, which no draft names, is queued for removal. A moved or edited step must not
  // appear here, or its removal would reach the other devices.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["task_id"], sqlite::Value(saved[1].taskId));
}

}  // namespace
}  // namespace app
