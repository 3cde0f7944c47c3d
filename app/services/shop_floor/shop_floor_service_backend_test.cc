// Shop-floor reads and writes against the local backend: load summed over open builds, variance
// rows, the estimate snapshot, serial genealogy within the organization, and traveler data.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "app/services/shop_floor/shop_traveler_service.h"
#include "app/services/shop_floor/work_instructions.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The helpers insert rows with plain SQL rather than through the services, so a test can set up
// states such as a finished or cancelled build directly. Those that create a row other rows refer
// to return its id as text, ready to be bound into the next statement; a test converts it with
// std::stoll before calling the service.
class ShopFloorBackendTest : public testing::OwnerBackendTest {
 protected:
  ShopFloorBackendTest()
      : OwnerBackendTest(
            {.tag = "shopfloor", .organization = "Floor Co", .otherOrganization = true}) {}

  ShopFloorService& shop = ShopFloorService::instance();

  // An empty org stands for the test's own organization, because a default argument cannot name
  // the member org_. Each BOM gets the same name, so tests tell them apart by id.
  std::string bom(const std::string& org = "") {
    return value(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, "
        "'Body') returning id::text",
        {org.empty() ? org_ : org});
  }
  void operation(const std::string& bomId, const std::string& name, double hours,
                 const std::string& workCenter = "") {
    sql("insert into public.assembly_bom_operations (organization_id, bom_id, name, "
        "estimated_hours, work_center) values ($1::uuid, $2::bigint, $3, $4::float8, "
        "nullif($5, '<none>'))",
        {org_, bomId, name, std::to_string(hours), workCenter.empty() ? "<none>" : workCenter});
  }
  // A build order; an empty BOM id makes one without a BOM.
  std::string build(const std::string& bomId, const std::string& status,
                    const std::string& quantity = "1", const std::string& org = "") {
    // The order number comes from the counter, so the first build of a test is BO-1, the second
    // BO-2, whichever organization they belong to. An empty bomId becomes NULL through nullif
    // before the cast to bigint, which would reject an empty string.
    return value(
        "insert into public.build_orders (organization_id, bom_id, order_number, status, "
        "quantity) values ($1::uuid, nullif($2, '')::bigint, $3, $4, $5::float8) returning "
        "id::text",
        {org.empty() ? org_ : org, bomId, "BO-" + std::to_string(++number_), status, quantity});
  }
  // Empty hours are stored as NULL, not 0, so a test can have a phase nobody estimated.
  void phase(const std::string& buildId, const std::string& name, const std::string& hours,
             const std::string& status) {
    sql("insert into public.build_order_phases (organization_id, build_order_id, name, "
        "estimated_hours, status) values ($1::uuid, $2::bigint, $3, nullif($4, '')::float8, $5)",
        {org_, buildId, name, hours, status});
  }
  // GoogleTest constructs a new fixture object for each test, so numbering restarts and a test may
  // rely on BO-1 being its first build.
  int number_ = 0;
};

// Keys by the exact centre text, so "Weld", "weld" and "Weld " stay three entries. The map loses
// the order of the lines, which is why the load test checks the front line separately.
std::map<std::string, std::pair<double, int>> byCenter(const std::vector<ShopLoadLine>& lines) {
  std::map<std::string, std::pair<double, int>> out;
  for (const auto& l : lines) out[l.workCenter] = {l.hours, l.count};
  return out;
}

