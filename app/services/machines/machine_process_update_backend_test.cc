// Process updates against the local backend: photos stored under the organization's folder and
// read by address signed out, the machine resolved from a build, the status a stage moves to, and
// the two lists.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/services/machines/machine_process_update_service.h"
#include "app/services/machines/machine_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "platform/http/http_client.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class MachineProcessUpdateBackendTest : public testing::OwnerBackendTest {
 protected:
  MachineProcessUpdateBackendTest()
      : OwnerBackendTest({.tag = "machine-updates", .organization = "Bodyworks Ltd"}) {}

  // A skip in the base SetUp returns only from that function, so it has to be checked here before
  // any SQL runs. The bill of materials comes first because each build order made by build()
  // refers to it.
  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped()) return;
    bom_ = value(
        "insert into public.assembly_boms (organization_id, name, assembly_number) "
        "values ($1::uuid, 'Dump body', 'ASM-1') returning id::text",
        {org_});
  }

  // The random order number lets a test create several builds. An empty VIN is stored as null,
  // which gives a build that identifies no machine.
  std::int64_t build(const std::string& vin) {
    return std::stoll(value(
        "insert into public.build_orders (organization_id, bom_id, order_number, status, "
        "chassis_vin) values ($1::uuid, $2::bigint, 'BO-' || gen_random_uuid(), 'planned', "
        "nullif($3, '')) returning id::text",
        {org_, bom_, vin}));
  }
  std::string machine(const std::string& vin, const std::string& status = "in_build") {
    return value(
        "insert into public.machines (organization_id, chassis_vin, status) "
        "values ($1::uuid, $2, $3) returning id",
        {org_, vin, status});
  }
  std::string status(const std::string& machineId) {
    return value("select status from public.machines where id = $1", {machineId});
  }
  // The one stored update of the build or machine as "column|column|...".
  std::string stored(const std::string& where, const std::string& columns) {
    // concat_ws skips nulls together with their separator: 'a', null, 'c' gives "a|c". Callers
    // therefore wrap columns that may be null in coalesce, or the later values would appear to
    // shift. Both arguments are pasted into the SQL text, so they must be fragments written by the
    // test itself.
    return value("select concat_ws('|', " + columns +
                 ") from public.machine_process_updates where " + where,
                 {});
  }

  MachineProcessUpdateService& service = MachineProcessUpdateService::instance();
  std::string bom_;
};

TEST_F(MachineProcessUpdateBackendTest, APhotoIsStoredUnderTheOrganizationAndReadSignedOut) {
  const std::string m = machine("1FTX1");
  // The 8 bytes of the PNG signature plus the 6 of "pixels" make 14. The content is no real image,
  // so the type checked below cannot depend on decoding it.
  const std::string png("\x89PNG\r\n\x1a\npixels", 14);
  // create answers none on success and a message for the user otherwise, so comparing with nullopt
  // prints that message when the check fails.
  ASSERT_EQ(wait(service.create({.lifecycleStage = "inspection_final",
                                 .machineId = m,
                                 .photoBytes = png,
                                 .photoExtension = "png",
                                 .processType = "inspection",
                                 .title = "Final walk-round"})),
            std::nullopt);
  const std::string path = stored("machine_id = '" + m + "'", "photo_path");
  // The file name is a version 4 UUID: 8 digits, 4 digits, then the "4" followed by 21 more
  // characters, which are 18 digits and 3 hyphens... together 36.
  EXPECT_TRUE(std::regex_match(
      path, std::regex("process_updates/" + org_ + "/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f-]{21}\\.png")))
      << path;
  EXPECT_EQ(value("select metadata->>'mimetype' from storage.objects where bucket_id = "
                  "'job-attachments' and name = $1",
                  {path}),
            "image/png");
  // The machine started as "in_build"; posting the final inspection is what moved it.
  EXPECT_EQ(status(m), "delivered");

  // A JPEG goes beside it with its own type.
  ASSERT_EQ(wait(service.create({.lifecycleStage = "build",
                                 .machineId = m,
                                 .photoBytes = std::string("\xff\xd8jpeg", 6),
                                 .photoExtension = "jpg",
                                 .processType = "paint"})),
            std::nullopt);
  // string_agg would join a second match with a comma, so this also shows that exactly one JPEG
  // lies in the folder.
  EXPECT_EQ(value("select string_agg(metadata->>'mimetype', ',' order by name) from "
                  "storage.objects where bucket_id = 'job-attachments' and name like $1",
                  {"process_updates/" + org_ + "/%.jpg"}),
            "image/jpeg");

  // Anyone with the address reads the photo; nobody signed out may list the folder.
  const auto url = MachineProcessUpdateService::publicPhotoUrl(path);
  ASSERT_TRUE(url);
  // A bare HTTP client carries no session or key, just like a customer's browser opening the
  // address.
  http::HttpClient browser;
  const http::Response read = wait(browser.get(*url));
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, png);
  EXPECT_EQ(read.header("Content-Type"), "image/png");
  // A second client with only the anonymous key plays the visitor, so the owner's session in the
  // shared client is left alone.
  auto visitor = supabase::SupabaseClient::create(env_->url, env_->anonKey);
  bool refused = false;
  try {
    const Json listed = wait(visitor->storage().from("job-attachments").list("process_updates/" + org_));
    // Storage may answer a forbidden listing with an empty array or with an error; either counts
    // as refused.
    refused = listed.is_array() && listed.empty();
  } catch (const std::exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  visitor->dispose();
}

