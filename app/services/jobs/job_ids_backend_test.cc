// Job identity against the local backend: business ids stay inside their organization, numeric
// business ids are not mistaken for backend ids, a local row id counts only once the backend has
// confirmed the row, the next number is only ever raised, and only owners and admins change the
// numbering settings.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_id_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// One user owns both organizations, and the first device starts in the north one. Tests move that
// device with switchOrganization, or build another device when a different user has to act.
class JobIdsBackendTest : public testing::DeviceBackendTest {
 protected:
  JobIdsBackendTest() : DeviceBackendTest({.tag = "ids-owner", .organization = "North Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so this one
    // must stop by itself before it uses what the base was to prepare.
    if (IsSkipped() || HasFatalFailure()) return;
    north_ = org_;
    south_ = supabase::testing::organizationOwnedBy(env_, email_, "South Co");
    owner_ = device(email_, north_);
  }

  std::unique_ptr<Device> device(const std::string& email, const std::string& org) {
    auto d = std::make_unique<Device>(env_, email, org);
    // The bundled sample rows hold low ids a backend id could equal.
    for (const char* table : {"local_jobs", "local_clients"})
      d->db().rawDelete(std::string("DELETE FROM ") + table).get();
    return d;
  }
  // The membership row is written by SQL, with the user id looked up by email. The email is
  // returned so that the caller can sign a device in as that member.
  std::string memberOf(const std::string& org, const std::string& role) {
    const std::string email = testing::signUpUser(env_, "ids-" + role);
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, $3 from auth.users where email = $2",
        {org, email, role});
    return email;
  }
  // Adds the job on the backend alone, so a device has no local row for it. The query gives the id
  // back as text, hence the parse.
  std::int64_t backendJob(const std::string& org, const std::string& jobId) {
    return std::stoll(sql("insert into public.jobs (organization_id, job_id, title) "
                          "values ($1, $2, 'Boiler') returning id",
                          {org, jobId})[0]["id"]
                          .get<std::string>());
  }
  std::int64_t backendClient(const std::string& org, const std::string& clientId) {
    return std::stoll(sql("insert into public.clients (organization_id, client_id) "
                          "values ($1, $2) returning id",
                          {org, clientId})[0]["id"]
                          .get<std::string>());
  }
  // Reads the row itself, past the service and its cache. The numbers are cast to text, so tests
  // compare them with strings such as "51".
  Json numbering(const std::string& org) {
    return sql(
        "select job_id_prefix, job_id_pad_length::text, job_id_next_number::text "
        "from public.organizations where id = $1",
        {org})[0];
  }
  // The admin flag is just what the app believes about the user; the backend judges the signed-in
  // account for itself. The context is asked for anew at each call, so a service follows its
  // device through switchOrganization. The device is held by reference and must outlive the
  // service.
  static std::unique_ptr<JobIdService> numberingOf(Device& d, bool admin) {
    return std::make_unique<JobIdService>(
        [&d] { return base::Future<SyncContext>::ready(d.ctx()); }, [admin] { return admin; });
  }

  std::string north_, south_;  // north_ is org_
  std::unique_ptr<Device> owner_;
};

// Both organizations hold the same two business ids, so a lookup that left out the organization
// could return the other one's row.
TEST_F(JobIdsBackendTest, EachOrganizationsJob001ResolvesInsideIt) {
  const std::int64_t northJob = backendJob(north_, "JOB001");
  const std::int64_t southJob = backendJob(south_, "JOB001");
  const std::int64_t northClient = backendClient(north_, "C-1");
  const std::int64_t southClient = backendClient(south_, "C-1");

  struct Case {
    std::string org;
    std::int64_t job, client, otherJob;
  } cases[] = {{north_, northJob, northClient, southJob},
               {south_, southJob, southClient, northJob}};
  for (const auto& c : cases) {
    owner_->switchOrganization(c.org);
    // Taken after the switch, because the context names the organization in which the resolver
    // searches.
    SyncContext ctx = owner_->ctx();
    EXPECT_EQ(wait(JobIdResolver::supabaseJobIdFromLocalJobId(ctx, "JOB001")), c.job);
    EXPECT_EQ(wait(JobIdResolver::supabaseClientIdFromLocalClientId(ctx, "C-1")), c.client);
    EXPECT_EQ(wait(JobIdResolver::localJobIdFromSupabaseId(ctx, c.job)), "JOB001");
    // The other job exists and its business id is JOB001 too, yet its backend id must give none
    // here, not a matching name.
    EXPECT_EQ(wait(JobIdResolver::localJobIdFromSupabaseId(ctx, c.otherJob)), std::nullopt);
  }
}