TEST_F(ShopFloorBackendTest, ShopLoadSumsOpenBuildsByExactCentreAndBomlessPhases) {
  EXPECT_TRUE(wait(shop.shopLoad()).empty());

  // The third BOM gets no operations, so the planned build made from it must add no line at all.
  const std::string body = bom(), rack = bom(), bare = bom();
  // Counted for the two open builds of this BOM: 1.5 h times (2 + 3) gives 7.5 h with a count of
  // 2. The complete and the cancelled build would each add another 15 h if their status were
  // ignored.
  operation(body, "Weld frame", 1.5, "Weld");
  operation(rack, "Tack", 1, "weld");
  operation(rack, "Bead", 2, "Weld ");
  // A centre of blanks falls back to the operation's name, so this half hour is expected under
  // "Deburr".
  operation(rack, "Deburr", 0.5, "  ");
  build(body, "planned", "2");
  build(body, "in_progress", "3");
  build(body, "complete", "10");
  build(body, "cancelled", "10");
  build(rack, "draft");
  build(bare, "planned");
  // Quantity 4 shows that phase hours are not multiplied the way operation hours are: Paint stays
  // at 3 h, not 12.
  const std::string bomless = build("", "planned", "4");
  // Only "complete" takes a phase out of the load. The skipped Paint phase still counts, and Trim,
  // which has no hours, adds 0 h but still a count of 1.
  phase(bomless, "Frame", "2", "complete");
  phase(bomless, "Paint", "3", "skipped");
  phase(bomless, "Trim", "", "pending");

  const auto lines = wait(shop.shopLoad());
  EXPECT_EQ(byCenter(lines), (std::map<std::string, std::pair<double, int>>{{"Weld", {7.5, 2}},
                                                                            {"weld", {1, 1}},
                                                                            {"Weld ", {2, 1}},
                                                                            {"Deburr", {0.5, 1}},
                                                                            {"Paint", {3, 1}},
                                                                            {"Trim", {0, 1}}}));
  ASSERT_FALSE(lines.empty());
  // Lines come largest first, and 7.5 h is the biggest total here.
  EXPECT_EQ(lines.front().workCenter, "Weld");
}

// More builds without a BOM than one read's list of ids holds: every one's phases still count.
TEST_F(ShopFloorBackendTest, ShopLoadCountsThePhasesOfManyBuildsWithoutABom) {
  sql("insert into public.build_orders (organization_id, order_number, status) select $1::uuid, "
      "'NB-' || i, 'planned' from generate_series(1, 600) i",
      {org_});
  // The phases share one name, so they merge into a single line: 600 times 0.5 h is 300 h. A group
  // of builds left out of the reads would lower both the count and the hours.
  sql("insert into public.build_order_phases (organization_id, build_order_id, name, "
      "estimated_hours) select organization_id, id, 'Fit', 0.5 from public.build_orders where "
      "organization_id = $1::uuid",
      {org_});
  const auto lines = wait(shop.shopLoad());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].count, 600);
  EXPECT_DOUBLE_EQ(lines[0].hours, 300);
}

TEST_F(ShopFloorBackendTest, VarianceReadsRunningAndFinishedBuildsWithAbsentCostsAsZero) {
  const std::string body = bom();
  const std::string running = build(body, "in_progress");
  build(body, "planned");
  const std::string done = build(body, "complete");
  // Sets the four costs to NULL explicitly, so the test does not depend on what the columns
  // default to.
  sql("update public.build_orders set material_cost = null, labor_cost = null, "
      "estimated_material_cost = null, estimated_labor_cost = null where id = $1::bigint",
      {running});
  // Material runs over by 120 - 100 = 20, and labour stays under by 90 - 135 = -45, so both signs
  // of a variance are covered.
  sql("update public.build_orders set material_cost = 120, labor_cost = 90, "
      "estimated_material_cost = 100, estimated_labor_cost = 135 where id = $1::bigint",
      {done});

  std::map<std::int64_t, WoVarianceLine> byId;
  const auto lines = wait(shop.woVariance());
  // Looked up by id because the service promises no order of its own. The planned build must be
  // absent, which leaves two entries.
  for (const auto& line : lines) byId[line.id] = line;
  ASSERT_EQ(byId.size(), 2u);
  const WoVarianceLine& zero = byId.at(std::stoll(running));
  EXPECT_EQ(zero.orderNumber, "BO-1");
  EXPECT_EQ(zero.materialVariance(), 0);
  EXPECT_EQ(zero.laborVariance(), 0);
  // A variance of 0 would also result from two equal non-zero costs, so the figures themselves are
  // checked as well.
  EXPECT_EQ(zero.actualMaterialCost + zero.estimatedMaterialCost + zero.actualLaborCost +
                zero.estimatedLaborCost,
            0);
  const WoVarianceLine& over = byId.at(std::stoll(done));
  EXPECT_DOUBLE_EQ(over.materialVariance(), 20);
  EXPECT_DOUBLE_EQ(over.laborVariance(), -45);
}

