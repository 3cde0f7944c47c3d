// Job materials between simulated devices and the local backend: lines added and edited offline
// on two devices converge, removals made offline reach the backend later, pushes that cannot be
// placed stay unsynced, and another organization's lines stay apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/custom_code/actions/job_part_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/sync/job_cloud_sync.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Two devices, each with its own database and service, work on one organization of the backend.
// Device A talks through a proxy that can refuse, drop or rewrite traffic, while B is made without
// it, so a fault set in a test touches A alone. Checks of the backend use sql() and do not pass
// the proxy either.
class MaterialsSyncTest : public testing::DeviceBackendTest {
 protected:
  MaterialsSyncTest() : DeviceBackendTest({.tag = "materials", .organization = "Parts Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base setup only ends that function, so this one has to return
    // by itself before it uses env_.
    if (IsSkipped() || HasFatalFailure()) return;
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    a_ = ownerDevice({}, proxy_->url());
    b_ = ownerDevice();
    partId_ = backendPart(org_, "PN-1");
    for (Device* d : {a_.get(), b_.get()}) {
      // The sample rows of the bundled database hold low ids a backend id could equal.
      for (const char* table : {"local_jobs", "local_job_parts", "deleted_job_parts"})
        d->db().rawDelete(std::string("DELETE FROM ") + table).get();
      // The part's local id is its backend id, so a line typed with partId_ names the same part on
      // both sides.
      d->db()
          .rawInsert(
              "INSERT OR REPLACE INTO local_parts (id, part_id, part_number, description, "
              "quantity, synced) VALUES (?, 'P-1', 'PN-1', 'Ball valve', 10, 1)",
              {partId_})
          .get();
    }
    svcA_ = serviceOf(*a_);
    svcB_ = serviceOf(*b_);
  }
  // The devices go before the proxy, since A was given the proxy's address.
  void TearDown() override {
    a_.reset();
    b_.reset();
    proxy_.reset();
  }

  // The lambda holds a reference, so the device must outlive all calls on the service. The context
  // is asked of the device each time the lambda runs, not fixed when the service is made.
  static std::unique_ptr<JobMaterialsService> serviceOf(Device& d) {
    return std::make_unique<JobMaterialsService>(
        [&d] { return base::Future<SyncContext>::ready(d.ctx()); });
  }
  // The id arrives as text and is turned into the number that the local tables hold.
  std::int64_t backendPart(const std::string& org, const std::string& number) {
    auto r =
        sql("insert into public.parts (organization_id, part_number, description, price) "
            "values ($1, $2, 'Ball valve', 10) returning id",
            {org, number});
    return std::stoll(r[0]["id"].get<std::string>());
  }
  // The job is unsynced and has no backend id, so its lines cannot be placed in the backend until
  // the job itself has been pushed. OR IGNORE lets the client row be typed again for a further
  // job.
  void typeJob(Device& d, const std::string& jobId) {
    d.db()
        .rawInsert(
            "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
            "VALUES ('C-1', 'Ann', 0)")
        .get();
    d.db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", "C-1"},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"scheduled_date", 1'767'225'600'000'000LL},
                               {"synced", 0}})
        .get();
  }
  // A line stored as an older writer would, not yet pushed.
  void typeLine(Device& d, const std::string& id, const std::string& jobId, std::int64_t partId,
                sqlite::Value partNumber, double quantity) {
    // Goes past the service, so typing a line starts no push. A partId of 0 leaves only the part
    // number to find the part by.
    d.db()
        .insert("local_job_parts", {{"job_part_id", id},
                                    {"local_job_id", jobId},
                                    {"job_id", jobId},
                                    {"part_id", partId},
                                    {"part_number", partNumber},
                                    {"quantity", quantity},
                                    {"price_at_time", 10.0},
                                    {"created_at", 1},
                                    {"updated_at", 1},
                                    {"synced", 0}})
        .get();
  }
  // Sets synced to 0 together with the column, since that mark is what makes a later push take the
  // line. The service is not called, so the edit stays on the device until the test pushes.
  void edit(Device& d, const std::string& id, const std::string& column, sqlite::Value v) {
    d.db().update("local_job_parts", {{column, v}, {"synced", 0}}, "job_part_id = ?", {id}).get();
  }
  // A missing line fails the test under its id but still returns an empty row, so the caller never
  // reads the front of an empty result.
  sqlite::Row line(Device& d, const std::string& id) {
    auto rows = d.db().rawQuery("SELECT * FROM local_job_parts WHERE job_part_id = ?", {id}).get();
    EXPECT_EQ(rows.size(), 1u) << id;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // Gives an empty array when the backend has no such line. The join brings back the job's own
  // job_id beside the line, and numbers come as text, so a quantity of 3 is compared with "3".
  Json backendLine(const std::string& id) {
    return sql(
        "select p.quantity, p.price_at_time, p.notes, p.part_id, p.organization_id, j.job_id "
        "from public.job_parts p join public.jobs j on j.id = p.job_id where p.job_part_id = $1",
        {id});
  }
  ::testing::AssertionResult logged(LogLevel level, const std::string& text) {
    // Gathers the messages passed over, so a failure shows what was logged instead. Level and
    // message must both match exactly.
    std::string seen;
    for (const auto& e : AppLogger::instance().entries()) {
      if (e->level == level && e->message == text) return ::testing::AssertionSuccess();
      seen += "\n  " + e->message;
    }
    return ::testing::AssertionFailure() << "not logged: " << text << "; the log holds:" << seen;
  }
  // rfind from position 0 can only match at the start, so a query string after the path makes no
  // difference. Reads of the same table use GET and are not counted.
  static bool isJobPartsWrite(const testing::ProxyRequest& r) {
    return r.target.rfind("/rest/v1/job_parts", 0) == 0 && r.method == "POST";
  }

  std::int64_t partId_ = 0;
  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> a_, b_;
  std::unique_ptr<JobMaterialsService> svcA_, svcB_;
};

