// The machine service against the local backend: finding a build's machine by VIN or serial,
// creating and linking one, two builds racing for one unit, listing, status and shipping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/machines/machine_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Gives each test a signed-in owner's organization, a second organization whose rows must stay
// invisible, and one assembly for the build orders to refer to. Rows are planted and read back
// with plain SQL, so an expectation checks what was stored and not just what the service returned.
class MachineServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  MachineServiceBackendTest()
      : OwnerBackendTest({.tag = "machine-service", .organization = "Bodyworks Ltd",
                          .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip in the base SetUp ends that function alone, so without this return the insert below
    // would still run against a backend that was never prepared.
    if (IsSkipped()) return;
    // The settings service is a singleton that outlives a test, so settings cached by an earlier
    // one are dropped here.
    OrgWorkflowSettingsService::instance().clearCache();
    bom_ = value(
        "insert into public.assembly_boms (organization_id, name, assembly_number) "
        "values ($1::uuid, 'Dump body', 'ASM-1') returning id::text",
        {org_});
  }

  // A build order row and the model the service gets for it.
  BuildOrder build(std::optional<std::string> vin, std::optional<std::string> serial,
                   std::optional<std::string> customer = {}, std::string status = "planned") {
    // VIN, serial and customer go into the model alone; the inserted row holds just the assembly,
    // order number and status. Whatever the service learns about the unit therefore comes from the
    // order passed to it.
    BuildOrder b;
    b.orderNumber = "BO-" + std::to_string(++builds_);
    b.status = status;
    b.chassisVin = vin;
    b.machineSerial = serial;
    b.customerName = customer;
    b.id = std::stoll(value(
        "insert into public.build_orders (organization_id, bom_id, order_number, status) "
        "values ($1::uuid, $2::bigint, $3, $4) returning id::text",
        {org_, bom_, b.orderNumber, status}));
    return b;
  }
  std::string machine(const std::string& org, const std::string& vin, const std::string& serial,
                      const std::string& status = "in_build") {
    // An empty VIN or serial is stored as NULL, so a test can plant a machine that is known by one
    // identifier alone.
    return value(
        "insert into public.machines (organization_id, chassis_vin, machine_serial, display_name, "
        "status) values ($1::uuid, nullif($2, ''), nullif($3, ''), 'Stored', $4) returning id",
        {org, vin, serial, status});
  }
  std::string col(const std::string& table, const std::string& id, const std::string& column) {
    // Table and column names cannot be SQL parameters, so they are joined into the text and must
    // be literals from the tests. Casting the id to text lets one helper serve numeric build order
    // ids and machine ids alike.
    return value("select " + column + "::text from public." + table + " where id::text = $1",
                 {id});
  }
  std::string machineCount() {
    return value("select count(*)::text from public.machines where organization_id = $1::uuid",
                 {org_});
  }
  void settings(const std::string& json) {
    sql("update public.organizations set workflow_settings = $2::jsonb where id = $1::uuid",
        {org_, json});
    // The update above bypasses the settings service, so its cache must go before the next
    // shipment reads the settings.
    OrgWorkflowSettingsService::instance().clearCache();
  }

  MachineService& service = MachineService::instance();
  std::string bom_;
  int builds_ = 0;
};