using ShopFloorRowCapTest = testing::RowCapped<ShopFloorBackendTest>;

// More finished builds than one answer of the server holds: each has its variance line.
TEST_F(ShopFloorRowCapTest, VarianceHasALineForEveryBuildPastTheRowCap) {
  const std::string body = bom();
  std::set<std::int64_t> built;
  for (int i = 0; i < pastCap(); ++i) built.insert(std::stoll(build(body, "complete")));
  const auto lines = wait(shop.woVariance());
  // Compared as sets of ids, since the order of the lines is not part of what is tested.
  std::set<std::int64_t> listed;
  for (const auto& line : lines) listed.insert(line.id);
  EXPECT_EQ(listed, built);
}

// More material parts than one answer holds: each is priced in the estimate.
TEST_F(ShopFloorRowCapTest, TheSnapshotPricesEveryMaterialPastTheRowCap) {
  // Without a BOM there are no routing hours, so this test is about material cost alone.
  const std::string b = build("", "planned");
  int expected = 0;
  // Part i costs i and is needed twice, so it adds 2 * i; three parts would give 2 + 4 + 6 = 12.
  // As no part is free, leaving one out changes the total. Whole numbers also keep the stored
  // cost's text equal to std::to_string of an int.
  for (int i = 1; i <= pastCap(); ++i) {
    const std::string part = value(
        "insert into public.parts (organization_id, last_purchase_cost) values ($1::uuid, "
        "$2::float8) returning id::text",
        {org_, std::to_string(i)});
    sql("insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "required_qty) values ($1::uuid, $2::bigint, $3::bigint, 2)",
        {org_, b, part});
    expected += 2 * i;
  }
  wait(shop.snapshotEstimates(std::stoll(b)));
  EXPECT_EQ(value("select estimated_material_cost::text from public.build_orders where id = "
                  "$1::bigint",
                  {b}),
            std::to_string(expected));
}

// Labour is (1 + 0.5) h times quantity 2 times the rate of 45, which is 135. Material is 4 * 2.5 +
// 2 * 3 = 16: the required quantities are taken as they stand and not multiplied by the build's
// quantity.
TEST_F(ShopFloorBackendTest, SnapshotPricesPartsByTheirMethodAndBomHoursAtTheFixedRate) {
  const std::string body = bom();
  operation(body, "Weld", 1, "Weld");
  operation(body, "Paint", 0.5, "Paint");
  const std::string b = build(body, "planned", "2");
  // Column names cannot be bound as parameters, so both lists are spliced into the statement; the
  // callers pass literals.
  auto part = [&](const std::string& columns, const std::string& values) {
    return value("insert into public.parts (organization_id, " + columns + ") values ($1::uuid, " +
                     values + ") returning id::text",
                 {org_});
  };
  // The method asks for an average cost the part does not have, so the price falls back to cost,
  // 2.5.
  const std::string average = part("costing_method, cost", "'average', 2.5");
  // With no costing method given, the last purchase cost of 3 is used ahead of the cost of 99.
  const std::string plain = part("last_purchase_cost, cost", "3, 99");
  auto material = [&](const std::string& partId, double qty) {
    sql("insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "required_qty) values ($1::uuid, $2::bigint, nullif($3, '')::bigint, $4::float8)",
        {org_, b, partId, std::to_string(qty)});
  };
  material(average, 4);  // 10
  material(plain, 2);    // 6
  material("", 50);      // no part: nothing

  wait(shop.snapshotEstimates(std::stoll(b)));
  EXPECT_EQ(value("select estimated_material_cost || ' ' || estimated_labor_cost from "
                  "public.build_orders where id = $1::bigint",
                  {b}),
            "16 135");
  // The traveler view prices only a build without an estimate, so a second visit keeps this one.
  auto& core = BuildOrderService::instance();
  EXPECT_FALSE(ShopTravelerService::needsEstimateSnapshot(wait(core.getBuildOrder(std::stoll(b)))));
  EXPECT_TRUE(ShopTravelerService::needsEstimateSnapshot(
      wait(core.getBuildOrder(std::stoll(build(body, "planned"))))));

  // No build has this id, and the failure has to reach the caller through the future instead of
  // passing as a snapshot of nothing.
  EXPECT_THROW(wait(shop.snapshotEstimates(std::stoll(b) + 1000)), std::exception);
}