TEST_F(MaterialsSyncTest, OfflineEditsOnTwoDevicesConverge) {
  typeJob(*a_, "J-1");
  // The add pushes the parent job first, then the line.
  const auto added = wait(svcA_->addMaterial("Ball valve", "J-1", partId_, "PN-1", 10, 2));
  auto sent = backendLine(added.jobPartId);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["job_id"], "J-1");
  EXPECT_EQ(sent[0]["quantity"], "2");
  EXPECT_EQ(sent[0]["organization_id"], org_);
  EXPECT_EQ(line(*a_, added.jobPartId)["synced"], sqlite::Value(1));
  EXPECT_TRUE(logged(LogLevel::info, "Pushing 1 unsynced job part(s) for J-1"));

  // B has never seen this job, so the line it shows comes from the pull alone.
  EXPECT_EQ(wait(svcB_->pullOrgMaterialsFromCloud()), 1);
  auto onB = wait(svcB_->getMaterialsForJob("J-1"));
  ASSERT_EQ(onB.size(), 1u);
  EXPECT_EQ(onB[0].quantity, 2);
  EXPECT_EQ(onB[0].priceAtTime, 10);
  EXPECT_EQ(onB[0].partNumber, "PN-1");

  // Offline, A notes where the valve is and B corrects the quantity. B's push lands first.
  edit(*a_, added.jobPartId, "notes", "left in van");
  edit(*b_, added.jobPartId, "quantity", 3.0);
  // B's quantity of 3 is in the backend before A pulls, so A's pull meets a line that still holds
  // an unsent edit of its own.
  wait(svcB_->pushToSupabaseIfPossible());
  wait(svcA_->pullOrgMaterialsFromCloud());
  auto a = line(*a_, added.jobPartId);
  // The two edits touch different columns, so both survive: A keeps its note and takes B's 3. The
  // line must stay unsynced, or the note would never be pushed.
  EXPECT_EQ(a["notes"], sqlite::Value("left in van"));
  EXPECT_EQ(a["quantity"], sqlite::Value(3.0));
  EXPECT_EQ(a["synced"], sqlite::Value(0));
  // A's push now brings the note to the backend. A then pulls the whole organization and B only
  // the one job, and both ways must end in the same row.
  wait(syncLocalJobPartsToSupabase(*svcA_));
  wait(svcA_->pullOrgMaterialsFromCloud());
  wait(svcB_->hydrateMaterialsFromCloud("J-1"));
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = line(*d, added.jobPartId);
    EXPECT_EQ(row["notes"], sqlite::Value("left in van"));
    EXPECT_EQ(row["quantity"], sqlite::Value(3.0));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
  }
  sent = backendLine(added.jobPartId);
  EXPECT_EQ(sent[0]["quantity"], "3");
  EXPECT_EQ(sent[0]["notes"], "left in van");

  // Both change the quantity: the last push to land wins everywhere.
  edit(*a_, added.jobPartId, "quantity", 7.0);
  edit(*b_, added.jobPartId, "quantity", 8.0);
  // The backend first holds 7 from A, then 8 from B. A's line is already synced by then, so its
  // pull may replace 7 with 8; the note, which neither edit touched, must come through unchanged.
  wait(svcA_->pushToSupabaseIfPossible());
  wait(svcB_->pushToSupabaseIfPossible());
  wait(svcA_->pullOrgMaterialsFromCloud());
  wait(svcB_->pullOrgMaterialsFromCloud());
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = line(*d, added.jobPartId);
    EXPECT_EQ(row["quantity"], sqlite::Value(8.0));
    EXPECT_EQ(row["notes"], sqlite::Value("left in van"));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
  }
  EXPECT_EQ(backendLine(added.jobPartId)[0]["quantity"], "8");
}

