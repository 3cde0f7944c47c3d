// Checklist steps between simulated devices and the local backend: offline ticks and notes on
// several devices all arrive, an older backend or a lost answer loses nothing, and organizations
// stay apart.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/tasks/job_task_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

class JobTaskSyncTest : public testing::DeviceBackendTest {
 protected:
  JobTaskSyncTest() : DeviceBackendTest({.tag = "tasksync", .organization = "Checklist Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = ownerDevice();
    b_ = ownerDevice();
  }

  std::string add(Device& d, const std::string& title, std::optional<std::string> notes = {}) {
    return wait(JobTaskService::addTask(d.ctx(), "J-1", title, notes)).taskId;
  }
  void push(Device& d) { wait(JobTaskService::syncUnsynced(d.ctx())); }
  int pull(Device& d) { return wait(JobTaskService::pullOrgTasksFromCloud(d.ctx())); }
  sqlite::Row step(Device& d, const std::string& taskId) {
    auto rows = d.db().rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ?", {taskId}).get();
    EXPECT_EQ(rows.size(), 1u) << taskId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  Json backendSteps(const std::string& taskId) {
    return sql("select * from public.job_tasks where task_id = $1", {taskId});
  }

  std::unique_ptr<Device> a_, b_;
};

TEST_F(JobTaskSyncTest, OfflineTicksAndNotesOnTwoDevicesConverge) {
  const std::string inspect = add(*a_, "Inspect");
  const std::string repair = add(*a_, "Repair", "belt");
  push(*a_);
  EXPECT_EQ(pull(*b_), 2);
  EXPECT_EQ(step(*b_, repair)["notes"], sqlite::Value("belt"));
  EXPECT_EQ(step(*b_, repair)["sort_order"], sqlite::Value(1));
  EXPECT_EQ(step(*b_, repair)["synced"], sqlite::Value(1));
  EXPECT_EQ(step(*a_, inspect)["synced"], sqlite::Value(1));
  EXPECT_EQ(pull(*b_), 0);  // nothing changed since

  // Offline: B ticks the step, A writes its note; both also retitle the other step.
  wait(JobTaskService::setDone(b_->ctx(), inspect, true));
  wait(JobTaskService::updateNotes(a_->ctx(), inspect, "odometer 48,210"));
  a_->db()
      .rawUpdate(
          "UPDATE local_job_tasks SET title = 'Repair (A)', synced = 0 "
          "WHERE task_id = ?",
          {repair})
      .get();
  b_->db()
      .rawUpdate(
          "UPDATE local_job_tasks SET title = 'Repair (B)', synced = 0 "
          "WHERE task_id = ?",
          {repair})
      .get();
  push(*b_);
  pull(*a_);
  EXPECT_EQ(step(*a_, inspect)["is_done"], sqlite::Value(1));
  EXPECT_EQ(step(*a_, inspect)["notes"], sqlite::Value("odometer 48,210"));
  EXPECT_EQ(step(*a_, inspect)["synced"], sqlite::Value(0));
  push(*a_);  // A's push lands last: its title wins
  pull(*b_);
  pull(*a_);
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = step(*d, inspect);
    EXPECT_EQ(row["is_done"], sqlite::Value(1));
    EXPECT_EQ(row["notes"], sqlite::Value("odometer 48,210"));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
    EXPECT_EQ(step(*d, repair)["title"], sqlite::Value("Repair (A)"));
    EXPECT_EQ(step(*d, repair)["synced"], sqlite::Value(1));
  }
  auto remote = backendSteps(inspect);
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0]["is_done"], "t");
  EXPECT_EQ(remote[0]["notes"], "odometer 48,210");
  EXPECT_EQ(remote[0]["organization_id"], org_);
  EXPECT_EQ(backendSteps(repair)[0]["title"], "Repair (A)");
}