TEST_F(ShopFloorBackendTest, GenealogyMatchesTheParentSerialExactlyNewestFirst) {
  // Recorded first, so it must come back last, at index 2. It names a lot and no serial, which
  // checks that the absent side stays empty rather than becoming an empty string.
  wait(shop.recordGenealogy("LOT-7", std::nullopt, "SN-100", 2));
  wait(shop.recordGenealogy(std::nullopt, "PUMP-1", "SN-100", 1));
  // Repeated links are kept as separate rows, hence three nodes for SN-100.
  wait(shop.recordGenealogy(std::nullopt, "PUMP-1", "SN-100", 1));  // the same link twice
  wait(shop.recordGenealogy(std::nullopt, "X", "sn-100", 1));

  const auto nodes = wait(shop.genealogyFor("SN-100"));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].childSerial, "PUMP-1");
  EXPECT_EQ(nodes[2].childLot, "LOT-7");
  EXPECT_EQ(nodes[2].childSerial, std::nullopt);
  EXPECT_EQ(nodes[2].quantity, 2);
  EXPECT_EQ(nodes[2].buildOrderId, std::nullopt);
  // Each entry differs from SN-100 in one way: letter case, a trailing space, a shorter prefix.
  // The first finds just the link recorded under the lower-case serial.
  const struct {
    const char* serial;
    std::size_t links;
  } others[] = {{"sn-100", 1}, {"SN-100 ", 0}, {"SN-10", 0}};
  for (const auto& o : others)
    EXPECT_EQ(wait(shop.genealogyFor(o.serial)).size(), o.links) << o.serial;

  // From here on the test runs without an organization: the write must fail, while the reads
  // answer with empty lists.
  AuthService::instance().setOrganizationContext(std::nullopt);
  try {
    wait(shop.recordGenealogy(std::nullopt, "Y", "SN-100", 1));
    // Without this line the test would pass silently if recordGenealogy did not throw.
    ADD_FAILURE() << "recorded without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Organization required");
  }
  EXPECT_TRUE(wait(shop.genealogyFor("SN-100")).empty());
  EXPECT_TRUE(wait(shop.shopLoad()).empty());
  EXPECT_TRUE(wait(shop.woVariance()).empty());
  // The four links recorded earlier are still there, and the refused one added no row.
  EXPECT_EQ(value("select count(*)::text from public.serial_genealogy where organization_id = "
                  "$1::uuid",
                  {org_}),
            "4");
}

TEST_F(ShopFloorBackendTest, ALinkMayNotNameAnotherOrganizationsBuild) {
  const std::string theirs = build(bom(otherOrg_), "planned", "1", otherOrg_);
  // Inserts through the client because recordGenealogy takes no build order id. The row carries
  // the caller's own organization and only the build is foreign, so the refusal comes from the
  // backend and not from the service.
  auto insert = SupaLoom::client()->from("serial_genealogy");
  insert.insert({{"organization_id", org_},
                 {"parent_serial", "SN-1"},
                 {"build_order_id", std::stoll(theirs)},
                 {"quantity", 1}});
  EXPECT_THROW(wait(insert.execute()), std::exception);
  EXPECT_EQ(value("select count(*)::text from public.serial_genealogy where organization_id = "
                  "$1::uuid",
                  {org_}),
            "0");
}