TEST_F(MachineProcessUpdateBackendTest, StagesMoveTheMachineAndTheListsFindTheirUpdates) {
  // The build's VIN has spaces around it and lower-case letters while the machine's is "1FTX77",
  // so the lookup succeeds only if it ignores both differences.
  const std::int64_t bo = build(" 1ftx77 ");
  const std::string m = machine("1FTX77", "shipped");

  // Posted from the build with only its id: the machine is found by VIN and linked.
  ASSERT_EQ(wait(service.create({.lifecycleStage = "service",
                                 .notes = "Oil change",
                                 .processType = "service",
                                 .buildOrderId = bo})),
            std::nullopt);
  // create also writes the machine it found back to the build order, which had none when it was
  // inserted.
  EXPECT_EQ(value("select machine_id from public.build_orders where id = $1::bigint",
                  {std::to_string(bo)}),
            m);
  EXPECT_EQ(status(m), "in_service");
  // The update holds both ids although only the build's was given. The "t" shows that an update is
  // visible to the customer unless the caller says otherwise, and the two "-" stand for a title
  // and photo that were not given.
  EXPECT_EQ(stored("notes = 'Oil change'",
                   "machine_id, build_order_id, process_type, lifecycle_stage, created_by, "
                   "visible_to_customer, coalesce(title, '-'), coalesce(photo_path, '-')"),
            m + "|" + std::to_string(bo) + "|service|service|" + ownerId_ + "|t|-|-");

  // From the history: the machine alone, hidden from the customer; the status stays at "build".
  ASSERT_EQ(wait(service.create({.lifecycleStage = "build",
                                 .machineId = m,
                                 .processType = "welding",
                                 .visibleToCustomer = false})),
            std::nullopt);
  // The "build" stage is saved with the update but does not pull a machine already in service back
  // to an earlier status.
  EXPECT_EQ(status(m), "in_service");
  const auto forMachine = wait(service.listForMachine(m));
  // One update came through the build and one names the machine directly; the machine's list holds
  // both.
  ASSERT_EQ(forMachine.size(), 2u);
  EXPECT_EQ(forMachine[0].processType, "welding") << "newest first";
  // The welding update was posted without a build id, so it is missing here even though the build
  // is now linked to that machine.
  const auto forBuild = wait(service.listForBuildOrder(bo));
  ASSERT_EQ(forBuild.size(), 1u);
  EXPECT_EQ(forBuild[0].notes, "Oil change");

  // A build that identifies no machine keeps the update on itself.
  const std::int64_t anonymous = build("");
  // Here the caller hands over the build order itself, and like the stored row it has no VIN, so
  // there is nothing to find a machine by.
  BuildOrder order{.id = anonymous, .bomId = std::stoll(bom_), .orderNumber = "BO-X"};
  ASSERT_EQ(wait(service.create({.lifecycleStage = "rework",
                                 .processType = "rework",
                                 .buildOrderId = anonymous,
                                 .buildOrder = order})),
            std::nullopt);
  // A null machine_id alone would come out as an empty string; coalesce makes the missing machine
  // explicit.
  EXPECT_EQ(stored("build_order_id = " + std::to_string(anonymous), "coalesce(machine_id, 'none')"),
            "none");
  EXPECT_EQ(wait(service.listForBuildOrder(anonymous)).size(), 1u);

  // A build that does not exist fails to resolve and reaches the caller.
  EXPECT_THROW(wait(service.create({.lifecycleStage = "build", .processType = "assembly",
                                    .buildOrderId = anonymous + 1000})),
               std::exception);

  // The insert refused: the message, and the machine's status untouched.
  EXPECT_EQ(wait(service.create({.lifecycleStage = "warranty",
                                 .machineId = "no-such-machine",
                                 .processType = "warranty"}))
                .value_or("")
                .rfind("Could not save update: ", 0),
            0u);

  // Shipping tells the customer in the same history.
  OrgWorkflowSettingsService::instance().clearCache();
  ASSERT_EQ(wait(MachineService::instance().shipMachine(
                std::nullopt, m,
                {{"carrier", "FastFreight"}, {"tracking_number", "1Z99"}, {"ship_date", "today"},
                 {"destination", "Yard 2"}})),
            std::nullopt);
  const auto shipped = wait(service.listForMachine(m));
  // The two earlier updates plus the one that shipMachine wrote itself; being the newest, it comes
  // first.
  ASSERT_EQ(shipped.size(), 3u);
  // The shipping entry carries the stage the machine was in, service, while its process says what
  // happened.
  EXPECT_EQ(MachineProcessUpdate::labelForStage(shipped[0].lifecycleStage), "Service");
  EXPECT_EQ(MachineProcessUpdate::labelForProcess(shipped[0].processType), "Shipping");
  EXPECT_EQ(shipped[0].title, "Shipped");

  // Without an organization create returns a message instead of throwing, and the list is empty
  // although three updates are stored.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service.create({.lifecycleStage = "build", .machineId = m})),
            "Not signed in to an organization.");
  EXPECT_TRUE(wait(service.listForMachine(m)).empty());
}