TEST_F(JobTaskSyncTest, ARemovedStepIsGoneOnEveryDevice) {
  const std::string keep = add(*a_, "Inspect");
  const std::string offline = add(*a_, "Repair");
  const std::string online = add(*a_, "Test");
  push(*a_);
  EXPECT_EQ(pull(*b_), 3);
  ASSERT_EQ(wait(JobTaskService::listForJob(b_->ctx(), "J-1")).size(), 3u);

  // A removes one step offline; its own pulls meanwhile do not bring it back.
  wait(JobTaskService::remove(a_->ctx(), offline));
  pull(*a_);
  EXPECT_EQ(wait(JobTaskService::listForJob(a_->ctx(), "J-1")).size(), 2u);
  // B, offline too, ticks that step and retitles another.
  wait(JobTaskService::setDone(b_->ctx(), offline, true));
  push(*a_);
  EXPECT_TRUE(backendSteps(offline).empty());
  EXPECT_TRUE(a_->db().rawQuery("SELECT * FROM local_job_task_removals").get().empty());
  // B's push finds the step removed: it is neither inserted again nor kept.
  push(*b_);
  EXPECT_TRUE(backendSteps(offline).empty());
  EXPECT_TRUE(b_->db()
                  .rawQuery("SELECT id FROM local_job_tasks WHERE task_id = ?", {offline})
                  .get()
                  .empty());

  // A removal that reached the backend leaves B with the next pull, by job or organization.
  wait(JobTaskService::remove(a_->ctx(), online));
  push(*a_);
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(b_->ctx(), "J-1")), 1);
  auto left = wait(JobTaskService::listForJob(b_->ctx(), "J-1"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].taskId, keep);
  EXPECT_EQ(pull(*b_), 0);
  for (Device* d : {a_.get(), b_.get()})
    EXPECT_EQ(wait(JobTaskService::listForJob(d->ctx(), "J-1")).size(), 1u);

  // A removal that cannot reach the backend waits and goes with a later pass.
  Device loose(env_, email_, "");
  wait(JobTaskService::remove(loose.ctx(), keep));
  wait(JobTaskService::syncUnsynced(loose.ctx()));
  EXPECT_EQ(backendSteps(keep).size(), 1u);
  EXPECT_EQ(loose.db().rawQuery("SELECT * FROM local_job_task_removals").get().size(), 1u);
}

TEST_F(JobTaskSyncTest, TwoOrganizationsWithTheSameJobIdKeepTheirOwnSteps) {
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  // Default numbering gives both a JOB001; the other one's backend job also has an id that a
  // never-numbered job here would be named by ("SB-" and that id).
  const std::string otherJobId =
      sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'JOB001', 'T'), "
          "($1, 'JOB777', 'T') returning id",
          {other})[1]["id"]
          .get<std::string>();
  const std::string ownJobId =
      sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'JOB001', 'O'), "
          "($1, 'JOB002', 'O') returning id",
          {org_})[1]["id"]
          .get<std::string>();
  sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title) values "
      "($1, 'T-other-1', 'JOB001', 'Theirs'), ($1, 'T-other-777', 'JOB777', 'Theirs too'), "
      "($2, 'T-own-1', 'JOB001', 'Ours'), ($2, 'T-own-2', 'JOB002', 'Ours too')",
      {other, org_});
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(a_->ctx(), "JOB001")), 1);
  auto ours = wait(JobTaskService::listForJob(a_->ctx(), "JOB001"));
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].taskId, "T-own-1");
  // A job known here only by its backend id finds its steps under its business id.
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(a_->ctx(), "SB-" + ownJobId)), 1);
  auto byId = wait(JobTaskService::listForJob(a_->ctx(), "SB-" + ownJobId));
  ASSERT_EQ(byId.size(), 1u);
  EXPECT_EQ(byId[0].taskId, "T-own-2");
  // The other organization's backend id names nothing of ours.
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(a_->ctx(), "SB-" + otherJobId)), 0);
  // The same device in the other organization sees only that one's JOB001.
  a_->switchOrganization(other);
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(a_->ctx(), "JOB001")), 1);
  EXPECT_EQ(step(*a_, "T-other-1")["organization_id"], sqlite::Value(other));
  // The device still holds the first one's JOB001 step; the list shows this one's only.
  auto theirs = wait(JobTaskService::listForJob(a_->ctx(), "JOB001"));
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].taskId, "T-other-1");
  EXPECT_EQ(pull(*a_), 1);  // JOB777's step
  EXPECT_TRUE(a_->db()
                  .rawQuery("SELECT id FROM local_job_tasks WHERE task_id = 'T-own-2' AND "
                            "local_job_id = 'JOB002'")
                  .get()
                  .empty());
}

