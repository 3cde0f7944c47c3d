// Publishing houses to crew jobs against the local backend and a device's local database: jobs
// created then updated, dates and hours, checklists, materials, placeholder clients, an older
// jobs table, a lost write-back and two sends at once.
#include "app/services/house_plan/plan_publish_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/sync/sync_context.h"
#include "base/testing/scoped_time_zone.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using supabase::testing::wait;
using testing::text;

// A device's own local database, reaching the backend through the app's client.
struct LocalDevice {
  // Works on a copy of the base database, so the asset file stays as it is. The migrations run
  // before the deletes, which leave the three tables empty, so the rows a test finds there are
  // rows it caused.
  explicit LocalDevice(std::string org) {
    const std::string file = dir.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db).get();
    for (const char* table : {"local_jobs", "local_clients", "local_job_parts"})
      db->rawDelete(std::string("DELETE FROM ") + table).get();
    organizationId = std::move(org);
  }
  // Devices differ in their database and preferences but share the one backend client, which is
  // how a second LocalDevice can stand for another phone of the same organization.
  SyncContext ctx() const {
    SyncContext c;
    c.db = db;
    c.client = SupaLoom::client();
    c.prefs = prefs;
    c.organizationId = organizationId;
    return c;
  }
  // Members are destroyed in reverse order, so the device lets go of its database before the
  // directory holding the file goes away. Keep this above db.
  testing::ScratchDir dir;
  std::shared_ptr<sqlite::Database> db;
  std::shared_ptr<prefs::InMemoryPreferences> prefs = std::make_shared<prefs::InMemoryPreferences>();
  std::string organizationId;
};

// Each test gets a fresh device and a publisher bound to it. The helpers write phases, parts and
// buy items straight to the backend by SQL, so a test can set up states without going through the
// services it checks.
class PlanPublishBackendTest : public testing::HousePlanBackendTest {
 protected:
  PlanPublishBackendTest() : HousePlanBackendTest("publish") {}
  void SetUp() override {
    HousePlanBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the device is built.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = std::make_unique<LocalDevice>(org_);
    // The context is built on each call from whatever device_ holds at that moment, not captured
    // once.
    publisher_ = std::make_unique<PlanPublishService>(
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); });
  }
  PlanPublishResult publish(const std::string& houseId) {
    return wait(publisher_->publishHouse(houseId));
  }
  // Empty strings turn into SQL nulls through nullif, so leaving out the dates makes an undated
  // phase and leaving out the notes makes one without notes.
  std::string phaseRow(const std::string& houseId, const std::string& title, int sortOrder,
                       const std::string& start = "", const std::string& end = "",
                       const std::string& notes = "") {
    return value(
        "insert into public.house_phases (house_id, title, sort_order, start_date, end_date, "
        "notes) values ($1::uuid, $2, $3::int, nullif($4, '')::date, nullif($5, '')::date, "
        "nullif($6, '')) returning id::text",
        {houseId, title, std::to_string(sortOrder), start, end, notes});
  }
  // The name serves as both part number and description. The id comes back as text, ready to be
  // passed to buyItem.
  std::string part(const std::string& name) {
    return value(
        "insert into public.parts (organization_id, part_number, description) values "
        "($1::uuid, $2, $2) returning id::text",
        {org_, name});
  }
  // An empty phaseId makes an unphased item and an empty partId one without a catalog part. The
  // estimate is for the whole line, not for one unit.
  std::string buyItem(const std::string& houseId, const std::string& title,
                      const std::string& phaseId, const std::string& partId,
                      const std::string& quantity, const std::string& estimate = "") {
    return value(
        "insert into public.house_buy_items (house_id, title, phase_id, part_id, quantity, "
        "estimated_cost) values ($1::uuid, $2, nullif($3, '')::uuid, nullif($4, '')::bigint, "
        "$5::numeric, nullif($6, '')::numeric) returning id::text",
        {houseId, title, phaseId, partId, quantity, estimate});
  }
  // The phase's job as "job_id|hours|start|end", read on the backend.
  std::string jobOf(const std::string& phaseId) {
    // The join goes through the phase's supabase_job_id, so a row comes back only once the
    // write-back to the phase has happened. The times are formatted in UTC to keep the session's
    // time zone out of the result, and a null in any of the four fields would make the whole text
    // null.
    return value(
        "select j.job_id || '|' || j.estimated_hours::text || '|' || "
        "to_char(j.scheduled_date at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI') || '|' || "
        "to_char(j.scheduled_end_date at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI') "
        "from public.jobs j join public.house_phases p on p.supabase_job_id = j.id "
        "where p.id = $1::uuid",
        {phaseId});
  }
  // Counts by the job's house_id, so a job saved without the house columns isn't included.
  int jobsOfHouse(const std::string& houseId) {
    return std::stoi(value("select count(*)::text from public.jobs where house_id = $1",
                           {houseId}));
  }
  // Reads the checklist from the device's database, not the backend, in the order the crew sees by
  // sort_order.
  std::vector<std::string> steps(const std::string& jobId) {
    std::vector<std::string> out;
    for (const auto& row : device_->db->rawQuery("SELECT title FROM local_job_tasks WHERE "
                                                 "local_job_id = ? ORDER BY sort_order",
                                                 {jobId})
                               .get())
      out.push_back(textOf(*row.find("title")));
    return out;
  }

  std::unique_ptr<LocalDevice> device_;
  std::unique_ptr<PlanPublishService> publisher_;
};

