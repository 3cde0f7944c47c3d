// BOM headers and the host-vehicle defaults against the local backend.
#include <gtest/gtest.h>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/host_vehicle_policy_service.h"
#include "app/services/testing/organization_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class AssemblyBomServicesBackendTest : public testing::OrganizationBackendTest {
 protected:
  std::int64_t newBom(const std::string& org, const std::string& name, bool active,
                      bool hostVehicle) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name, is_active, "
        "include_host_vehicle, host_prep_charge_mode, host_prep_charge_amount) "
        "values ($1::uuid, $2, $3::boolean, $4::boolean, 'fixed', 120) returning id",
        {org, name, active ? "true" : "false", hostVehicle ? "true" : "false"});
  }
};

TEST_F(AssemblyBomServicesBackendTest, BomsWithAHostVehicleOfTheOrganizationByName) {
  const std::int64_t a = newBom(orgId_, "Auger", true, true);
  newBom(orgId_, "Bale spear", true, false);
  const std::int64_t c = newBom(orgId_, "Crane body", true, true);
  newBom(orgId_, "Dump body", false, true);
  const std::int64_t foreign = newBom(otherOrgId_, "Elsewhere", true, true);

  std::vector<std::string> names;
  const auto boms = wait(BuildOrderService::instance().listBomsWithHostVehicle());
  for (const auto& b : boms) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Crane body", "Auger"}));

  const auto bom = wait(BuildOrderService::instance().getBom(c));
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->id, c);
  EXPECT_TRUE(bom->includeHostVehicle);
  EXPECT_EQ(HostVehicleSpec::fromBomMap(bom->toMap(), {}).prepChargeAmount, 120.0);
  EXPECT_TRUE(wait(BuildOrderService::instance().getBom(a)));
  EXPECT_FALSE(wait(BuildOrderService::instance().getBom(foreign)));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(BuildOrderService::instance().listBomsWithHostVehicle()).empty());
}

TEST_F(AssemblyBomServicesBackendTest, BomsOfAFinishedPartAndANewOneForIt) {
  const auto part = [&](const std::string& org, const std::string& number) {
    return idOf(
        "insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
        "returning id",
        {org, number});
  };
  const std::int64_t gate = part(orgId_, "GATE-1");
  const std::int64_t foreignPart = part(otherOrgId_, "GATE-1");
  const auto finishing = [&](const std::string& org, const std::string& name, std::int64_t of,
                             bool active) {
    const std::int64_t id = newBom(org, name, active, false);
    sql("update public.assembly_boms set finished_part_id = $1::bigint where id = $2::bigint",
        {std::to_string(of), std::to_string(id)});
    return id;
  };
  auto& service = BuildOrderService::instance();
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(gate)).empty());

  finishing(orgId_, "Gate frame", gate, true);
  const std::int64_t welded = finishing(orgId_, "Gate, welded", gate, true);
  finishing(orgId_, "Zinc gate (old)", gate, false);
  newBom(orgId_, "Unlinked", true, false);
  finishing(otherOrgId_, "Their gate", foreignPart, true);
  std::vector<std::string> names;
  const std::vector<AssemblyBom> listed = wait(service.listBomsForFinishedPart(gate));
  for (const auto& b : listed) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Gate, welded", "Gate frame"}));
  EXPECT_EQ(listed.front().id, welded);
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(foreignPart)).empty());

  const AssemblyBom made =
      wait(service.createBom("GATE-1", "Gate assembly", {.finishedPartId = gate}));
  EXPECT_EQ(made.name, "Gate assembly");
  EXPECT_EQ(made.assemblyNumber, "GATE-1");
  EXPECT_EQ(made.revision, "A");
  EXPECT_EQ(made.finishedPartId, gate);
  const auto stored =
      sql("select organization_id::text as org, created_by::text as creator, assembly_number, "
          "ebom_record_id from public.assembly_boms where id = $1::bigint",
          {std::to_string(made.id)});
  EXPECT_EQ(stored.at(0).at("org"), orgId_);
  EXPECT_TRUE(stored.at(0).at("ebom_record_id").is_null());
  // No current user here: the row names none.
  EXPECT_TRUE(stored.at(0).at("creator").is_null());
  EXPECT_EQ(wait(service.createBom(std::nullopt, "Assembly")).assemblyNumber, std::nullopt);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(gate)).empty());
  try {
    wait(service.createBom(std::nullopt, "Nobody's"));
    ADD_FAILURE() << "created without an organization";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not signed in.");
  }
}

TEST_F(AssemblyBomServicesBackendTest, ThePolicyIsTheDefaultUntilSavedAndThenAsStored) {
  auto& service = HostVehiclePolicyService::instance();
  EXPECT_EQ(wait(service.getPolicy()), HostVehiclePolicy{});
  const HostVehiclePolicy stored = wait(
      service.savePolicy({" Units may arrive late. ", HostPrepChargeMode::fixed, 350.0, false}));
  EXPECT_EQ(stored,
            (HostVehiclePolicy{"Units may arrive late.", HostPrepChargeMode::fixed, 350.0, false}));
  EXPECT_EQ(wait(service.getPolicy()), stored);
  // Saving again replaces the organization's one row.
  wait(service.savePolicy({std::nullopt, HostPrepChargeMode::tbd, 20.0, true}));
  EXPECT_EQ(wait(service.getPolicy()),
            (HostVehiclePolicy{std::nullopt, HostPrepChargeMode::tbd, std::nullopt, true}));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service.getPolicy()), HostVehiclePolicy{});
  try {
    wait(service.savePolicy({}));
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Not signed in.");
  }
}

}  // namespace
}  // namespace app