TEST_F(JobTaskSyncTest, AnotherOrganizationsStepsAreNeitherPulledNorPushed) {
  // The same user belongs to a second company with steps of its own.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title) values "
      "($1, 'T-theirs', 'J-1', 'Theirs')",
      {other});
  const std::string ours = add(*a_, "Ours");
  const std::string foreign = add(*a_, "Foreign");
  a_->db()
      .rawUpdate("UPDATE local_job_tasks SET organization_id = ? WHERE task_id = ?",
                 {other, foreign})
      .get();
  push(*a_);
  EXPECT_EQ(pull(*a_), 1);
  EXPECT_EQ(pull(*b_), 1);
  for (Device* d : {a_.get(), b_.get()})
    EXPECT_TRUE(d->db()
                    .rawQuery("SELECT id FROM local_job_tasks WHERE task_id = 'T-theirs'")
                    .get()
                    .empty());
  EXPECT_EQ(step(*b_, ours)["title"], sqlite::Value("Ours"));
  EXPECT_TRUE(backendSteps(foreign).empty());
  EXPECT_EQ(step(*a_, foreign)["synced"], sqlite::Value(0));
  // Without any organization nothing is pulled and a step without one waits.
  Device loose(env_, email_, "");
  const std::string waiting = wait(JobTaskService::addTask(loose.ctx(), "J-1", "Waiting")).taskId;
  wait(JobTaskService::syncUnsynced(loose.ctx()));
  EXPECT_EQ(wait(JobTaskService::pullOrgTasksFromCloud(loose.ctx())), 0);
  EXPECT_TRUE(backendSteps(waiting).empty());
}

TEST_F(JobTaskSyncTest, APullReadsPastTheRowCap) {
  sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title, sort_order) "
      "select $1, 'BULK-' || g, 'J-B', 'Bulk', g from generate_series(1, 1100) g",
      {org_});
  EXPECT_EQ(pull(*a_), 1100);
  EXPECT_EQ(wait(JobTaskService::listForJob(a_->ctx(), "J-B")).size(), 1100u);
}

// A device whose server cuts each answer at a few rows: a job's steps, and their removals, past
// that cut all reach it.
TEST_F(JobTaskSyncTest, AJobsStepsAndRemovalsPastTheRowCapAllReachTheDevice) {
  if (env_.rowCapUrl.empty()) GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
  const int n = env_.rowCap + 2;
  sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title, sort_order) "
      "select $1, 'CAP-' || g, 'J-C', 'Step ' || g, g from generate_series(1, $2::int) g",
      {org_, std::to_string(n)});
  auto capped = ownerDevice({}, env_.rowCapUrl);
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(capped->ctx(), "J-C")), n);
  EXPECT_EQ(wait(JobTaskService::listForJob(capped->ctx(), "J-C")).size(),
            static_cast<std::size_t>(n));

  // Every step removed elsewhere: none is left on the device.
  sql("insert into public.job_task_removals (organization_id, task_id, local_job_id) "
      "select organization_id, task_id, local_job_id from public.job_tasks "
      "where organization_id = $1 and local_job_id = 'J-C'",
      {org_});
  sql("delete from public.job_tasks where organization_id = $1 and local_job_id = 'J-C'", {org_});
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(capped->ctx(), "J-C")), n);
  EXPECT_TRUE(wait(JobTaskService::listForJob(capped->ctx(), "J-C")).empty());
}

