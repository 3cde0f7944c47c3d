// Revisions (snapshots, release and who may withdraw it) and the costed BOM against the local
// backend.
#include <gtest/gtest.h>

#include "app/services/assembly_boms/bom_revision_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/costed_bom_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Plants and reads rows straight through SQL, past the services, so a test can set up states the
// services would not write, such as a BOM of another organization.
class BomRevisionBackendTest : public testing::OrganizationBackendTest {
 protected:
  std::int64_t newBom(const std::string& org, const std::string& name) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, $2) "
        "returning id",
        {org, name});
  }
  std::int64_t newPart(const std::string& number, const std::string& cost,
                       const std::string& lastCost) {
    // An empty string for a price is stored as NULL, which is how a test says that the part has no
    // such price: newPart("B", "", "4") has a last purchase cost of 4 and no cost.
    return idOf(
        "insert into public.parts (organization_id, part_number, cost, last_purchase_cost) values "
        "($1::uuid, $2, nullif($3, '')::float8, nullif($4, '')::float8) returning id",
        {orgId_, number, cost, lastCost});
  }
  // Text as the database writes it: booleans are "t" and "f".
  base::Json bomRow(std::int64_t bom) {
    return sql("select revision, is_frozen, released_at::text as released_at, released_by::text "
               "as released_by, unfrozen_by_eco_id from public.assembly_boms where id = $1::bigint",
               {std::to_string(bom)})
        .at(0);
  }
  // Only std::logic_error is caught, and its text must match in full. An exception of another type
  // leaves this helper and fails the test by itself.
  void expectStateError(const std::function<void()>& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "no error, expected " << text;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
};

TEST_F(BomRevisionBackendTest, EachBumpLeavesOneSnapshotOfTheRevisionItLeaves) {
  auto& boms = BuildOrderService::instance();
  auto& revisions = BomRevisionService::instance();
  const std::int64_t bom = newBom(orgId_, "Hoist");
  const std::int64_t part = newPart("FR-1", "", "");
  // Frame goes in first with the higher sequence, so insertion order and sequence order differ and
  // the check on linesJson[0] below can tell them apart. Bolt has neither part nor part number,
  // which makes diffLines match it by its description.
  wait(boms.addLine(bom, "Frame", "FR-1", 2, {.sequence = 20, .partId = part}));
  wait(boms.addLine(bom, "Bolt", std::nullopt, 8, {.sequence = 10}));
  wait(boms.addOperation(bom, "Weld", std::nullopt, 3, 10, "Bay 1", false, false));

  const AssemblyBom b = wait(revisions.bumpRevision(bom, "first cut"));
  EXPECT_EQ(b.id, bom);
  EXPECT_EQ(b.revision, "B");
  std::vector<BomRevisionSnapshot> snaps = wait(revisions.listSnapshots(bom));
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].revision, "A");
  EXPECT_EQ(snaps[0].notes, "first cut");
  ASSERT_EQ(snaps[0].linesJson.size(), 2u);
  EXPECT_EQ(snaps[0].linesJson[0].at("description"), "Bolt");  // by sequence
  EXPECT_EQ(snaps[0].linesJson[1].at("part_id"), part);
  ASSERT_EQ(snaps[0].operationsJson.size(), 1u);
  EXPECT_EQ(snaps[0].operationsJson[0].at("work_center"), "Bay 1");
  EXPECT_EQ(value("select organization_id::text from public.assembly_bom_revision_snapshots "
                  "where bom_id = $1::bigint",
                  {std::to_string(bom)}),
            orgId_);

  EXPECT_EQ(wait(revisions.bumpRevision(bom)).revision, "C");
  snaps = wait(revisions.listSnapshots(bom));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].revision, "B");  // newest first
  EXPECT_EQ(snaps[0].notes, std::nullopt);
  EXPECT_EQ(snaps[0].linesJson, snaps[1].linesJson);
  for (const BomLineDiff& d : BomRevisionService::diffLines(snaps[1].linesJson, snaps[0].linesJson))
    EXPECT_EQ(d.kind, BomLineDiffKind::unchanged) << d.key;

  // A revision write that did not happen: the same revision bumped again replaces its snapshot.
  sql("update public.assembly_boms set revision = 'B' where id = $1::bigint",
      {std::to_string(bom)});
  wait(boms.updateLine(wait(boms.getLinesForBom(bom)).at(0).id, {{"quantity", 9}}));
  EXPECT_EQ(wait(revisions.bumpRevision(bom, "again")).revision, "C");
  snaps = wait(revisions.listSnapshots(bom));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].revision, "B");
  EXPECT_EQ(snaps[0].notes, "again");
  // The list comes back sorted by key: Bolt's "d:bolt" stands before the frame's "p:" key, so
  // diff[0] is the changed quantity although both lines are reported.
  const auto diff = BomRevisionService::diffLines(snaps[1].linesJson, snaps[0].linesJson);
  ASSERT_EQ(diff.size(), 2u);
  EXPECT_EQ(diff[0].detail, "qty 8.0 → 9.0");
  // Compared with the live lines, the latest snapshot shows no change.
  for (const BomLineDiff& d : BomRevisionService::diffLines(
           snaps[0].linesJson, BomRevisionService::liveLinesToJson(wait(boms.getLinesForBom(bom)))))
    EXPECT_EQ(d.kind, BomLineDiffKind::unchanged) << d.key;
}