TEST_F(ShopFloorBackendTest, TravelerGathersTheBuildItsRoutingAndMaterials) {
  EXPECT_EQ(wait(shop.buildTraveler(987654321)), std::nullopt);

  const std::string body = bom();
  operation(body, "Weld", 1, "Weld");
  operation(body, "Paint", 2, "Paint");
  const std::string b = build(body, "planned", "1");
  // P-2 is inserted second and gets the higher id, so it leads the materials, which come highest
  // id first.
  for (const char* number : {"P-1", "P-2"})
    sql("insert into public.build_order_materials (organization_id, build_order_id, "
        "part_number, required_qty) values ($1::uuid, $2::bigint, $3, 1)",
        {org_, b, number});
  const auto doc = wait(shop.buildTraveler(std::stoll(b)));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->order.id, std::stoll(b));
  ASSERT_EQ(doc->operations.size(), 2u);
  ASSERT_EQ(doc->materials.size(), 2u);
  EXPECT_EQ(doc->materials[0].partNumber, "P-2");

  // A build without a BOM still yields a document, with an empty routing; only an unreadable build
  // gives none.
  const std::string bomless = build("", "planned");
  const auto bare = wait(shop.buildTraveler(std::stoll(bomless)));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->operations.empty());
}

// Checking a work-instruction step goes through the start and complete rules of the build.
TEST_F(ShopFloorBackendTest, AStepCheckFollowsThePhaseRulesAndAnUncheckNeedsAnOpenBuild) {
  auto& core = BuildOrderService::instance();
  const std::string b = build(bom(), "planned");
  // Used instead of the fixture's phase() because these rules depend on the sequence and the
  // quality gate flag.
  auto addPhase = [&](int sequence, const std::string& name, const std::string& status, bool gate) {
    sql("insert into public.build_order_phases (organization_id, build_order_id, sequence, name, "
        "status, is_quality_gate) values ($1::uuid, $2::bigint, $3::int, $4, $5, $6::boolean)",
        {org_, b, std::to_string(sequence), name, status, gate ? "true" : "false"});
  };
  addPhase(10, "Weld", "complete", false);
  addPhase(20, "QC", "complete", true);  // a gate nobody signed off
  addPhase(30, "Paint", "pending", false);
  const std::int64_t id = std::stoll(b);
  // Reads the phases again on each call, so a check sees the stored state after the previous step.
  // A missing name records a failure and returns an empty phase, letting the test run on.
  auto phaseNamed = [&](const std::string& name) {
    const auto phases = wait(core.getPhases(id));
    for (const auto& p : phases)
      if (p.name == name) return p;
    ADD_FAILURE() << "no phase " << name;
    return BuildPhase{};
  };
  auto status = [&] { return wait(core.getBuildOrder(id)).status; };

  // setStepDone answers with a message when it refuses and with nullopt when the change is made.
  // Here QC, earlier in sequence, is complete but not signed off, so Paint may not go ahead, and
  // neither the phase nor the build changes status.
  const auto refused = wait(
      WorkInstructionEngine::setStepDone(wait(core.getBuildOrder(id)), phaseNamed("Paint"), true));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("before the next process."), std::string::npos) << *refused;
  EXPECT_EQ(phaseNamed("Paint").status, "pending");
  EXPECT_EQ(status(), "planned");

  // The sign-off is the one thing changed before the same call is repeated, so it alone accounts
  // for the different outcome.
  sql("update public.build_order_phases set quality_signed_off_at = now() where build_order_id = "
      "$1::bigint and name = 'QC'",
      {b});
  EXPECT_EQ(wait(WorkInstructionEngine::setStepDone(wait(core.getBuildOrder(id)),
                                                    phaseNamed("Paint"), true)),
            std::nullopt);
  EXPECT_EQ(phaseNamed("Paint").status, "complete");
  // Paint was the last open phase, so checking it takes the build from planned through to
  // complete.
  EXPECT_EQ(status(), "complete");

  EXPECT_EQ(wait(WorkInstructionEngine::setStepDone(wait(core.getBuildOrder(id)),
                                                    phaseNamed("Weld"), false)),
            "Reopen the work order first.");
  EXPECT_EQ(phaseNamed("Weld").status, "complete");

  // Reopens the build directly in the table; the same uncheck then succeeds and puts Weld back to
  // pending.
  sql("update public.build_orders set status = 'in_progress' where id = $1::bigint", {b});
  EXPECT_EQ(wait(WorkInstructionEngine::setStepDone(wait(core.getBuildOrder(id)),
                                                    phaseNamed("Weld"), false)),
            std::nullopt);
  EXPECT_EQ(phaseNamed("Weld").status, "pending");
}

}  // namespace
}  // namespace app
