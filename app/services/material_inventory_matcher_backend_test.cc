// The matcher's catalog read from the local backend: the current organization's parts only, at
// most 5000 of them, and an empty catalog for every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/services/material_inventory_matcher.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/debug_log.h"

namespace app {
namespace {

using supabase::testing::wait;

// Signs in as an owner who has a second organization at hand, and records what the matcher writes
// to the debug console, so that a test can tell a quiet empty catalog from one caused by an error.
class MaterialCatalogBackendTest : public testing::OwnerBackendTest {
 protected:
  MaterialCatalogBackendTest()
      : OwnerBackendTest(
            {.tag = "material-catalog", .organization = "Catalog Co", .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The base set-up can skip or fail the test; the statements below need the ids it provides, so
    // nothing more is done then.
    if (IsSkipped() || HasFatalFailure()) return;
    // The owner sees the other organization's parts too; only the filter keeps them out.
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'member')",
        {otherOrg_, ownerId_});
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it is taken off while console_ still exists and
    // before the base class tears down.
    base::setDebugConsoleSink(nullptr);
    OwnerBackendTest::TearDown();
  }

  std::vector<std::string> console_;
};

TEST_F(MaterialCatalogBackendTest, LoadsTheCurrentOrganizationsParts) {
  const std::string screw = value(
      "insert into public.parts (organization_id, part_number, mfg_part_number, description, "
      "barcode, unit, cost, price, quantity) values ($1::uuid, 'DS-1', 'M-1', 'Drywall screw', "
      "'0001', 'box', 4.5, 7, 12) returning id::text",
      {org_});
  sql("insert into public.parts (organization_id, description) values ($1::uuid, 'Bare part')",
      {org_});
  sql("insert into public.parts (organization_id, part_number, description) values ($1::uuid, "
      "'DS-1', 'Other drywall screw')",
      {otherOrg_});

  const MaterialCatalog catalog = wait(MaterialInventoryMatcher::instance().loadCatalog());
  ASSERT_EQ(catalog.size(), 2u);
  const auto& parts = catalog.parts();
  // The two parts are told apart by whether they have a part number, so the test does not depend
  // on their order.
  const auto it = std::find_if(parts.begin(), parts.end(),
                               [](const MaterialCatalogPart& p) { return p.partNumber; });
  ASSERT_NE(it, parts.end());
  EXPECT_EQ(it->id, std::stoll(screw));
  EXPECT_EQ(it->mfgPartNumber, "M-1");
  EXPECT_EQ(it->description, "Drywall screw");
  EXPECT_EQ(it->barcode, "0001");
  EXPECT_EQ(it->cost, 4.5);
  EXPECT_EQ(it->price, 7);
  EXPECT_EQ(it->quantity, 12);
  const auto bare = std::find_if(parts.begin(), parts.end(),
                                 [](const MaterialCatalogPart& p) { return !p.partNumber; });
  ASSERT_NE(bare, parts.end());
  EXPECT_FALSE(bare->cost);
  EXPECT_FALSE(bare->quantity);

  // "ds 1" and the stored "DS-1" share one key, while the title matches neither description, so
  // the match has to come from the number.
  MaterialLine line;
  line.title = "whatever";
  line.partNumber = "ds 1";
  const auto matched = MaterialInventoryMatcher::match(line, catalog);
  ASSERT_TRUE(matched.part);
  EXPECT_EQ(matched.part->id, std::stoll(screw));
  EXPECT_TRUE(console_.empty());
}

// One row more than kMaxParts is inserted; the test checks the count alone, not which part is left
// out.
TEST_F(MaterialCatalogBackendTest, LoadsAtMostFiveThousandParts) {
  sql("insert into public.parts (organization_id, part_number) select $1::uuid, 'P-' || n from "
      "generate_series(1, 5001) n",
      {org_});
  EXPECT_EQ(wait(MaterialInventoryMatcher::instance().loadCatalog()).size(), 5000u);
}

TEST_F(MaterialCatalogBackendTest, EmptyWithoutOrganizationOrOnFailure) {
  // With a part in the table, an empty catalog below can come only from the organization context.
  sql("insert into public.parts (organization_id, part_number) values ($1::uuid, 'DS-1')", {org_});
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(MaterialInventoryMatcher::instance().loadCatalog()).empty());
  EXPECT_TRUE(console_.empty());

  // The backend refuses an organization id that is no uuid.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "not-an-organization", .role = "owner"});
  EXPECT_TRUE(wait(MaterialInventoryMatcher::instance().loadCatalog()).empty());
  // Exactly one line also shows that the load without an organization logged nothing. The
  // assertion stops the test before console_[0] is read from an empty vector.
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("MaterialInventoryMatcher.loadCatalog: ", 0), 0u) << console_[0];
}

}  // namespace
}  // namespace app