TEST_F(MaterialsSyncTest, ARemovalMadeOfflineReachesTheBackendAtTheNextPull) {
  typeJob(*a_, "J-1");
  const auto added = wait(svcA_->addMaterial("Ball valve", "J-1", partId_, "PN-1", 10, 1));
  ASSERT_EQ(backendLine(added.jobPartId).size(), 1u);

  // Each request from A is refused from here on, as if the device were offline. The removal must
  // still take effect locally and be kept for later.
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  wait(svcA_->removeMaterial(added.jobPartId, std::nullopt));
  EXPECT_TRUE(
      logged(LogLevel::warn, "Cloud delete failed for " + added.jobPartId + "; will retry"));
  // With the backend out of reach the pull counts 0 lines, and it must not bring the removed one
  // back.
  EXPECT_EQ(wait(svcA_->pullOrgMaterialsFromCloud()), 0);
  EXPECT_TRUE(wait(svcA_->getMaterialsForJob("J-1")).empty());
  // Read by sql(), which the proxy does not stop: the line is still in the backend, so there is a
  // removal left to deliver.
  EXPECT_EQ(backendLine(added.jobPartId).size(), 1u);

  // Back online, after a restart: the tombstone alone carries the removal.
  proxy_->policy = nullptr;
  // A new service over the same database starts without whatever the old one held in memory.
  svcA_ = serviceOf(*a_);
  wait(svcA_->pullOrgMaterialsFromCloud());
  // Once the backend line is gone its tombstone must go as well, and nothing may be left waiting
  // for another try.
  EXPECT_TRUE(backendLine(added.jobPartId).empty());
  EXPECT_TRUE(a_->db().rawQuery("SELECT * FROM deleted_job_parts").get().empty());
  EXPECT_TRUE(svcA_->pendingCloudDeletes().empty());
}