TEST_F(PlanPublishBackendTest, ThreePhasesCreatedThenUpdatedWithTheirStepsOnce) {
  const auto oak = house("Oak");
  const std::string a = phaseRow(oak.id, "Demo", 0, "2025-03-03", "2025-03-05");
  // Mixes a dash, a bullet character, an indented dash with trailing spaces, and blank lines.
  // Three clean steps must come out of it.
  const std::string b =
      phaseRow(oak.id, "Framing", 1, "2025-03-06", "2025-03-06",
               "- Set walls\n\u2022 Sheathing\n  -  Nail off  \n\n");
  const std::string c = phaseRow(oak.id, "Roof", 2, "2025-03-07", "2025-03-07");

  const auto first = publish(oak.id);
  EXPECT_EQ(first.jobsCreated, 3);
  EXPECT_EQ(first.jobsUpdated, 0);
  const auto phases = wait(service().listPhases(oak.id));
  std::map<std::string, HousePhaseRecord> byId;
  for (const auto& p : phases) byId[p.id] = p;
  // Published highest sort order first, so the roof has the lowest number.
  ASSERT_TRUE(byId[c].jobId && byId[b].jobId && byId[a].jobId);
  EXPECT_LT(*byId[c].jobId, *byId[b].jobId);
  EXPECT_LT(*byId[b].jobId, *byId[a].jobId);
  EXPECT_EQ(byId[a].status, "scheduled");
  EXPECT_EQ(steps(*byId[b].jobId), (std::vector<std::string>{"Set walls", "Sheathing", "Nail off"}));
  // Demo has no notes, so its steps come from the template for its title.
  EXPECT_EQ(steps(*byId[a].jobId), ZivoZoreEngine::tasksForPhaseTitle("Demo"));
  const auto local = device_->db
                         ->rawQuery("SELECT client_id, house_id, phase_id, synced, id FROM "
                                    "local_jobs WHERE job_id = ?",
                                    {*byId[a].jobId})
                         .get();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(textOf(*local[0].find("client_id")), "house-" + oak.id);
  EXPECT_EQ(textOf(*local[0].find("phase_id")), a);
  // The local row takes the backend's numeric id as its own, which keeps the two copies of the job
  // matched.
  EXPECT_EQ(std::stoll(textOf(*local[0].find("id"))), *byId[a].supabaseJobId);
  // No homeowner: one placeholder client named after the house, kept on the house.
  EXPECT_EQ(value("select company_name from public.clients where client_id = $1",
                  {"house-" + oak.id}),
            "Oak");
  const auto after = wait(service().loadHouse(oak.id));
  EXPECT_EQ(after->house.clientId, "house-" + oak.id);
  EXPECT_EQ(after->house.status, "in_progress");

  // The second send finds job ids on the phases, so it updates the three jobs. Job, client and
  // step counts must all stay as they were.
  const auto second = publish(oak.id);
  EXPECT_EQ(second.jobsCreated, 0);
  EXPECT_EQ(second.jobsUpdated, 3);
  EXPECT_EQ(jobsOfHouse(oak.id), 3);
  EXPECT_EQ(value("select count(*)::text from public.clients where client_id = $1",
                  {"house-" + oak.id}),
            "1");
  EXPECT_EQ(steps(*byId[b].jobId).size(), 3u);
}