TEST_F(BomRevisionBackendTest, OtherOrganizationsBomsAreNeverBumpedReleasedOrRead) {
  auto& revisions = BomRevisionService::instance();
  const std::int64_t theirs = newBom(otherOrgId_, "Theirs");
  // Planted so that there is something to hide: without this row the empty list below would prove
  // nothing.
  sql("insert into public.assembly_bom_revision_snapshots (organization_id, bom_id, revision) "
      "values ($1::uuid, $2::bigint, 'A')",
      {otherOrgId_, std::to_string(theirs)});
  // bumpRevision looks for the BOM in the organization's own list, so a foreign id reads as one
  // that does not exist, and it throws before a snapshot is written.
  expectStateError([&] { wait(revisions.bumpRevision(theirs)); }, "BOM not found");
  // listSnapshots filters on the BOM's id alone; the empty answer comes from the backend keeping
  // the row back.
  EXPECT_TRUE(wait(revisions.listSnapshots(theirs)).empty());
  wait(revisions.release(theirs));  // matches no row, no error
  EXPECT_EQ(bomRow(theirs).at("is_frozen"), "f");
  EXPECT_EQ(bomRow(theirs).at("revision"), "A");
  EXPECT_EQ(value("select count(*)::text from public.assembly_bom_revision_snapshots where "
                  "bom_id = $1::bigint",
                  {std::to_string(theirs)}),
            "1");

  // A snapshot that names our organization for their BOM is refused.
  const std::int64_t ours = newBom(orgId_, "Ours");
  auto query = SupaLoom::client()->from("assembly_bom_revision_snapshots");
  query.insert({{"organization_id", orgId_}, {"bom_id", theirs}, {"revision", "Z"}});
  EXPECT_ANY_THROW(wait(query.execute()));

  // Comes last because the rest of the test has no organization from here on. The calls use our
  // own BOM, so the missing organization is the sole reason left for an error.
  AuthService::instance().setOrganizationContext(std::nullopt);
  expectStateError([&] { wait(revisions.bumpRevision(ours)); }, "Not signed in.");
  expectStateError([&] { wait(revisions.release(ours)); }, "Not signed in.");
  expectStateError([&] { wait(revisions.withdrawRelease(ours)); }, "Not signed in.");
}