TEST_F(MaterialsSyncTest, ARemovalDuringThePushOfItsLineStaysRemoved) {
  typeJob(*a_, "J-1");
  // The job goes up beforehand, so the calls below contend over the line alone.
  wait(JobCloudSync::pushLocalJobByBusinessId(a_->ctx(), "J-1"));
  typeLine(*a_, "jp-race", "J-1", partId_, "PN-1", 1);
  // Both calls are started before either is waited for. A push landing after the removal's delete
  // would put the line back, so the checks ask only for the end state: no backend line, no pending
  // delete and nothing for B to pull.
  auto push = svcA_->pushToSupabaseIfPossible();
  auto removal = svcA_->removeMaterial("jp-race", std::nullopt);
  wait(push);
  wait(removal);
  EXPECT_TRUE(backendLine("jp-race").empty());
  EXPECT_TRUE(svcA_->pendingCloudDeletes().empty());
  EXPECT_EQ(wait(svcB_->pullOrgMaterialsFromCloud()), 0);
}

TEST_F(MaterialsSyncTest, LinesThatCannotBePlacedStayUnsyncedWithTheirWarning) {
  typeJob(*a_, "J-1");
  struct Case {
    const char* id;
    const char* job;
    std::int64_t partId;
    sqlite::Value partNumber;
    double quantity;
    std::vector<std::string> warnings;
  };
  // Each case fails on a single need of a push: a quantity above zero, a part the backend knows, a
  // number to find it by, or a job. A null number is logged as "null". The missing job warns
  // twice, first when the parent job cannot be pushed and again when no backend id is found for
  // it.
  const Case cases[] = {
      {"jp-zero", "J-1", partId_, "PN-1", 0, {"Skip part jp-zero: quantity must be > 0"}},
      {"jp-nopart",
       "J-1",
       0,
       "NOPE",
       1,
       {"Skip part jp-nopart: part_id 0 / NOPE not in cloud parts"}},
      {"jp-nonumber",
       "J-1",
       0,
       nullptr,
       1,
       {"Skip part jp-nonumber: part_id 0 / null not in cloud parts"}},
      {"jp-nojob",
       "J-ghost",
       partId_,
       "PN-1",
       1,
       {"Could not push parent job J-ghost before parts",
        "Skip part jp-nojob: no cloud job id for \"J-ghost\""}},
  };
  for (const auto& c : cases) typeLine(*a_, c.id, c.job, c.partId, c.partNumber, c.quantity);
  // No job at all: only a push without a job id tries it.
  typeLine(*a_, "jp-blank", " ", partId_, "PN-1", 1);
  // Found by its number alone.
  typeLine(*a_, "jp-bynumber", "J-1", 0, "PN-1", 1);
  // A push for one job must leave the lines of others alone. "jp-bynumber" has all that a push
  // needs, so its staying unsynced shows that the job id held it back.
  wait(svcA_->pushToSupabaseIfPossible("J-other"));
  EXPECT_EQ(line(*a_, "jp-bynumber")["synced"], sqlite::Value(0));
  EXPECT_FALSE(logged(LogLevel::warn, "Skip part jp-blank: no cloud job id for \"\""));
  // This push covers all jobs and so reaches the blank one too. The lines that fail must not stop
  // "jp-bynumber", which was typed last.
  wait(syncLocalJobPartsToSupabase(*svcA_));
  EXPECT_TRUE(logged(LogLevel::warn, "Skip part jp-blank: no cloud job id for \"\""));
  EXPECT_EQ(line(*a_, "jp-blank")["synced"], sqlite::Value(0));
  for (const auto& c : cases) {
    EXPECT_EQ(line(*a_, c.id)["synced"], sqlite::Value(0)) << c.id;
    EXPECT_TRUE(backendLine(c.id).empty()) << c.id;
    for (const auto& w : c.warnings) EXPECT_TRUE(logged(LogLevel::warn, w)) << w;
  }
  EXPECT_EQ(line(*a_, "jp-bynumber")["synced"], sqlite::Value(1));
  // The part found as "PN-1" is written back to the device's line in place of 0, and the backend's
  // line names the same part.
  EXPECT_EQ(line(*a_, "jp-bynumber")["part_id"], sqlite::Value(partId_));
  EXPECT_EQ(backendLine("jp-bynumber")[0]["part_id"], std::to_string(partId_));
}