TEST_F(PlanPublishBackendTest, DatesAndHoursCountCalendarDays) {
  // The zone is fixed because the expected UTC times depend on it, and New York has a clock change
  // inside the range used.
  base::testing::ScopedTimeZone tz("America/New_York");
  const auto oak = house("Oak");
  // 8 to 10 March 2025: the clocks go forward on the 9th.
  const std::string dst = phaseRow(oak.id, "Across", 1, "2025-03-08", "2025-03-10");
  const std::string none = phaseRow(oak.id, "Undated", 0);
  publish(oak.id);
  // Local midnight of the 8th and 23:59 of the 10th, in UTC: EST, then EDT.
  EXPECT_TRUE(jobOf(dst).ends_with("|24|2025-03-08T05:00|2025-03-11T03:59")) << jobOf(dst);
  const auto phases = wait(service().listPhases(oak.id));
  for (const auto& p : phases) {
    if (p.id != none) continue;
    // An undated phase is given today as start and end, and the dates are written back to the
    // phase. One day makes the 8 hours checked below.
    EXPECT_EQ(text(p.startDate), text(house_day::today()));
    EXPECT_EQ(text(p.endDate), text(house_day::today()));
    EXPECT_NE(jobOf(none).find("|8|"), std::string::npos);
  }
  EXPECT_EQ(PlanPublishService::estimatedHours(house_day::of(2025, 3, 3), house_day::of(2025, 3, 5)),
            24.0);
  // The clocks go back on 2 November 2025, so these midnights are 49 hours apart, and in the March
  // case 47. Dividing 47 by 24 would lose a day, while counting calendar days gives 3 days and 24
  // hours of work both times.
  EXPECT_EQ(PlanPublishService::estimatedHours(house_day::of(2025, 11, 1), house_day::of(2025, 11, 3)),
            24.0);
}