// A photo whose row is refused is taken back out of the bucket; a status the backend refuses is
// reported, while the update itself stays saved.
TEST_F(MachineProcessUpdateBackendTest, FailuresAfterTheUploadAreReportedAndLeaveNoStrayPhoto) {
  const auto photos = [this] {
    return value("select count(*)::text from storage.objects where bucket_id = 'job-attachments' "
                 "and name like $1",
                 {"process_updates/" + org_ + "/%"});
  };
  // The photo is uploaded before the row is inserted, so the refused insert would leave a file
  // that no update refers to unless create removed it.
  EXPECT_EQ(wait(service.create({.lifecycleStage = "build",
                                 .machineId = "no-such-machine",
                                 .photoBytes = std::string("\xff\xd8jpeg", 6),
                                 .photoExtension = "jpg",
                                 .processType = "paint"}))
                .value_or("")
                .rfind("Could not save update: ", 0),
            0u);
  EXPECT_EQ(photos(), "0");

  sql("create or replace function public.test_refuse_machine_status() returns trigger language "
      "plpgsql as $$ begin raise exception 'refused for the test'; end $$");
  // A run that broke off earlier can have left the trigger behind, and creating it again would
  // then fail.
  sql("drop trigger if exists test_refuse_machine_status on public.machines");
  // The condition limits the refusal to a marked machine whose status really changes, so other
  // machines and other edits pass.
  sql("create trigger test_refuse_machine_status before update on public.machines for each row "
      "when (old.notes = 'refuse me' and new.status is distinct from old.status) "
      "execute function public.test_refuse_machine_status()");
  const std::string m = machine("1FTX9");
  // This update passes the trigger: the old notes are not yet "refuse me" and the status stays the
  // same. Only the next status change is refused.
  sql("update public.machines set notes = 'refuse me' where id = $1", {m});
  const auto answer = wait(service.create({.lifecycleStage = "rework",
                                           .machineId = m,
                                           .photoBytes = std::string("\xff\xd8jpeg", 6),
                                           .photoExtension = "jpg",
                                           .processType = "rework"}));
  // Both are dropped before the first ASSERT, which would otherwise end the test early and leave
  // the trigger in the database for later tests. The trigger goes first because it depends on the
  // function.
  sql("drop trigger test_refuse_machine_status on public.machines");
  sql("drop function public.test_refuse_machine_status()");
  ASSERT_TRUE(answer) << "a refused status change reported as success";
  // The prefix differs from that of a refused insert, so staff can tell that the update was saved
  // and only the status was not.
  EXPECT_EQ(answer->rfind("Could not update status: ", 0), 0u) << *answer;
  EXPECT_NE(answer->find("refused for the test"), std::string::npos) << *answer;
  EXPECT_EQ(status(m), "in_build");
  EXPECT_EQ(wait(service.listForMachine(m)).size(), 1u) << "the update stays saved";
  // The photo stays this time, because the saved update still points to it.
  EXPECT_EQ(photos(), "1");
}

using MachineProcessUpdateRowCapTest = testing::RowCapped<MachineProcessUpdateBackendTest>;

// More updates of one build and its machine than one answer of the server holds: all are listed.
TEST_F(MachineProcessUpdateRowCapTest, UpdatesPastTheRowCapAreListed) {
  // Build and machine share the VIN, so updates posted with only the build's id land in the
  // machine's list as well, and one loop fills both lists past the cap.
  const std::int64_t bo = build("1FTCAP");
  const std::string m = machine("1FTCAP");
  for (int i = 0; i < pastCap(); ++i)
    ASSERT_EQ(wait(service.create({.lifecycleStage = "build",
                                   .notes = "Step " + std::to_string(i),
                                   .processType = "welding",
                                   .buildOrderId = bo})),
              std::nullopt);
  // A list that stopped after one answer of the server would come back shorter than pastCap(), so
  // equal sizes show that the further rows were fetched too.
  EXPECT_EQ(wait(service.listForMachine(m)).size(), static_cast<std::size_t>(pastCap()));
  EXPECT_EQ(wait(service.listForBuildOrder(bo)).size(), static_cast<std::size_t>(pastCap()));
}

}  // namespace
}  // namespace app
