// Fleet vehicles and company tools against the local backend: what is listed, in which order,
// with the tool's place joined, and nothing of another organization.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/fleet/tool_tracking_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Runs signed in as the owner of "Fleet Co", with a second organization whose rows must stay out
// of the lists.
class FleetTest : public testing::DeviceBackendTest {
 protected:
  FleetTest()
      : DeviceBackendTest({.tag = "fleet", .organization = "Fleet Co", .otherOrganization = true}) {
  }

  // A skip or a fatal failure in the base SetUp only returns from that function, so it is checked
  // here before a device is asked for; device_ then stays null and the test body does not run.
  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice();
  }

  std::unique_ptr<Device> device_;
};

// The expected order is by unit number with the unnumbered vehicles last, and within the same unit
// the latest update first: Chevy (now) comes before Ford (two days ago), and Ram before Isuzu. A
// vehicle in the shop is still part of the fleet.
TEST_F(FleetTest, ListsVehiclesAndTrailersByUnitWithoutArchivedOrRetiredOnes) {
  // unit, make, kind, status, deleted, updated
  const char* rows[][6] = {
      {"'B2'", "'Ford'", "'vehicle'", "'active'", "null", "now() - interval '2 days'"},
      {"'A1'", "'Utility'", "'trailer'", "'active'", "null", "now()"},
      {"null", "'Isuzu'", "'vehicle'", "'in shop'", "null", "now() - interval '1 day'"},
      {"null", "'Ram'", "'vehicle'", "'active'", "null", "now()"},
      {"'B2'", "'Chevy'", "'vehicle'", "'active'", "null", "now()"},
      {"'C3'", "'Old'", "'vehicle'", "'retired'", "null", "now()"},
      {"'C4'", "'Gone'", "'vehicle'", "'active'", "now()", "now()"},
  };
  // The cells are pasted in as SQL text, quotes included, so that null and now() work as
  // expressions; the organization is still bound as $1.
  for (const auto& r : rows)
    sql("insert into public.fleet_vehicles (organization_id, unit_number, make, asset_kind, "
        "status, deleted_at, updated_at) values ($1, " +
            std::string(r[0]) + ", " + r[1] + ", " + r[2] + ", " + r[3] + ", " + r[4] + ", " +
            r[5] + ")",
        {org_});
  // A0 would sort before A1, so a leak from the other organization would show up as the first
  // label.
  sql("insert into public.fleet_vehicles (organization_id, unit_number) values ($1, 'A0')",
      {otherOrg_});

  std::vector<std::string> labels;
  const auto fleet = wait(FleetVehicleService::listFleet(device_->ctx()));
  for (const auto& v : fleet)
    labels.push_back(v.displayLabel() + (v.assetKind() == "trailer" ? " (trailer)" : ""));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Unit A1 \u00b7 Utility (trailer)", "Unit B2 \u00b7 Chevy",
                                      "Unit B2 \u00b7 Ford", "Ram", "Isuzu"}));

  // The context is a copy, so dropping its organization leaves the device as it was.
  auto ctx = device_->ctx();
  ctx.organizationId.reset();
  try {
    wait(FleetVehicleService::listFleet(ctx));
    // Reached only when nothing was thrown, which the try block alone would let pass.
    ADD_FAILURE() << "listed without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Organization not found. Sign out and back in, then try again.");
  }
}

// Descending by name means Threader, Core drill, Bender. The place comes as a nested object, or
// null for a tool without one.
TEST_F(FleetTest, ToolsComeWithTheirPlaceByNameDescending) {
  const std::string shelf =
      sql("insert into public.storage_locations (organization_id, name, location_type) "
          "values ($1, 'Shelf', 'warehouse') returning id::text as id",
          {org_})[0]["id"]
          .get<std::string>();
  sql("insert into public.tool_assets (organization_id, barcode, name, brand, "
      "current_location_id) values ($1, 'T-1', 'Core drill', 'Hilti', $2::bigint), "
      "($1, 'T-2', 'Threader', null, null), ($1, 'T-3', 'Bender', null, null)",
      {org_, shelf});
  // Barcode T-1 is used in both organizations, so the count of three also shows that the barcode
  // alone does not pull in the other's tool.
  sql("insert into public.tool_assets (organization_id, barcode, name) values ($1, 'T-1', "
      "'Theirs')",
      {otherOrg_});

  const auto tools = wait(ToolTrackingService::listTools(device_->ctx()));
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0]["name"], "Threader");
  EXPECT_TRUE(tools[0]["storage_locations"].is_null());
  EXPECT_EQ(tools[1]["name"], "Core drill");
  EXPECT_EQ(tools[1]["brand"], "Hilti");
  EXPECT_EQ(tools[1]["storage_locations"],
            (Json{{"name", "Shelf"}, {"location_type", "warehouse"}}));
  EXPECT_EQ(tools[2]["name"], "Bender");

  // Unlike the fleet list, which throws, the tool list is simply empty without an organization.
  auto ctx = device_->ctx();
  ctx.organizationId.reset();
  EXPECT_TRUE(wait(ToolTrackingService::listTools(ctx)).empty());
}

}  // namespace
}  // namespace app