TEST_F(PlanPublishBackendTest, MaterialsFollowTheirBuyItemsOneRowEach) {
  const auto oak = house("Oak");
  // No phase has sort order 0: the unphased items go with the lowest, Framing.
  const std::string framing = phaseRow(oak.id, "Framing", 1, "2025-03-03", "2025-03-04");
  const std::string roof = phaseRow(oak.id, "Roof", 2, "2025-03-05", "2025-03-05");
  const std::string studs = part("STUD");
  const std::string moved = buyItem(oak.id, "Studs", framing, studs, "3", "90");
  const std::string loose = buyItem(oak.id, "Nails", "", studs, "2");
  buyItem(oak.id, "Tarp", roof, "", "1");          // in the notes, not linked
  buyItem(oak.id, "Zero", roof, studs, "0");       // in the notes, not linked
  const std::string bought = buyItem(oak.id, "Glue", roof, studs, "1");
  // The buyItem helper has no bought flag, so it is set afterwards.
  sql("update public.house_buy_items set is_bought = true where id = $1::uuid", {bought});

  // Studs and Nails are linked. Tarp has no part, Zero has quantity 0 and Glue is already bought.
  EXPECT_EQ(publish(oak.id).materialsLinked, 2);
  const std::string movedId = PlanPublishService::jobPartIdOf(moved);
  // Gives "phase title|price|quantity" for one material row, finding the phase through the job the
  // row hangs on.
  const auto onJob = [&](const std::string& jobPartId) {
    return value("select p.title || '|' || jp.price_at_time::text || '|' || jp.quantity::text "
                 "from public.job_parts jp join public.house_phases p on p.supabase_job_id = "
                 "jp.job_id where jp.job_part_id = $1",
                 {jobPartId});
  };
  // The price is per unit: 90 over 3 studs gives 30. Nails have no estimate, so their price is 0.
  EXPECT_EQ(onJob(movedId), "Framing|30|3");
  EXPECT_EQ(onJob(PlanPublishService::jobPartIdOf(loose)), "Framing|0|2");
  const std::string roofNotes = value(
      "select j.notes from public.jobs j join public.house_phases p on p.supabase_job_id = j.id "
      "where p.id = $1::uuid",
      {roof});
  EXPECT_NE(roofNotes.find("Buy:"), std::string::npos);
  EXPECT_NE(roofNotes.find("Tarp"), std::string::npos);
  // Bought items are left out of the notes as well as out of the materials.
  EXPECT_EQ(roofNotes.find("Glue"), std::string::npos);
  EXPECT_NE(value("select j.notes from public.jobs j join public.house_phases p on "
                  "p.supabase_job_id = j.id where p.id = $1::uuid",
                  {framing})
                .find("Nails"),
            std::string::npos);

  // Moving the item to another phase must move its existing row to the other job. The row id
  // depends on the buy item alone, so the count for that id stays 1.
  sql("update public.house_buy_items set phase_id = $2::uuid where id = $1::uuid", {moved, roof});
  EXPECT_EQ(publish(oak.id).materialsLinked, 2);
  EXPECT_EQ(onJob(movedId), "Roof|30|3");
  EXPECT_EQ(value("select count(*)::text from public.job_parts where job_part_id = $1", {movedId}),
            "1");

  // The job materials sync brings the rows to another device.
  LocalDevice other(org_);
  // The second device has its own empty parts table, so a row found there can only have come from
  // the backend.
  JobMaterialsService materials([&other] { return base::Future<SyncContext>::ready(other.ctx()); });
  wait(materials.pullOrgMaterialsFromCloud());
  EXPECT_EQ(other.db->rawQuery("SELECT job_part_id FROM local_job_parts WHERE job_part_id = ?",
                               {movedId})
                .get()
                .size(),
            1u);
}

TEST_F(PlanPublishBackendTest, AnOlderJobsTableGetsTheJobAfterOneRetry) {
  const auto oak = house("Oak");
  const std::string demo = phaseRow(oak.id, "Demo", 0, "2025-03-03", "2025-03-03");
  // Acts as a backend without the house columns. Returning nullopt lets a request through, so only
  // calls that touch those columns fail.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (!r.target.starts_with("/rest/v1/jobs")) return std::nullopt;
    // This is the lookup of a job by its phase. The service must read the refusal as "no job yet"
    // and go on to allocate an id.
    if (r.method == "GET" && r.target.find("phase_id=") != std::string::npos)
      return testing::ProxyAnswer{400, R"({"code":"42703","message":"column jobs.phase_id does not exist"})"};
    // Writes are refused as long as the body names house_id, so the job lands only after the
    // service has removed the column.
    if ((r.method == "POST" || r.method == "PATCH") && r.body.find("\"house_id\"") != std::string::npos)
      return testing::ProxyAnswer{400, R"({"code":"PGRST204","message":"Could not find the 'house_id' column"})"};
    return std::nullopt;
  };
  EXPECT_EQ(publish(oak.id).jobsCreated, 1);
  proxy_->intercept = nullptr;
  EXPECT_EQ(value("select coalesce(j.phase_id, 'none') from public.jobs j join public.house_phases "
                  "p on p.supabase_job_id = j.id where p.id = $1::uuid",
                  {demo}),
            "none");
  // Exactly one such line shows that the write was retried once and not in a loop.
  EXPECT_EQ(std::count_if(debug_.begin(), debug_.end(), [](const std::string& l) {
              return l.starts_with("PlanPublishService job upsert retry without house cols: ");
            }),
            1);
}

