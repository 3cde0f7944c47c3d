// Drafts against the local backend: materials and checklist steps pulled before reading, the
// backend's material rows billed only when the device holds none, and such a row without a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/invoicing_draft/job_invoice_builder_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Turns a line into one text so that whole drafts compare as lists of strings. A missing unit or
// part prints as "-", which keeps it distinct from an empty unit or a part id of 0.
std::string render(const DocumentLineInput& l) {
  std::ostringstream out;
  out << l.description << " | " << l.quantity << " | " << l.unitPrice << " | "
      << l.unit.value_or("-") << " | " << (l.partId ? std::to_string(*l.partId) : "-");
  return out.str();
}

// Runs the draft builder on a device whose requests pass through a proxy to the local backend.
// SetUp leaves two material rows and one checklist step on the backend only, and the job with one
// hour of work on the device. A draft therefore shows what was pulled, what was looked up on the
// backend and what was already held locally.
class DraftBackendTest : public testing::DeviceBackendTest {
 protected:
  // rowCap: the device talks to the server that caps each answer at a few rows.
  explicit DraftBackendTest(bool rowCap = false)
      : DeviceBackendTest({.tag = "draft", .organization = "Draft Co"}), rowCap_(rowCap) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it has to be checked
    // here before the backend is used.
    if (IsSkipped() || HasFatalFailure()) return;
    if (rowCap_ && env_.rowCapUrl.empty()) GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
    proxy_ = std::make_unique<testing::FaultProxy>(rowCap_ ? env_.rowCapUrl : env_.url);
    device_ = ownerDevice({"local_jobs", "local_job_parts", "deleted_job_parts",
                           "local_job_sessions", "local_job_tasks"},
                          proxy_->url());
    // The lambda reads device_ at the time of each call, so the device must outlive both services.
    materials_ = std::make_unique<JobMaterialsService>(
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); });
    // The builder gets a bare pointer to the materials service and does not own it. The fixed rate
    // of 85 is the price seen on the labor lines below.
    builder_ = std::make_unique<JobInvoiceBuilderService>(JobInvoiceBuilderService::Sources{
        .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        .hourlyRate = [] { return base::Future<Money>::ready(Money::fromInt(85)); },
        .materials = materials_.get(),
    });

    // The remainder keeps the id to at most six digits. The task id and the pushed line's id are
    // built from it, so they differ between jobs as well.
    jobId_ = "J-" + std::to_string(std::hash<std::string>{}(email_) % 1'000'000);
    // The job has two ids: the text jobId_, used by the device and by job_tasks, and the numeric
    // row id returned here, which job_parts refers to. The answer carries numbers as text, hence
    // the conversion.
    backendJob_ = std::stoll(sql("insert into public.jobs (organization_id, job_id, title) "
                                 "values ($1, $2, 'Boiler') returning id",
                                 {org_, jobId_})[0]["id"]
                                 .get<std::string>());
    elbow_ = part("PN-1", "'Copper elbow'");
    // Without a description, the part's line is billed under its part number, "PN-9".
    valve_ = part("PN-9", "null");
    // Rows of an older writer, without a line id: the device never pulls them.
    legacyLine(elbow_, "3", "4.5");
    // With quantity and price both null, the draft bills 1 at 0.
    legacyLine(valve_, "null", "null");
    // The step exists only on the backend, so it shows up in a draft only if the pull runs before
    // the hours are split.
    sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title) "
        "values ($1, $2, $3, 'Flush lines')",
        {org_, "T-" + jobId_, jobId_});

    device_->db()
        .insert("local_jobs", {{"job_Id", jobId_}, {"title", "Boiler"}, {"synced", 1}})
        .get();
    // 3,600,000 ms is one hour. With a single checklist step the whole hour falls to it, giving
    // "Flush lines | 1 | 85 | hours | -".
    device_->db()
        .insert("local_job_sessions", {{"job_id", jobId_},
                                       {"duration", 3'600'000},
                                       {"start_time", "1"},
                                       {"end_time", "2"},
                                       {"synced", 1}})
        .get();
  }
  // Users go before what they use: the builder points at the materials service, both reach the
  // device, and the device talks through the proxy. It also runs after a skipped SetUp, when the
  // pointers are still null and reset does nothing.
  void TearDown() override {
    builder_.reset();
    materials_.reset();
    device_.reset();
    proxy_.reset();
  }

  // The description is spliced into the statement as SQL, not bound, so that a caller can pass
  // null; a text must bring its own quotes. Returns the new row's id.
  std::int64_t part(const std::string& number, const std::string& description) {
    return std::stoll(sql("insert into public.parts (organization_id, part_number, description) "
                          "values ($1, $2, " +
                              description + ") returning id",
                          {org_, number})[0]["id"]
                          .get<std::string>());
  }
  // Quantity and price are SQL text as well, so "null" stores a real null. No job_part_id is
  // given, which is what keeps the row out of the pull.
  void legacyLine(std::int64_t partId, const std::string& quantity, const std::string& price) {
    sql("insert into public.job_parts (job_id, part_id, quantity, price_at_time) values ($1, $2, " +
            quantity + ", " + price + ")",
        {std::to_string(backendJob_), std::to_string(partId)});
  }
  JobInvoiceDraft draft(std::optional<std::int64_t> backendJob) {
    return wait(builder_->buildDraft(JobLaborBillingMode::splitByStages, jobId_,
                                     JobMaterialsInvoiceMode::itemized, backendJob));
  }
  // The backend gives no order for a job's material rows.
  static std::vector<std::string> sortedLines(const JobInvoiceDraft& d) {
    // Sorting is by text, labor lines included, so expected lists must be written in that order:
    // "Copper" before "Flush" before "PN-9".
    std::vector<std::string> out;
    for (const auto& l : d.lines) out.push_back(render(l));
    std::sort(out.begin(), out.end());
    return out;
  }

  bool rowCap_ = false;
  std::string jobId_;
  std::int64_t backendJob_ = 0, elbow_ = 0, valve_ = 0;
  // Declared in order of dependence, because members are destroyed in reverse: builder first,
  // proxy last.
  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<JobMaterialsService> materials_;
  std::unique_ptr<JobInvoiceBuilderService> builder_;
};