TEST_F(JobTaskSyncTest, PushesOfOneStepNeverInsertItTwice) {
  const std::string id = add(*a_, "Inspect");
  // B holds the same step (as after a pull) with a note typed there.
  b_->db()
      .rawInsert(
          "INSERT INTO local_job_tasks (task_id, local_job_id, title, sort_order, is_done, notes, "
          "organization_id, synced) VALUES (?, 'J-1', 'Inspect', 0, 0, 'typed on B', ?, 0)",
          {id, org_})
      .get();
  auto first = JobTaskService::syncTaskToSupabase(a_->ctx(), id);
  auto batch = JobTaskService::syncUnsynced(a_->ctx());
  auto other = JobTaskService::syncTaskToSupabase(b_->ctx(), id);
  wait(first);
  wait(batch);
  wait(other);
  auto rows = backendSteps(id);
  ASSERT_EQ(rows.size(), 1u);
  for (Device* d : {a_.get(), b_.get()}) EXPECT_EQ(step(*d, id)["synced"], sqlite::Value(1));
}

// A device that reaches the backend through the fault proxy.
class JobTaskSyncThroughProxyTest : public JobTaskSyncTest {
 protected:
  void SetUp() override {
    JobTaskSyncTest::SetUp();
    if (IsSkipped()) return;
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    c_ = ownerDevice({}, proxy_->url());
  }
  void TearDown() override {
    c_.reset();
    proxy_.reset();
  }
  static bool isTasks(const testing::ProxyRequest& r) {
    return r.target.rfind("/rest/v1/job_tasks", 0) == 0;
  }
  static bool isTasksWrite(const testing::ProxyRequest& r) {
    return isTasks(r) && (r.method == "POST" || r.method == "PATCH");
  }
  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> c_;
};

TEST_F(JobTaskSyncThroughProxyTest, AnOlderBackendWithoutNotesKeepsTheNoteWaiting) {
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (isTasksWrite(r) && r.body.find("\"notes\":") != std::string::npos)
      return testing::ProxyAnswer{400, R"({"code":"PGRST204","message":"Could not find the )"
                                       R"('notes' column of 'job_tasks' in the schema cache"})"};
    return std::nullopt;
  };
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (!isTasks(r) || r.method != "GET") return;
    Json rows = Json::parse(a.body);
    for (auto& row : rows) row.erase("notes");
    a.body = rows.dump();
  };
  const std::string plain = add(*c_, "Inspect");
  const std::string noted = add(*c_, "Odometer", "48,210 mi");
  push(*c_);
  EXPECT_EQ(step(*c_, plain)["synced"], sqlite::Value(1));
  EXPECT_EQ(step(*c_, noted)["synced"], sqlite::Value(0));
  ASSERT_EQ(backendSteps(noted).size(), 1u);
  EXPECT_TRUE(backendSteps(noted)[0]["notes"].is_null());
  // Another device ticks it; the pull brings the tick and leaves the waiting note.
  pull(*a_);
  wait(JobTaskService::setDone(a_->ctx(), noted, true));
  push(*a_);
  pull(*c_);
  EXPECT_EQ(step(*c_, noted)["is_done"], sqlite::Value(1));
  EXPECT_EQ(step(*c_, noted)["notes"], sqlite::Value("48,210 mi"));
  EXPECT_EQ(step(*c_, noted)["synced"], sqlite::Value(0));
  // Once the backend has the column, the next pass sends the note.
  proxy_->intercept = nullptr;
  proxy_->rewrite = nullptr;
  push(*c_);
  EXPECT_EQ(step(*c_, noted)["synced"], sqlite::Value(1));
  EXPECT_EQ(backendSteps(noted)[0]["notes"], "48,210 mi");
  EXPECT_EQ(backendSteps(noted)[0]["is_done"], "t");
  // Times go out in UTC with their zone.
  bool sawWrite = false;
  for (const auto& r : proxy_->seen()) {
    if (!isTasksWrite(r)) continue;
    sawWrite = true;
    Json body = Json::parse(r.body);
    for (const char* c : {"created_at", "updated_at"})
      if (body.contains(c)) EXPECT_EQ(body[c].get<std::string>().back(), 'Z') << r.body;
  }
  EXPECT_TRUE(sawWrite);
}

