// The create-BOM screen against the local backend, behind the company-network rule with a
// stand-in Wi-Fi reader: a CSV labelled mBOM and qBOM makes one record with both roles, its
// inspections, the BOM's lines on the checklist, the quality operation at 100 and the engagement
// link, then opens the engagement's page; off the company network the form is not shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/manufacturing/create_bom_screen.h"
#include "app/services/foundation/network_access_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/widgets/network_access_gate.h"
#include "platform/net/wifi.h"

namespace app {
namespace {

using namespace ui;

class StandInWifi : public net::WifiNameReader {
 public:
  explicit StandInWifi(std::string name) : name_(std::move(name)) {}
  base::Future<std::optional<std::string>> currentSsid() override {
    return base::Future<std::optional<std::string>>::ready(name_);
  }

 private:
  std::string name_;
};

class CreateBomBackendTest : public testing::OwnerBackendTest {
 protected:
  CreateBomBackendTest() : OwnerBackendTest({.tag = "create-bom", .organization = "Bodies Co"}) {}
  // The settings allow one network, 'Shop', so a test picks its side of the rule by the name it
  // gives open(). When the base set-up skips the test, this returns before it touches the database
  // or the network service.
  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped()) return;
    sql("update public.organizations set workflow_settings = jsonb_build_object("
        "'require_company_wifi', true, 'allowed_wifi_ssids', jsonb_build_array('Shop')) where id = $1::uuid",
        {org_});
    NetworkAccessService::instance().setBackend(std::make_shared<OrgNetworkAccessBackend>());
  }
  // GoogleTest runs this after a skipped SetUp too; harness_ is then empty and its reset does
  // nothing. The services, backend and Wi-Fi reader outlive a test, so they are put back here, and
  // the harness goes before the base class tears down.
  void TearDown() override {
    CreateBomServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
    NetworkAccessService::instance().setWifiReader(std::make_shared<net::NetworkManagerWifiReader>());
    harness_.reset();
    OwnerBackendTest::TearDown();
  }
  void open(const std::string& wifi, const std::string& location) {
    NetworkAccessService::instance().setWifiReader(std::make_shared<StandInWifi>(wifi));
    CreateBomServices services = CreateBomServices::app();
    services.pickFile = [] {
      return base::Future<std::optional<CadExportFile>>::ready(CadExportFile{
          "frame.csv", "Part Number,Description,Qty\nHP-1,Pump,2\nV-2,Valve,1\n"});
    };
    CreateBomServices::setForTesting(services);
    harness_ = std::make_unique<testing::RouterHarness>();
    harness_->t.setWindowSize({1280, 2000});
    harness_->go(location);
    // Waits for either outcome, the name field or the refusal text, so one helper serves both
    // tests. Waiting for the field alone could not finish off the company network.
    harness_->t.pumpUntil([&] { return harness_->t.exists(find::byKey(ValueKey("create-bom-name"))) ||
                                       harness_->t.exists(find::text(kCompanyNetworkRequired));
                          }, "the gate's answer");
  }
  std::unique_ptr<testing::RouterHarness> harness_;
};

TEST_F(CreateBomBackendTest, OffTheCompanyNetworkTheFormStaysClosed) {
  actAs("member");  // owners and admins pass the rule anywhere
  open("Cafe", "/boms/new");
  EXPECT_FALSE(harness_->t.exists(find::byKey(ValueKey("create-bom-name"))));
  EXPECT_TRUE(harness_->t.exists(find::text(kCompanyNetworkRequired)));
}

TEST_F(CreateBomBackendTest, MbomAndQbomFromACsvWithTheEngagementLink) {
  const std::string engagement = value(
      "insert into public.engagements (organization_id, name) values ($1::uuid, 'Press redesign') "
      "returning id::text",
      {org_});
  open("Shop", "/boms/new?engagementId=" + engagement);
  auto& h = *harness_;
  h.tapKey("create-bom-upload");
  // mBOM is already selected when the screen opens, so this tap adds the second role and gives the
  // order mBOM, qBOM seen in the record's name.
  h.tapKey("create-bom-role-qBOM");
  h.waitOutSnackBar();
  h.type("create-bom-name", "Frame");
  h.tapKey("create-bom-submit");
  // Submitting starts a series of backend writes, so the test pumps until the route changes before
  // it queries any rows.
  h.t.pumpUntil([&] { return h.router->location().rfind("/engagements/", 0) == 0; }, "the engagement");
  EXPECT_EQ(h.router->location(), "/engagements/" + engagement);

  EXPECT_EQ(value("select name || ' ' || bom_type from public.bom_records where organization_id = $1::uuid",
                  {org_}),
            "Frame · mBOM+qBOM manufacturing");
  // The row matches only if both links hold the same record id, which shows that one record serves
  // both roles.
  const std::string bom = value(
      "select id::text from public.assembly_boms where organization_id = $1::uuid and name = 'Frame' "
      "and mbom_record_id is not null and mbom_record_id = qbom_record_id",
      {org_});
  // Lines are numbered in tens in file order, so the two CSV rows become 10 and 20.
  EXPECT_EQ(value("select string_agg(sequence || ' ' || part_number || ' ' || include_in_qbom, '; ' "
                  "order by sequence) from public.assembly_bom_lines where bom_id = $1::bigint",
                  {bom}),
            "10 HP-1 true; 20 V-2 true");
  EXPECT_EQ(value("select sequence || ' ' || name || ' ' || is_quality_gate from "
                  "public.assembly_bom_operations where bom_id = $1::bigint",
                  {bom}),
            "100 Quality inspection / sign-off true");
  EXPECT_EQ(value("select count(*)::text from public.engagement_boms where engagement_id::text = $1 "
                  "and assembly_bom_id = $2::bigint and role = 'assembly'",
                  {engagement, bom}),
            "1");
  EXPECT_NE(value("select count(*)::text from public.quality_inspections where organization_id = $1::uuid",
                  {org_}),
            "0");
}

}  // namespace
}  // namespace app