TEST_F(BomRevisionBackendTest, ReleaseAndWithdrawNeedEditAccessToInventoryWork) {
  auto& revisions = BomRevisionService::instance();
  const std::int64_t bom = newBom(orgId_, "Loader");
  // A value is planted here because release leaves this column alone; the null found at the end
  // can then come from the withdrawal and nothing else.
  sql("update public.assembly_boms set unfrozen_by_eco_id = 5 where id = $1::bigint",
      {std::to_string(bom)});
  signInOwner();
  wait(revisions.release(bom));
  base::Json row = bomRow(bom);
  EXPECT_EQ(row.at("is_frozen"), "t");
  EXPECT_FALSE(row.at("released_at").is_null());
  EXPECT_EQ(row.at("released_by"), ownerId_);
  const base::Json released = row.at("released_at");

  // A technician has no inventory work: refused here, and by the backend for a direct write.
  signInMember("bom-tech", "technician");
  expectStateError([&] { wait(revisions.withdrawRelease(bom)); },
                   BomRevisionService::kReleaseRefused);
  // Writes the flag without the service, and so without its role check; whatever refuses this
  // write is the backend.
  auto direct = [&](bool frozen) {
    auto query = SupaLoom::client()->from("assembly_boms");
    query.update({{"is_frozen", frozen}}).eq("id", bom);
    wait(query.execute());
  };
  auto refusedByBackend = [&](const char* who) {
    try {
      direct(false);
      ADD_FAILURE() << who << " withdrew the release";
    } catch (const std::exception& e) {
      // The backend's message must contain the very text the app uses, so a change to
      // kReleaseRefused has to be made on both sides.
      EXPECT_NE(std::string(e.what()).find(BomRevisionService::kReleaseRefused), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(bomRow(bom).at("is_frozen"), "t");
  };
  refusedByBackend("a technician");

  // A member whose group only views inventory work: the backend refuses whatever the app asks.
  const std::string member = signInMember("bom-viewer", "member");
  const std::string group = value(
      "insert into public.permission_groups (organization_id, name, area_permissions) values "
      "($1::uuid, 'Viewers', '{\"inventoryOps\": \"view\"}') returning id::text",
      {orgId_});
  sql("update public.organization_members set permission_group_id = $1::uuid where user_id = "
      "$2::uuid",
      {group, member});
  refusedByBackend("a viewer");
  // Other columns stay open to them.
  auto rename = SupaLoom::client()->from("assembly_boms");
  rename.update({{"notes", "checked"}}).eq("id", bom);
  wait(rename.execute());

  // A member by the role's defaults edits inventory work.
  signInMember("bom-member", "member");
  wait(revisions.withdrawRelease(bom));
  row = bomRow(bom);
  EXPECT_EQ(row.at("is_frozen"), "f");
  EXPECT_TRUE(row.at("unfrozen_by_eco_id").is_null());
  EXPECT_EQ(row.at("released_at"), released);
  EXPECT_EQ(row.at("released_by"), ownerId_);
}

TEST_F(BomRevisionBackendTest, CostedBomStandardAgainstStartedAndFinishedBuilds) {
  auto& boms = BuildOrderService::instance();
  const std::int64_t bom = newBom(orgId_, "Spreader");
  // Three ways to a unit price: A has both and its cost of 10 is used rather than the 3 last paid,
  // B falls back to the 4 last paid, and C has neither and counts as nothing.
  const std::int64_t a = newPart("A", "10", "3");
  const std::int64_t b = newPart("B", "", "4");
  const std::int64_t c = newPart("C", "", "");
  const std::int64_t sub = newBom(orgId_, "Sub");
  // If the nested BOM were opened, these 100 pieces at 10 would add 3000 for three units, far too
  // much to miss in the sums.
  wait(boms.addLine(sub, "Deep", std::nullopt, 100, {.partId = a}));
  wait(boms.addLine(bom, "A", "A", 2, {.partId = a}));
  wait(boms.addLine(bom, "B", "B", 1, {.partId = b, .isOptional = true, .defaultIncluded = false}));
  wait(boms.addLine(bom, "C", "C", 5, {.partId = c}));
  wait(boms.addLine(bom, "Loose", std::nullopt, 7));
  wait(boms.addLine(bom, "Sub", std::nullopt, 1, {.componentBomId = sub}));  // not opened
  wait(boms.addOperation(bom, "Weld", std::nullopt, 1.5, 10, std::nullopt, false, false));
  wait(boms.addOperation(bom, "Paint", std::nullopt, 0.5, 20, std::nullopt, false, false));

  const auto build = [&](const std::string& status, double material, double labor) {
    return idOf(
        "insert into public.build_orders (organization_id, bom_id, order_number, "
        "quantity, status, material_cost, labor_cost) values ($1::uuid, $2::bigint, "
        "gen_random_uuid()::text, 3, $3, $4::float8, $5::float8) returning id",
        {orgId_, std::to_string(bom), status, std::to_string(material), std::to_string(labor)});
  };
  auto& costed = CostedBomService::instance();
  // No rate set: the routing plans no labour, whatever rate the builds fall back to.
  CostedBomResult r = wait(costed.forAssemblyBom(bom, 3));
  // 2 × 10 for A plus 1 × 4 for B is 24 a unit, times 3 is 72. B counts although it is optional
  // and not included by default; C has no price and Loose no part, so they add nothing.
  EXPECT_DOUBLE_EQ(r.standardMaterial, 72);
  EXPECT_DOUBLE_EQ(r.standardLabor, 0);
  EXPECT_EQ(r.actualMaterial + r.actualLabor, 0);
  EXPECT_EQ(r.plainEnglish(), "Came in $72 under the BOM.");

  sql("update public.organizations set default_hourly_rate = 100 where id = $1::uuid", {orgId_});
  const std::int64_t started = build("in_progress", 50, 20);
  build("complete", 10, 5);
  build("completed", 1, 1);
  // These states have no part in the actual costs; a single one let in would add 1000 to both
  // sums.
  for (const char* idle : {"planned", "draft", "cancelled"}) build(idle, 1000, 1000);
  r = wait(costed.forAssemblyBom(bom, 3));
  // 1.5 + 0.5 hours at 100 is 200 a unit, times 3 is 600. The actual sums take the started order
  // and both spellings of a finished one: 50 + 10 + 1 = 61 and 20 + 5 + 1 = 26.
  EXPECT_DOUBLE_EQ(r.standardLabor, 600);
  EXPECT_DOUBLE_EQ(r.actualMaterial, 61);
  EXPECT_DOUBLE_EQ(r.actualLabor, 26);

  // The standard is the same as before since this order is also for 3 units, while the actual is
  // that order's alone: 72 + 600 planned against 50 + 20 spent leaves 602.
  r = wait(costed.forBuildOrder(started));
  EXPECT_EQ(
      r,
      (CostedBomResult{
          .standardMaterial = 72, .standardLabor = 600, .actualMaterial = 50, .actualLabor = 20}));
  EXPECT_EQ(r.plainEnglish(), "Came in $602 under the BOM.");
}

using CostedBomRowCapTest = testing::RowCapped<BomRevisionBackendTest>;

// More parts and builds than one answer of the server holds: every one is costed and summed.
TEST_F(CostedBomRowCapTest, EveryPartAndEveryBuildPastTheRowCapIsCosted) {
  auto& boms = BuildOrderService::instance();
  const std::int64_t bom = newBom(orgId_, "Crane");
  const int n = pastCap();
  for (int i = 0; i < n; ++i) {
    const std::string number = "RC-" + std::to_string(i);
    wait(boms.addLine(bom, number, number, 1, {.partId = newPart(number, "10", "")}));
    sql("insert into public.build_orders (organization_id, bom_id, order_number, quantity, "
        "status, material_cost, labor_cost) values ($1::uuid, $2::bigint, "
        "gen_random_uuid()::text, 1, 'complete', 7, 3)",
        {orgId_, std::to_string(bom)});
  }
  const CostedBomResult r = wait(CostedBomService::instance().forAssemblyBom(bom, 1));
  // All rows carry equal amounts, so a sum that stopped at the cap would fall short by 10, 7 or 3
  // for each row left out.
  EXPECT_DOUBLE_EQ(r.standardMaterial, 10.0 * n);
  EXPECT_DOUBLE_EQ(r.actualMaterial, 7.0 * n);
  EXPECT_DOUBLE_EQ(r.actualLabor, 3.0 * n);
}

using BomRevisionRowCapTest = testing::RowCapped<BomRevisionBackendTest>;

// A BOM bumped more times than one answer of the server holds: every snapshot is listed, newest
// first.
TEST_F(BomRevisionRowCapTest, SnapshotsPastTheRowCapAreListed) {
  auto& revisions = BomRevisionService::instance();
  const std::int64_t bom = newBom(orgId_, "Winch");
  std::vector<std::string> expected;
  for (int i = 0; i < pastCap(); ++i) {
    // The revision is read before the bump because the snapshot is filed under the one being left.
    // Putting it in front builds the list newest first. Past Z the labels go on as Z_2, Z_2_2 and
    // so on, so no two bumps share one and no snapshot is replaced.
    expected.insert(expected.begin(), wait(BuildOrderService::instance().getBom(bom))->revision);
    wait(revisions.bumpRevision(bom));
  }
  std::vector<std::string> listed;
  const auto snapshots = wait(revisions.listSnapshots(bom));
  for (const auto& s : snapshots) listed.push_back(s.revision);
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace app