TEST_F(JobTaskSyncThroughProxyTest, ABackendWithoutRemovalsStillSyncsSteps) {
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.rfind("/rest/v1/job_task_removals", 0) == 0)
      return testing::ProxyAnswer{404, R"({"code":"PGRST205","message":"Could not find the )"
                                       R"(table 'public.job_task_removals' in the schema cache"})"};
    return std::nullopt;
  };
  const std::string id = add(*c_, "Inspect");
  push(*c_);
  EXPECT_EQ(step(*c_, id)["synced"], sqlite::Value(1));
  add(*a_, "Repair");
  push(*a_);
  EXPECT_GT(pull(*c_), 0);
  EXPECT_EQ(wait(JobTaskService::listForJob(c_->ctx(), "J-1")).size(), 2u);
  c_->db().rawDelete("DELETE FROM local_job_tasks WHERE task_id <> ?", {id}).get();
  EXPECT_EQ(wait(JobTaskService::hydrateTasksFromCloud(c_->ctx(), "J-1")), 1);
  // A removal there waits on the device.
  wait(JobTaskService::remove(c_->ctx(), id));
  push(*c_);
  EXPECT_EQ(c_->db().rawQuery("SELECT * FROM local_job_task_removals").get().size(), 1u);
  EXPECT_EQ(backendSteps(id).size(), 1u);
}

TEST_F(JobTaskSyncThroughProxyTest, AWriteNotKnownToHaveLandedLeavesTheStepUnsynced) {
  struct Case {
    const char* name;
    testing::FaultProxy::Step step;
    const char* answer;  // the write's answer as the device receives it, or none
  } cases[] = {
      {"answer lost", testing::FaultProxy::Step::kDropAnswer, nullptr},
      {"refused", testing::FaultProxy::Step::kRefuse, nullptr},
      {"id not a number", testing::FaultProxy::Step::kForward, R"([{"id":"abc"}])"},
      {"no row", testing::FaultProxy::Step::kForward, "[]"},
      {"id null", testing::FaultProxy::Step::kForward, R"([{"id":null}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = add(*c_, c.name, "first");
    // A new step (inserted), then an edit of it (updated).
    for (bool update : {false, true}) {
      if (update) wait(JobTaskService::updateNotes(c_->ctx(), id, "second"));
      const std::string want = update ? "second" : "first";
      proxy_->policy = [&](const testing::ProxyRequest& r) {
        return isTasksWrite(r) ? c.step : testing::FaultProxy::Step::kForward;
      };
      proxy_->rewrite = [&](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
        if (c.answer && isTasksWrite(r)) a.body = c.answer;
      };
      push(*c_);
      EXPECT_EQ(step(*c_, id)["synced"], sqlite::Value(0));
      // A pull meanwhile keeps the note that is not known to have arrived.
      pull(*c_);
      EXPECT_EQ(step(*c_, id)["notes"], sqlite::Value(want));
      proxy_->policy = nullptr;
      proxy_->rewrite = nullptr;
      push(*c_);
      EXPECT_EQ(step(*c_, id)["synced"], sqlite::Value(1));
      auto rows = backendSteps(id);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0]["notes"], want);
    }
  }
}

}  // namespace
}  // namespace app
