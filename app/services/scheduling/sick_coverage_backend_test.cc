// The jobs of a technician on leave, read from the device's board and the backend's crews, and
// one moved to a colleague.
#include <gtest/gtest.h>

#include <memory>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/scheduling/sick_coverage_service.h"

namespace app {
namespace {

using base::DateTime;
using supabase::testing::wait;

class SickCoverageTest : public testing::DeviceBackendTest {
 protected:
  SickCoverageTest() : DeviceBackendTest({.tag = "sick", .organization = "Sick Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
    device_->db()
        .rawInsert(
            "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', 'Ann', 0)")
        .get();
    scheduling_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); }, [](bool, bool) {},
        [] {}});
  }
  void TearDown() override {
    if (scheduling_) wait(scheduling_->backgroundWritesDone());
  }
  // A job on the device and the backend at that moment, with the technician on its crew.
  std::int64_t job(const std::string& jobId, const DateTime& at, std::int64_t tech) {
    const std::int64_t id = idOf(sql("insert into public.jobs (organization_id, job_id, title) "
                                     "values ($1, $2, $3) returning id",
                                     {org_, jobId, "Job " + jobId}));
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"title", "Job " + jobId},
                               {"status", "Scheduled"},
                               {"client_id", "C-1"},
                               {"organization_id", org_},
                               {"synced", 1},
                               {"id", id},
                               {"scheduled_date", at.microsecondsSinceEpoch()}})
        .get();
    assign(id, tech);
    return id;
  }

  std::unique_ptr<testing::Device> device_;
  std::unique_ptr<SchedulingService> scheduling_;
};

TEST_F(SickCoverageTest, FridayToMondayListsTheWeekdaysJobsAndAssignReplacesTheTechnician) {
  const std::int64_t sam = technician("Sam"), kim = technician("Kim");
  // 4 to 10 March 2027: Thursday to Wednesday.
  for (int d : {4, 5, 6, 7, 8, 9}) job("S-" + std::to_string(d), DateTime::local(2027, 3, d, 9), sam);
  job("K-5", DateTime::local(2027, 3, 5, 10), kim);
  SickCoverageService service(*scheduling_);
  const auto jobs =
      wait(service.jobsForTechnician(DateTime::local(2027, 3, 5), DateTime::local(2027, 3, 8), sam));
  std::vector<std::string> ids;
  for (const auto& e : jobs) ids.push_back(e.jobId);
  EXPECT_EQ(ids, (std::vector<std::string>{"S-5", "S-8"}));

  wait(service.reassign(jobs.at(0), kim));
  EXPECT_EQ(assigned(*jobs.at(0).supabaseJobId), (std::vector<std::int64_t>{kim}));
  const auto after =
      wait(service.jobsForTechnician(DateTime::local(2027, 3, 5), DateTime::local(2027, 3, 5), sam));
  EXPECT_TRUE(after.empty());
  DispatchBoardEntry noBackend = jobs.at(1);
  noBackend.supabaseJobId.reset();
  EXPECT_FALSE(wait(service.phoneForJob(noBackend)).has_value());
}

}  // namespace
}  // namespace app