TEST_F(MachineServiceBackendTest, ABuildFindsItsMachineByVinThenSerialOrMakesOne) {
  const std::string byVin = machine(org_, "1FTX123", "");
  // Stored as shipped so that the in_build expected further down proves a change of status.
  const std::string bySerial = machine(org_, "", "SN-7", "shipped");
  machine(otherOrg_, "1FTX999", "SN-9");

  // Found by the VIN, blanks and case aside, and linked both ways.
  const BuildOrder a = build(" 1ftx123 ", "SN-8");
  // The VIN decides here: no machine has serial SN-8, and the one found by VIN had none, so it
  // takes SN-8 from the build.
  const auto found = wait(service.ensureForBuildOrder(a));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, byVin);
  EXPECT_EQ(found->currentBuildOrderId, a.id);
  EXPECT_EQ(col("build_orders", std::to_string(a.id), "machine_id"), byVin);
  EXPECT_EQ(col("machines", byVin, "machine_serial"), "SN-8");

  // A shipped machine found again by its serial goes back into the build.
  const auto again = wait(service.ensureForBuildOrder(build(std::nullopt, " sn-7 ")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, bySerial);
  EXPECT_EQ(again->status, "in_build");

  // Another organization's machine is never ours: a new one, named by the serial.
  const BuildOrder fresh = build(" 1ftx999 ", " SN-9 ", {}, "complete");
  const auto made = wait(service.ensureForBuildOrder(fresh));
  ASSERT_TRUE(made);
  EXPECT_NE(made->id, byVin);
  EXPECT_EQ(made->chassisVin, "1FTX999");
  // With both identifiers present the serial wins as the display name, and the blanks around it
  // are gone.
  EXPECT_EQ(made->displayName, "SN-9");
  // The new machine's status follows from the build's: complete becomes delivered.
  EXPECT_EQ(made->status, "delivered");
  EXPECT_EQ(col("build_orders", std::to_string(fresh.id), "machine_id"), made->id);

  // Only a customer: a machine named by the order number.
  const BuildOrder customer = build("  ", "", "Ann Lee");
  const auto named = wait(service.ensureForBuildOrder(customer));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->displayName, customer.orderNumber);
  EXPECT_EQ(named->customerName, "Ann Lee");

  // Nothing identifies a machine: none, and nothing written.
  const std::string before = machineCount();
  // A null VIN, a blank serial and a blank customer all count as absent.
  EXPECT_FALSE(wait(service.ensureForBuildOrder(build(std::nullopt, " ", "  "))));
  EXPECT_EQ(machineCount(), before);

  // A build that names its machine gets it back untouched.
  BuildOrder linked = build("OTHER-VIN", std::nullopt);
  linked.machineId = bySerial;
  // The linked build carries a different VIN, so a service that searched or wrote back would
  // return another machine or move this timestamp.
  const std::string stamp = col("machines", bySerial, "updated_at");
  const auto same = wait(service.ensureForBuildOrder(linked));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->id, bySerial);
  EXPECT_EQ(col("machines", bySerial, "updated_at"), stamp);
}

TEST_F(MachineServiceBackendTest, LikeCharactersInAVinOrSerialMatchOnlyThemselves) {
  const std::string abc = machine(org_, "ABC", "S1X");
  // Read as a pattern, these would reach the stored ABC / S1X or break the lookup: A_C and A*C fit
  // ABC, S*X fits S1X, and a trailing backslash would escape whatever follows it. The 500-letter
  // serial covers an overlong value.
  struct Case {
    std::string vin;
    std::string serial;
  } cases[] = {{"%", "%_"},     {"%_", ""},         {"A_C", ""},
               {"A*C", ""},     {"", "S1\\"},       {"", "S*X"},
               {"", std::string(500, 'S')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vin + " / " + c.serial.substr(0, 20));
    const auto m = wait(service.ensureForBuildOrder(build(c.vin, c.serial)));
    ASSERT_TRUE(m);
    EXPECT_NE(m->id, abc);
    // A second order with the same identifiers must reuse the machine just made, which shows that
    // escaping still lets the literal text match.
    const auto back = wait(service.ensureForBuildOrder(build(c.vin, c.serial)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, m->id) << "the same odd identifier finds its own machine";
  }
}

TEST_F(MachineServiceBackendTest, TwoEnsuresAtOnceMakeOneMachine) {
  const BuildOrder a = build("1GC4RACE", std::nullopt);
  const BuildOrder b = build("1gc4race", std::nullopt);
  // Both calls are made before either is waited for, so their lookups can overlap. Waiting for the
  // first one here would reduce the test to an ordinary lookup.
  auto first = service.ensureForBuildOrder(a);
  auto second = service.ensureForBuildOrder(b);
  const auto x = wait(first);
  const auto y = wait(second);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->id, y->id);
  // Comparing in upper case counts a duplicate in either spelling of the VIN.
  EXPECT_EQ(value("select count(*)::text from public.machines where organization_id = $1::uuid "
                  "and upper(chassis_vin) = '1GC4RACE'",
                  {org_}),
            "1");
  EXPECT_EQ(col("build_orders", std::to_string(a.id), "machine_id"), x->id);
  EXPECT_EQ(col("build_orders", std::to_string(b.id), "machine_id"), x->id);
}