TEST_F(MaterialsSyncTest, LostAnswersAndBadIdsLeaveLinesUnsyncedAndPushesRunOneAtATime) {
  typeJob(*a_, "J-1");
  const auto added = wait(svcA_->addMaterial("Ball valve", "J-1", partId_, "PN-1", 10, 1));
  const std::string& id = added.jobPartId;

  // The write lands, the device never hears: the line stays unsynced and the next push gives
  // still one backend row.
  edit(*a_, id, "quantity", 4.0);
  // Only writes of job parts lose their answer; other requests go through, so the push gets as far
  // as the line itself.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return isJobPartsWrite(r) ? testing::FaultProxy::Step::kDropAnswer
                              : testing::FaultProxy::Step::kForward;
  };
  wait(svcA_->pushToSupabaseIfPossible());
  EXPECT_EQ(line(*a_, id)["synced"], sqlite::Value(0));
  EXPECT_TRUE(logged(LogLevel::warn, "Push error for " + id));
  proxy_->policy = nullptr;
  // The device sends the same job_part_id again, which must update the line the lost write left
  // behind rather than add a second.
  wait(svcA_->pushToSupabaseIfPossible());
  EXPECT_EQ(line(*a_, id)["synced"], sqlite::Value(1));
  EXPECT_EQ(sql("select 1 from public.job_parts where job_part_id = $1", {id}).size(), 1u);

  // A part id answer that is no number is no id.
  edit(*a_, id, "quantity", 5.0);
  // Only the answer to the part lookup is changed. With "abc" for an id the part counts as
  // unknown, so the line is skipped with the same warning as a missing part.
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.method == "GET" && r.target.rfind("/rest/v1/parts", 0) == 0) a.body = R"([{"id":"abc"}])";
  };
  wait(svcA_->pushToSupabaseIfPossible());
  EXPECT_EQ(line(*a_, id)["synced"], sqlite::Value(0));
  EXPECT_TRUE(logged(LogLevel::warn, "Skip part " + id + ": part_id " + std::to_string(partId_) +
                                         " / PN-1 not in cloud parts"));
  proxy_->rewrite = nullptr;

  // A screen's push and the pass's at once: the line is written once, its time in UTC.
  const std::size_t before = proxy_->seen().size();
  // One push is for J-1 and the other for all jobs, and both want the same line. If both read it
  // as unsynced before either marked it, it would be sent twice.
  auto screen = svcA_->pushToSupabaseIfPossible("J-1");
  auto pass = syncLocalJobPartsToSupabase(*svcA_);
  wait(screen);
  wait(pass);
  std::vector<Json> writes;
  for (std::size_t i = before; i < proxy_->seen().size(); ++i)
    if (isJobPartsWrite(proxy_->seen()[i])) writes.push_back(Json::parse(proxy_->seen()[i].body));
  ASSERT_EQ(writes.size(), 1u);
  // Only the edited column travels besides the line's identity.
  EXPECT_FALSE(writes[0].contains("notes"));
  // The 5 typed before the failed part lookup was never sent, so this write is its first delivery.
  EXPECT_EQ(writes[0]["quantity"], 5.0);
  const std::string stamp = writes[0]["updated_at"].get<std::string>();
  // A closing Z marks the time as UTC, so devices in different time zones write comparable stamps.
  EXPECT_EQ(stamp.back(), 'Z') << stamp;
  EXPECT_EQ(line(*a_, id)["synced"], sqlite::Value(1));
  EXPECT_EQ(backendLine(id)[0]["quantity"], "5");
}