// Say the first job has backend id 7 and the imported job, with business id 7, has backend id 8.
// Then "7" gives 8, because the business id wins, and "8" matches no business id, is tried as a
// backend id and gives 8. The south job's id gives none, since the second try stays inside the
// organization too.
TEST_F(JobIdsBackendTest, ANumericBusinessIdIsLookedUpAsABusinessIdFirst) {
  const std::int64_t first = backendJob(north_, "JOB-A");
  // An imported job numbered like the first job's backend id.
  const std::int64_t imported = backendJob(north_, std::to_string(first));
  const std::int64_t firstClient = backendClient(north_, "C-A");
  const std::int64_t importedClient = backendClient(north_, std::to_string(firstClient));
  const std::int64_t southJob = backendJob(south_, "JOB-S");
  SyncContext ctx = owner_->ctx();

  struct Case {
    std::string id;
    std::optional<std::int64_t> job;
  } jobs[] = {
      {std::to_string(first), imported},
      {std::to_string(imported), imported},  // no business id matches: a backend id
      {std::to_string(southJob), std::nullopt},
      {"999999999", std::nullopt},
      {"1234567890", std::nullopt},  // ten digits are a business id only
      {"", std::nullopt},
  };
  for (const auto& c : jobs)
    EXPECT_EQ(wait(JobIdResolver::supabaseJobIdFromLocalJobId(ctx, c.id)), c.job) << c.id;

  // Clients go through the same two steps: the business id first, then the backend id.
  struct ClientCase {
    std::string id;
    std::optional<std::int64_t> client;
  } clients[] = {
      {std::to_string(firstClient), importedClient},
      {std::to_string(importedClient), importedClient},
      {"999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : clients)
    EXPECT_EQ(wait(JobIdResolver::supabaseClientIdFromLocalClientId(ctx, c.id)), c.client) << c.id;
}

// One row is taken through three states, and the order matters. In the first and the last it has
// synced 0, yet the first must give JOB-B and the last LOCAL-1. The current flag alone therefore
// cannot decide; it also counts that the row was once marked synced.
TEST_F(JobIdsBackendTest, ALocalRowIdCountsOnlyOnceTheBackendConfirmedTheRow) {
  const std::int64_t onBackend = backendJob(north_, "JOB-B");
  sqlite::Database& db = owner_->db();
  SyncContext ctx = owner_->ctx();

  // Made offline: its row id happens to be the backend id of another job.
  db.insert("local_jobs", {{"id", onBackend}, {"job_Id", "LOCAL-1"}, {"title", "T"}, {"synced", 0}})
      .get();
  EXPECT_EQ(wait(JobIdResolver::localJobIdFromSupabaseId(ctx, onBackend)), "JOB-B");

  // Pushed, then edited here: the id is the backend's.
  db.rawUpdate("UPDATE local_jobs SET synced = 1 WHERE id = ?", {onBackend}).get();
  EXPECT_EQ(wait(JobIdResolver::localJobIdFromSupabaseId(ctx, onBackend)), "LOCAL-1");
  db.rawUpdate("UPDATE local_jobs SET title = 'Edited', synced = 0 WHERE id = ?", {onBackend})
      .get();
  EXPECT_EQ(wait(JobIdResolver::localJobIdFromSupabaseId(ctx, onBackend)), "LOCAL-1");

  // A client typed here, whose row id equals a backend client's, has no backend id yet.
  const std::int64_t otherClient = backendClient(north_, "C-OTHER");
  db.insert("local_clients", {{"id", otherClient}, {"client_id", "C-NEW"}, {"synced", 0}}).get();
  // Taking the local row id at face value would return the backend id of C-OTHER, and whatever is
  // filed under C-NEW would go to the wrong client.
  EXPECT_EQ(wait(JobIdResolver::supabaseClientIdFromLocalClientId(ctx, "C-NEW")), std::nullopt);
  db.rawUpdate("UPDATE local_clients SET synced = 1 WHERE client_id = 'C-NEW'").get();
  EXPECT_EQ(wait(JobIdResolver::supabaseClientIdFromLocalClientId(ctx, "C-NEW")), otherClient);
}

// The local row is inserted without an id, so SQLite assigns one. The lookup by business id must
// replace it with the backend's id, which later lookups can then use.
TEST_F(JobIdsBackendTest, AFoundBackendIdIsWrittenIntoTheLocalJob) {
  const std::int64_t id = backendJob(north_, "JOB-W");
  owner_->db().insert("local_jobs", {{"job_Id", "JOB-W"}, {"title", "T"}, {"synced", 0}}).get();
  EXPECT_EQ(wait(JobIdResolver::supabaseJobIdFromLocalJobId(owner_->ctx(), "JOB-W")), id);
  auto rows = owner_->db().rawQuery("SELECT id FROM local_jobs WHERE job_Id = 'JOB-W'").get();
  // One row shows that the job was changed in place and not added a second time. The test stops
  // here otherwise, as the next line reads the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], sqlite::Value(id));
}

// The answer is the larger of the highest sequence plus one and the stored next number. Local ids
// give 12, so JOB013; JOB020 on the backend then gives JOB021; a stored 100 beats 21 and gives
// JOB100. The south's JOB040 has no part in it.
TEST_F(JobIdsBackendTest, SuggestionsCountOnlyTheOrganizationsIds) {
  for (const char* id : {"JOB007", "job012", "JOB-013", "XJOB050"})
    owner_->db().insert("local_jobs", {{"job_Id", id}, {"title", "T"}, {"synced", 0}}).get();
  backendJob(south_, "JOB040");
  auto svc = numberingOf(*owner_, true);
  EXPECT_EQ(wait(svc->suggestNextJobId()), "JOB013");
  EXPECT_FALSE(wait(svc->isJobIdTaken("JOB040")));

  backendJob(north_, "JOB020");
  EXPECT_TRUE(wait(svc->isJobIdTaken("JOB020")));
  EXPECT_EQ(wait(svc->suggestNextJobId()), "JOB021");

  // Changed behind the back of a service that has already made suggestions, so the next one must
  // read the stored number again and not go by earlier settings.
  sql("update public.organizations set job_id_next_number = 100 where id = $1", {north_});
  EXPECT_EQ(wait(svc->suggestNextJobId()), "JOB100");
}

TEST_F(JobIdsBackendTest, TheScanReadsPastTheServersRowCap) {
  // The width grows with the number because lpad cuts longer text: '1205' at width 3 would become
  // '120'. As text, JOB999 also sorts after JOB1205, so the last id in text order is not the
  // highest sequence.
  sql("insert into public.jobs (organization_id, job_id, title) "
      "select $1, 'JOB' || lpad(g::text, greatest(3, length(g::text)), '0'), 'Boiler' "
      "from generate_series(1, 1205) g",
      {north_});
  auto svc = numberingOf(*owner_, true);
  EXPECT_EQ(wait(svc->_highestMatchingSequence("JOB")), 1205);
  EXPECT_EQ(wait(svc->suggestNextJobId()), "JOB1206");
}

// Reading and saving treat a pad length of 0 differently: a stored 0 reads as the default 3, while
// a saved 0 is raised to 1. Both hold large values to 12.
TEST_F(JobIdsBackendTest, StoredSettingsReadByTheRulesAndSavedClamped) {
  auto svc = numberingOf(*owner_, true);
  EXPECT_EQ(wait(svc->getSettings()), (JobIdSettings{"JOB", 3, 1}));

  struct Stored {
    const char* pad;
    int reads;
  } stored[] = {{"0", 3}, {"20", 12}, {"5", 5}};
  for (const auto& s : stored) {
    sql("update public.organizations set job_id_pad_length = $2::int where id = $1",
        {north_, s.pad});
    // The refresh is needed because the first getSettings call has filled the cache, which would
    // go on answering with 3.
    EXPECT_EQ(wait(svc->getSettings(true)).padLength, s.reads) << s.pad;
  }

  struct Saved {
    JobIdSettings given;
    const char *prefix, *pad, *next;
  } saved[] = {
      {{"  WO  ", 0, -5}, "WO", "1", "1"},
      {{"WO-2_x", 99, 42}, "WO-2_x", "12", "42"},
  };
  for (const auto& s : saved) {
    EXPECT_EQ(wait(svc->saveSettings(s.given)), std::nullopt);
    // Checked in the table and not through getSettings, which could answer from the cache.
    Json row = numbering(north_);
    EXPECT_EQ(row["job_id_prefix"], s.prefix);
    EXPECT_EQ(row["job_id_pad_length"], s.pad);
    EXPECT_EQ(row["job_id_next_number"], s.next);
  }
  // The cache holds what was saved, for this organization only.
  EXPECT_EQ(wait(svc->getSettings()), (JobIdSettings{"WO-2_x", 12, 42}));
  owner_->switchOrganization(south_);
  // The cached WO-2_x settings belong to the north, so after the switch the south's own row must
  // be read.
  EXPECT_EQ(wait(svc->getSettings()), (JobIdSettings{"JOB", 3, 1}));
}

TEST_F(JobIdsBackendTest, OnlyOwnersAndAdminsChangeThePrefix) {
  const std::string admin = memberOf(north_, "admin");
  const std::string member = memberOf(north_, "member");
  // The member has to go first. The admin's update leaves the pad length at 7, after which the
  // check that the member could not set 7 would fail.
  for (const auto& [email, allowed] :
       std::vector<std::pair<std::string, bool>>{{member, false}, {admin, true}}) {
    auto d = device(email, north_);
    const std::string prefix = allowed ? "ADM" : "MEM";
    // This update goes through the client directly, past the role check in JobIdService, so it is
    // the backend that must refuse the member. The outcome is read from the row, not from the
    // reply.
    wait(d->ctx()
             .client->from("organizations")
             .update({{"job_id_prefix", prefix}, {"job_id_pad_length", 7}})
             .eq("id", north_)
             .execute());
    EXPECT_EQ(numbering(north_)["job_id_prefix"] == prefix, allowed) << email;
    EXPECT_EQ(numbering(north_)["job_id_pad_length"] == "7", allowed) << email;
  }
  // The app refuses a member before writing, and a save that changes no row is no success.
  auto d = device(member, north_);
  EXPECT_EQ(wait(numberingOf(*d, false)->saveSettings({"WO", 3, 1})),
            "Only admins can change job ID settings.");
  // Here the app wrongly believes the member to be an admin, so the save gets past the first check
  // and the refusal has to come from the backend.
  auto claimed = wait(numberingOf(*d, true)->saveSettings({"WO", 3, 1}));
  ASSERT_TRUE(claimed.has_value());
  // The match at position 0 fixes the start of the message and leaves the reason after it open.
  EXPECT_EQ(claimed->rfind("Could not save job ID settings: ", 0), 0u) << *claimed;
  EXPECT_EQ(numbering(north_)["job_id_prefix"], "ADM");
}

// JOB050 asks for 51, which raises 20 but leaves 60 alone. WO-050 and a bare JOB have no sequence
// under the prefix, so they change nothing.
TEST_F(JobIdsBackendTest, TheNextNumberIsOnlyEverRaised) {
  struct Case {
    const char* next;
    const char* recorded;
    const char* after;
  } cases[] = {
      {"20", "JOB050", "51"},
      {"60", "JOB050", "60"},
      {"20", "WO-050", "20"},
      {"20", "JOB", "20"},
  };
  for (const auto& c : cases) {
    sql("update public.organizations set job_id_next_number = $2::bigint where id = $1",
        {north_, c.next});
    // A new service for each case starts without a cache and so sees the number just stored.
    auto svc = numberingOf(*owner_, true);
    wait(svc->recordAllocatedJobId(c.recorded));
    EXPECT_EQ(numbering(north_)["job_id_next_number"], c.after) << c.next << " " << c.recorded;
  }

  // Two saves read the number before either raised it; the one that lands last asks for less.
  sql("update public.organizations set job_id_next_number = 1 where id = $1", {north_});
  auto member = device(memberOf(north_, "member"), north_);
  auto first = numberingOf(*owner_, true);
  auto second = numberingOf(*member, false);
  EXPECT_EQ(wait(first->getSettings()).nextNumber, 1);
  // Both services now hold 1. JOB020 asks for 21, which is more than the second one's cached 1 but
  // less than the 51 stored by then. A comparison with the cache alone would lower the number, so
  // it must be made against the stored value.
  EXPECT_EQ(wait(second->getSettings()).nextNumber, 1);
  wait(first->recordAllocatedJobId("JOB050"));
  wait(second->recordAllocatedJobId("JOB020"));
  EXPECT_EQ(numbering(north_)["job_id_next_number"], "51");
  // Asked without a refresh, the second service must still answer 51 and not the 1 it read before.
  EXPECT_EQ(wait(second->getSettings()).nextNumber, 51);
  EXPECT_EQ(wait(second->suggestNextJobId()), "JOB051");

  // Someone outside the organization cannot move it.
  auto stranger = device(testing::signUpUser(env_, "ids-stranger"), north_);
  // The device names the north organization, but its user is no member. The call still completes
  // without an error, and the number stays.
  wait(numberingOf(*stranger, false)->recordAllocatedJobId("JOB900"));
  EXPECT_EQ(numbering(north_)["job_id_next_number"], "51");
}

}  // namespace
}  // namespace app
