// A job's materials readiness from its local lines, the parts' supplier lead times and backend
// stock, as written to the backend job.
#include "app/services/materials/job_planning_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using supabase::testing::wait;

// Runs the readiness analysis and checks what it leaves on the backend job. Jobs, parts and
// suppliers are inserted on the backend by SQL, while material lines go into the local store,
// where the analysis looks them up by the job's text id. The verdict is read back from the job row
// because analyzeJob returns an empty result. Counters number the parts and lines, so their names
// do not repeat within a test.
class JobPlanningTest : public testing::SignedInMemberTest {
 protected:
  void SetUp() override {
    SignedInMemberTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it has to be checked
    // here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    prefs::Preferences::setInstanceForTesting(prefs_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    SignedInMemberTest::TearDown();
  }

  std::int64_t job(const std::string& jobId) {
    return insertId(
        "insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'Boiler')",
        {org_, jobId});
  }
  std::int64_t part(const std::string& quantity) {
    return insertId(
        "insert into public.parts (organization_id, part_number, quantity) values ($1, $2, " +
            quantity + ")",
        {org_, "PN-" + std::to_string(++parts_)});
  }
  void leadTime(std::int64_t partId, int days) {
    const auto supplier = insertId(
        "insert into public.supplier (organization_id, supplier_name) values ($1, 'S')", {org_});
    sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred, "
        "lead_time_days) values ($1, $2::bigint, $3::bigint, true, $4::int)",
        {org_, s(partId), s(supplier), std::to_string(days)});
  }
  void line(const std::string& jobId, std::int64_t partId, double quantity) {
    LocalJobPartValues v;
    v.jobPartId = "jp-" + std::to_string(++lines_);
    v.localJobId = jobId;
    v.partId = partId;
    v.quantity = quantity;
    wait(SQLiteManager::instance().insertLocalJobPart(v));
  }
  // planning_status and materials_ready_by of the backend job.
  std::pair<std::string, std::string> verdict(std::int64_t backendId) {
    const auto row =
        sql("select planning_status, materials_ready_by::text as ready from public.jobs where id = "
            "$1::bigint",
            {s(backendId)})[0];
    return {row["planning_status"].get<std::string>(), row["ready"].get<std::string>()};
  }
  static base::DateTime inDays(int days) {
    return base::DateTime::now().add(std::chrono::hours(24 * days));
  }
  // Cuts at the T, as analyzeJob does before storing the date, so 2026-01-06T10:15:00 becomes
  // 2026-01-06 and the time of day plays no part.
  static std::string dayOf(const base::DateTime& when) {
    const std::string iso = when.toIso8601String();
    return iso.substr(0, iso.find('T'));
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  app::testing::ManagedDatabase db_;
  int parts_ = 0, lines_ = 0;
};

TEST_F(JobPlanningTest, StockLeadTimesAndTheScheduleDecideTheVerdict) {
  auto& planning = JobPlanningService::instance();
  const auto stocked = part("10");
  const auto leadFive = part("10");
  leadTime(leadFive, 5);
  const auto leadBillion = part("10");
  leadTime(leadBillion, 1'000'000'000);
  // No part with this id is inserted, so the stock lookup finds no row and the 50 wanted raise no
  // shortage.
  const auto missingOnBackend = std::int64_t{987'654'321};

  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, double>> lines;
    std::optional<int> scheduledInDays;
    const char* status;
    // The longest lead time after the century limit; a shortage alone leaves it at 0.
    int readyInDays;
  };
  // A ready date past the schedule overrides the other verdicts: a lead of 5 days gives
  // waiting_parts with the job 7 days out, but at_risk with it 3 days out. Stock is short only
  // when strictly below a line's quantity, so 10 against 10 is ready, and two lines of 6 against
  // 10 are separate comparisons that both pass.
  const Case cases[] = {
      {"10 in stock for 4, no supplier", {{stocked, 4}}, 7, "ready", 0},
      {"stock exactly the quantity", {{stocked, 10}}, 7, "ready", 0},
      {"each line against the whole stock", {{stocked, 6}, {stocked, 6}}, 7, "ready", 0},
      {"short of stock", {{stocked, 11}}, 7, "waiting_parts", 0},
      {"a part without a backend row", {{missingOnBackend, 50}}, 7, "ready", 0},
      {"a line without a part", {{0, 50}}, 7, "ready", 0},
      {"supplier lead of 5 days", {{leadFive, 4}}, 7, "waiting_parts", 5},
      {"lead past the schedule", {{leadFive, 4}}, 3, "at_risk", 5},
      {"a lead of a billion days planned a century out", {{leadBillion, 1}}, 7, "at_risk", 36'500},
      {"no lines, no schedule", {}, std::nullopt, "unknown", 0},
      {"no lines, scheduled before now", {}, -1, "at_risk", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new job id for each case keeps the lines of earlier cases, which stay in the local store,
    // out of this analysis.
    const std::string jobId = "PLAN-" + std::to_string(++n);
    const auto backendId = job(jobId);
    for (const auto& [partId, quantity] : c.lines) line(jobId, partId, quantity);
    std::optional<base::DateTime> scheduled;
    if (c.scheduledInDays) scheduled = inDays(*c.scheduledInDays);
    wait(planning.analyzeJob(jobId, scheduled, backendId));
    EXPECT_EQ(verdict(backendId),
              std::make_pair(std::string(c.status), dayOf(inDays(c.readyInDays))));
  }
}

}  // namespace
}  // namespace app