TEST_F(DraftBackendTest, MaterialsOnlyOnTheBackendAreBilledFromThere) {
  const auto d = draft(backendJob_);
  EXPECT_EQ(sortedLines(d),
            (std::vector<std::string>{
                "Copper elbow | 3 | 4.5 | ea | " + std::to_string(elbow_),
                // The checklist step came from the backend before the hours were split.
                "Flush lines | 1 | 85 | hours | -",
                "PN-9 | 1 | 0 | ea | " + std::to_string(valve_),
            }));
  // The step was stored without any sign of being done, and it is listed with the open circle.
  EXPECT_EQ(d.workPerformed, "Work performed:\n○ Flush lines");

  // Without the job's backend id there is nothing to look up.
  EXPECT_EQ(sortedLines(draft(std::nullopt)),
            std::vector<std::string>{"Flush lines | 1 | 85 | hours | -"});
}

class DraftRowCapTest : public DraftBackendTest {
 protected:
  // TEST_F constructs its fixture without arguments, so the flag can only be set through a
  // subclass.
  DraftRowCapTest() : DraftBackendTest(/*rowCap=*/true) {}
};

// More backend material rows than one answer of the server holds: each of them is billed.
TEST_F(DraftRowCapTest, EveryBackendMaterialRowPastTheRowCapIsBilled) {
  std::vector<std::string> expected = {
      "Copper elbow | 3 | 4.5 | ea | " + std::to_string(elbow_),
      "Flush lines | 1 | 85 | hours | -",
      "PN-9 | 1 | 0 | ea | " + std::to_string(valve_),
  };
  // Together with the two rows of SetUp this makes rowCap + 2, so one answer cannot hold them:
  // with a cap of 3 there are 5 rows. Each gets its own part, so a row lost or billed twice
  // between answers shows up as a different list.
  for (int i = 0; i < env_.rowCap; ++i) {
    const std::string number = "PN-X" + std::to_string(i);
    const std::int64_t id = part(number, "null");
    legacyLine(id, "2", "1.25");
    expected.push_back(number + " | 2 | 1.25 | ea | " + std::to_string(id));
  }
  // Text order is not counting order ("PN-X10" comes before "PN-X2"), so the expected lines need
  // the same sort as the draft's.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedLines(draft(backendJob_)), expected);
}

TEST_F(DraftBackendTest, ABackendRowWithoutAPartBillsNoMaterialAtAll) {
  // A backend that gives one of the job's rows without its part.
  proxy_->rewrite = [](const testing::ProxyRequest& req, testing::ProxyAnswer& answer) {
    // rfind from position 0 is a starts-with test, so the query after the path does not matter.
    // Other requests pass through unchanged.
    if (req.method != "GET" || req.target.rfind("/rest/v1/job_parts", 0) != 0) return;
    auto rows = Json::parse(answer.body);
    // An error answer is not a list and an empty list has no first row, so both are left as they
    // are.
    if (!rows.is_array() || rows.empty()) return;
    rows[0].erase("part_id");
    answer.body = rows.dump();
  };
  // Only the first row lost its part, yet the intact one is not billed either: the materials are
  // taken as a whole or not at all, and the labor line stays.
  EXPECT_EQ(sortedLines(draft(backendJob_)),
            std::vector<std::string>{"Flush lines | 1 | 85 | hours | -"});
}

TEST_F(DraftBackendTest, MaterialsOnTheDeviceAfterThePullAreNeverMixedWithTheBackendsOthers) {
  // A line another device pushed: the pull brings it here, so only the device's lines count.
  device_->db()
      .rawInsert(
          "INSERT OR REPLACE INTO local_parts (id, part_id, part_number, description, quantity, "
          "synced) VALUES (?, 'P-1', 'PN-1', 'Copper elbow', 10, 1)",
          {elbow_})
      .get();
  // The job_part_id sets this row apart from the older ones and lets the pull bring it to the
  // device.
  sql("insert into public.job_parts (job_id, part_id, quantity, price_at_time, job_part_id) "
      "values ($1, $2, 2, 6.25, $3)",
      {std::to_string(backendJob_), std::to_string(elbow_), "JP-" + jobId_});
  // The two older rows are still on the backend. Had they been mixed in, "Copper elbow | 3 | 4.5"
  // and "PN-9" would appear as well; one line on the device is enough to leave them out.
  EXPECT_EQ(sortedLines(draft(backendJob_)),
            (std::vector<std::string>{
                "Copper elbow | 2 | 6.25 | ea | " + std::to_string(elbow_),
                "Flush lines | 1 | 85 | hours | -",
            }));
}

}  // namespace
}  // namespace app