TEST_F(MachineServiceBackendTest, ListSearchesAndStatusChanges) {
  const std::string m = machine(org_, "1FTX123", "SN-1");
  machine(org_, "2ABC", "SN-2");
  machine(otherOrg_, "1FTX555", "");
  EXPECT_EQ(wait(service.list("  ")).size(), 2u);
  // 1FTX555 also contains the text, so a single hit shows that the search ignores case and blanks
  // and stays inside the organization.
  const auto hits = wait(service.list(" ftx "));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, m);

  EXPECT_EQ(wait(service.updateStatus(m, "retired")), std::nullopt);
  EXPECT_EQ(col("machines", m, "status"), "retired");

  const BuildOrder b = build("1FTX123", std::nullopt);
  // Listing builds goes by the link that this call writes; the inserted order row has none yet.
  wait(service.ensureForBuildOrder(b));
  const auto builds = wait(service.listBuildsForMachine(m));
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].id, b.id);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service.updateStatus(m, "x")), "Not signed in.");
  EXPECT_FALSE(wait(service.getById(m)));
}

TEST_F(MachineServiceBackendTest, ShippingChecksQualityThenFieldsAndTellsTheCustomer) {
  const BuildOrder b = build("1FTX123", std::nullopt);
  const auto m = wait(service.ensureForBuildOrder(b));
  ASSERT_TRUE(m);
  const std::map<std::string, std::string> partial{
      {"carrier", "FastFreight"}, {"tracking_number", "  1Z99 "}, {"destination", " "}};

  // A pending inspection blocks before any field is looked at.
  const std::string inspection = value(
      "insert into public.quality_inspections (organization_id, build_order_id, inspection_type, "
      "status) values ($1::uuid, $2::bigint, 'final', 'pending') returning id::text",
      {org_, std::to_string(b.id)});
  // No shipping fields are given either, yet the message is about quality, which proves the order
  // of the checks.
  EXPECT_EQ(wait(service.shipMachine(b.id, m->id, {})),
            "Quality still has 1 unfinished inspection(s).");
  sql("update public.quality_inspections set status = 'passed' where id = $1::bigint",
      {inspection});

  // A blank tracking number counts as missing. The destination is absent too but goes unnamed, so
  // it is not required by default.
  EXPECT_EQ(wait(service.shipMachine(b.id, m->id,
                                     {{"carrier", "FastFreight"}, {"tracking_number", " "}})),
            "Shipping requires: Tracking number");
  EXPECT_EQ(col("machines", m->id, "status"), "in_build") << "nothing written";

  settings(R"({"require_shipping_info_to_ship": false})");
  EXPECT_EQ(wait(service.shipMachine(b.id, m->id, partial)), std::nullopt);
  EXPECT_EQ(col("machines", m->id, "status"), "shipped");
  // Values are trimmed and blank ones dropped: the destination given as one space leaves no key
  // behind.
  EXPECT_EQ(col("machines", m->id, "shipping_info"),
            R"({"carrier": "FastFreight", "tracking_number": "1Z99"})");
  // Machine and build order must carry the same shipping time, not two separate readings of the
  // clock.
  EXPECT_EQ(col("machines", m->id, "shipped_at"), col("build_orders", std::to_string(b.id),
                                                      "shipped_at"));
  EXPECT_EQ(value("select notes || '|' || title || '|' || visible_to_customer::text || '|' || "
                  "created_by::text from public.machine_process_updates where machine_id = $1",
                  {m->id}),
            "Machine shipped · via FastFreight · tracking 1Z99|Shipped|true|" + ownerId_);

  settings(R"({"require_shipping_info_to_ship": true, "required_shipping_fields": ["bol_number"],
              "notify_customer_on_ship": false})");
  // Without a build order the machine can still be shipped. The required list now replaces the
  // default, so the carrier and tracking number in the partial map do not help.
  EXPECT_EQ(wait(service.shipMachine(std::nullopt, m->id, partial)),
            "Shipping requires: BOL / freight #");
  EXPECT_EQ(wait(service.shipMachine(std::nullopt, m->id, {{"bol_number", "B-1"}})), std::nullopt);
  // The one update left is from the first shipment; with notification off the second adds none.
  EXPECT_EQ(value("select count(*)::text from public.machine_process_updates where machine_id = $1",
                  {m->id}),
            "1");
}

using MachineServiceRowCapTest = testing::RowCapped<MachineServiceBackendTest>;

// A machine with more builds than one answer of the server holds: all are listed.
TEST_F(MachineServiceRowCapTest, BuildsOfAMachinePastTheRowCapAreListed) {
  const std::string m = machine(org_, "1FTCAP", "");
  // Each round inserts a new order with the same VIN, so all of them end up linked to the one
  // machine.
  for (int i = 0; i < pastCap(); ++i) wait(service.ensureForBuildOrder(build("1FTCAP", {})));
  EXPECT_EQ(wait(service.listBuildsForMachine(m)).size(), static_cast<std::size_t>(pastCap()));
}

}  // namespace
}  // namespace app