TEST_F(MaterialsSyncTest, AnotherOrganizationsLinesAreNeitherPulledNorPushed) {
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  // The same part number on purpose: a lookup by number that left out the organization could pick
  // this part.
  const std::int64_t theirPart = backendPart(other, "PN-1");
  auto theirJob =
      sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'THEIRS', 'Roof') "
          "returning id",
          {other});
  const std::string theirJobId = theirJob[0]["id"].get<std::string>();
  // The parameters are passed as text, hence the casts to bigint.
  sql("insert into public.job_parts (job_part_id, job_id, part_id, quantity) "
      "values ('jp-theirs', $1::bigint, $2::bigint, 1)",
      {theirJobId, std::to_string(theirPart)});
  // This device once held the other organization's job and a line typed on it.
  a_->db()
      .rawInsert(
          "INSERT INTO local_jobs (id, job_Id, title, organization_id, synced) "
          "VALUES (?, 'THEIRS', 'Roof', ?, 1)",
          {std::stoll(theirJobId), other})
      .get();
  // Its job has a backend id and its part exists there, so only the organization stands between
  // this line and a push.
  typeLine(*a_, "jp-mine-there", "THEIRS", theirPart, "PN-1", 1);
  // A line of this organization found by number: the other company's PN-1 is not it.
  typeJob(*a_, "J-1");
  typeLine(*a_, "jp-mine", "J-1", 0, "PN-1", 1);

  wait(svcA_->pushToSupabaseIfPossible());
  wait(svcA_->pullOrgMaterialsFromCloud());
  // Asking for the other organization's job by name must not fetch its lines either.
  wait(svcA_->hydrateMaterialsFromCloud("THEIRS"));
  EXPECT_TRUE(a_->db()
                  .rawQuery("SELECT 1 FROM local_job_parts WHERE job_part_id = 'jp-theirs'")
                  .get()
                  .empty());
  EXPECT_EQ(line(*a_, "jp-mine-there")["synced"], sqlite::Value(0));
  EXPECT_TRUE(backendLine("jp-mine-there").empty());
  auto mine = backendLine("jp-mine");
  ASSERT_EQ(mine.size(), 1u);
  // The number "PN-1" led to this organization's part, not to theirPart.
  EXPECT_EQ(mine[0]["part_id"], std::to_string(partId_));
  EXPECT_EQ(mine[0]["organization_id"], org_);
}

TEST_F(MaterialsSyncTest, PullsReadPastTheServerRowCap) {
  typeJob(*a_, "J-1");
  wait(svcA_->addMaterial("Ball valve", "J-1", partId_, "PN-1", 10, 1));
  // Adds 1100 lines, "bulk-1" to "bulk-1100", straight in the backend. With the one added above
  // that makes 1101, more than the 1000 rows Supabase returns in one answer by default.
  sql("insert into public.job_parts (job_part_id, job_id, part_id, quantity, price_at_time) "
      "select 'bulk-' || n, j.id, $2::bigint, n, 1 from generate_series(1, 1100) n, "
      "public.jobs j where j.organization_id = $1 and j.job_id = 'J-1'",
      {org_, std::to_string(partId_)});
  // A pull that stopped after its first answer would count fewer than 1101, so the reads have to
  // go on until all rows are in.
  EXPECT_EQ(wait(svcB_->pullOrgMaterialsFromCloud()), 1101);
  EXPECT_EQ(wait(svcB_->getMaterialsForJob("J-1")).size(), 1101u);
  // One job's pull as well, on a device that had none of them.
  b_->db().rawDelete("DELETE FROM local_job_parts").get();
  // The table was emptied first, so lines from the earlier pull cannot stand in for any that this
  // one leaves out.
  EXPECT_EQ(wait(svcB_->hydrateMaterialsFromCloud("J-1")), 1101);
}

}  // namespace
}  // namespace app