TEST_F(PlanPublishBackendTest, ALostWriteBackOrTwoSendsAtOnceKeepOneJobPerPhase) {
  const auto oak = house("Oak");
  phaseRow(oak.id, "Demo", 0, "2025-03-03", "2025-03-03");
  phaseRow(oak.id, "Paint", 1, "2025-03-04", "2025-03-04");
  // The first phase's job is written, its write-back is lost.
  failNext("PATCH", "house_phases", 503, "PGRST000");
  // The failed write-back ends the whole send, so Paint is not reached and one job exists
  // afterwards.
  EXPECT_THROW(publish(oak.id), std::exception);
  proxy_->intercept = nullptr;
  EXPECT_EQ(jobsOfHouse(oak.id), 1);
  const auto again = publish(oak.id);
  // Demo's job is found again through its phase id although the phase lost the job id, and Paint
  // gets its first. The sum shows that both phases were handled, and the count below that Demo has
  // no second job.
  EXPECT_EQ(again.jobsCreated + again.jobsUpdated, 2);
  EXPECT_EQ(jobsOfHouse(oak.id), 2);

  const auto elm = house("Elm");
  for (int i = 0; i < 3; ++i) phaseRow(elm.id, "Phase " + std::to_string(i), i);
  // Both sends are started before either is waited for. They run one after the other for the same
  // house, so the first creates all three jobs and the second finds them and updates.
  auto first = publisher_->publishHouse(elm.id);
  auto second = publisher_->publishHouse(elm.id);
  const auto a = wait(std::move(first));
  const auto b = wait(std::move(second));
  EXPECT_EQ(a.jobsCreated, 3);
  EXPECT_EQ(b.jobsUpdated, 3);
  EXPECT_EQ(jobsOfHouse(elm.id), 3);

  // Another device's second job of a phase is refused by the backend.
  const std::string phaseId = value(
      "select phase_id from public.jobs where house_id = $1 limit 1", {elm.id});
  // The insert uses a new job_id but a phase_id already taken, so it is the phase that causes the
  // refusal. The service relies on this to notice that another device was first.
  EXPECT_ANY_THROW(sql("insert into public.jobs (organization_id, job_id, phase_id) values "
                       "($1::uuid, 'OTHER-1', $2)",
                       {org_, phaseId}));
}

TEST_F(PlanPublishBackendTest, AHomeownersHouseAndAPaddedJobIdKeepWhatTheyHave) {
  const std::int64_t ann = newClient(org_, "Ann");
  const std::string annId = value("select client_id from public.clients where id = $1::bigint",
                                  {std::to_string(ann)});
  const auto oak = house("Oak", annId);
  const std::string demo = phaseRow(oak.id, "Demo", 0, "2025-03-03", "2025-03-03");
  sql("update public.house_phases set job_id = '  JOB-77  ' where id = $1::uuid", {demo});
  const auto sent = publish(oak.id);
  // A phase that already carries a job id counts as updated, even though the backend had no JOB-77
  // before this send.
  EXPECT_EQ(sent.jobsCreated, 0);
  EXPECT_EQ(sent.jobsUpdated, 1);
  // The job is stored under the trimmed id and points to the homeowner by numeric key, while the
  // house keeps the text client id.
  EXPECT_EQ(value("select client_id::text from public.jobs where organization_id = $1::uuid and "
                  "job_id = 'JOB-77'",
                  {org_}),
            std::to_string(ann));
  EXPECT_EQ(value("select count(*)::text from public.clients where client_id like 'house-%' and "
                  "organization_id = $1::uuid",
                  {org_}),
            "0");
  EXPECT_EQ(wait(service().loadHouse(oak.id))->house.clientId, annId);
}

TEST_F(PlanPublishBackendTest, RefusalsBeforeAnyWrite) {
  const auto bare = house("Bare");
  // Turns the outcome into a text: the exception's message, or "none" if the send went through.
  const auto failure = [&](const std::string& id) -> std::string {
    try {
      publish(id);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "none";
  };
  EXPECT_EQ(failure(bare.id), "Add phases before sending this house to the crew.");
  EXPECT_EQ(failure("00000000-0000-0000-0000-000000000000"), "House not found.");
  // Comes last because the two refusals above need an organization. The same house now gives
  // another message, since the sign-in check runs before the house is loaded.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(failure(bare.id), "Sign in with an organization to send work to the crew.");
}

}  // namespace
}  // namespace app
