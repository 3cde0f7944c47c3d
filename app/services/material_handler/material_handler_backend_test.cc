// Pick runs on the local backend: picks, drop-offs that move the stock all or nothing, runs made
// from a build's open materials, and what a scan names.
#include "app/services/material_handler/material_handler_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/models/material_label_code.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Gives the tests a warehouse, a bay and one part in the fixture's organization. The helpers write
// rows and read state back by SQL, so the checks see what was stored and not only what the service
// reports.
class MaterialHandlerBackendTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it has to be checked
    // here before any SQL runs.
    if (IsSkipped() || HasFatalFailure()) return;
    warehouse_ = insertId(
        "insert into public.storage_locations (organization_id, name, location_type) values "
        "($1, 'Warehouse', 'warehouse')",
        {org_});
    bay_ = location("Bay 2");
    part_ = part();
  }

  static MaterialHandlerService& handler() { return MaterialHandlerService::instance(); }

  // A run of one line of the part from the warehouse to the bay.
  std::int64_t oneLineRun(double requested, std::optional<std::int64_t> material = {}) {
    // The title given to createRun below has blanks around it on purpose; the first test checks
    // that they are trimmed.
    MaterialPickDraftLine d;
    d.partId = part_;
    d.partNumber = "P-1";
    d.qty = requested;
    d.fromLocationId = warehouse_;
    d.toLocationId = bay_;
    d.workArea = "Bay 2";
    d.buildMaterialId = material;
    const auto run = wait(handler().createRun({d}, "multi_area", "  Multi-area pick "));
    // ASSERT_ macros need a function returning void, so a failed creation is recorded here and 0
    // is returned in place of a run id.
    EXPECT_TRUE(run);
    return run.value_or(0);
  }
  std::int64_t lineOf(std::int64_t run) {
    return std::stoll(one("select id::text as v from public.material_pick_lines where "
                          "pick_run_id = $1::bigint order by id limit 1",
                          {s(run)}));
  }
  // Picked and dropped quantity, then the status: "5/3 picked" is a line with 5 picked, 3 of them
  // dropped and 2 still in hand.
  std::string lineState(std::int64_t line) {
    return one("select picked_qty || '/' || dropped_qty || ' ' || status as v from "
               "public.material_pick_lines where id = $1::bigint",
               {s(line)});
  }
  std::string runStatus(std::int64_t run) {
    return one("select status as v from public.material_pick_runs where id = $1::bigint",
               {s(run)});
  }
  std::int64_t buildOrder(const std::string& number) {
    // The order refers to a bill of materials, so that row has to exist first.
    const auto bom = insertId(
        "insert into public.assembly_boms (organization_id, name) values ($1, 'Crane body')",
        {org_});
    return insertId(
        "insert into public.build_orders (organization_id, bom_id, order_number, quantity, "
        "status) values ($1, $2::bigint, $3, 1, 'planned')",
        {org_, s(bom), number});
  }
  // SQL parameters travel as text: a missing part is sent as an empty string, which nullif turns
  // into null. The status is left to the column's default, which the tests read back as "pending".
  std::int64_t material(std::int64_t order, std::optional<std::int64_t> partId, double required,
                        double picked) {
    return insertId(
        "insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "part_number, description, required_qty, picked_qty) values ($1, $2::bigint, "
        "nullif($3, '')::bigint, 'P-1', 'Bracket', $4::float8, $5::float8)",
        {org_, s(order), partId ? s(*partId) : "", std::to_string(required),
         std::to_string(picked)});
  }
  // Picked quantity, status and whether picked_at is set, as in "3 pending false".
  std::string materialState(std::int64_t id) {
    return one("select picked_qty || ' ' || status || ' ' || (picked_at is not null) as v from "
               "public.build_order_materials where id = $1::bigint",
               {s(id)});
  }

  std::int64_t warehouse_ = 0, bay_ = 0, part_ = 0;
};

// Picks on a line add up towards the requested 10, and a refused pick leaves the line as it was.
TEST_F(MaterialHandlerBackendTest, PicksAddUpAndRefuseAnOverPick) {
  const auto run = oneLineRun(10);
  const auto line = lineOf(run);
  EXPECT_EQ(runStatus(run), "open");
  EXPECT_EQ(one("select title as v from public.material_pick_runs where id = $1::bigint",
                {s(run)}),
            "Multi-area pick");

  // A partial pick already turns the line "picked" and moves the run from "open" to "picking".
  EXPECT_EQ(wait(handler().confirmPick(line, "BTR:P:1", 4)), std::nullopt);
  EXPECT_EQ(lineState(line), "4/0 picked");
  EXPECT_EQ(runStatus(run), "picking");

  // 4 are picked already, so 7 more would make 11 of 10.
  EXPECT_EQ(wait(handler().confirmPick(line, std::nullopt, 7)), "Cannot pick more than 10.0.");
  EXPECT_EQ(wait(handler().confirmPick(line, std::nullopt, 0)),
            "Pick quantity must be more than zero.");
  EXPECT_EQ(wait(handler().confirmPick(line + 1000, std::nullopt, 1)), "Pick line not found.");
  EXPECT_EQ(lineState(line), "4/0 picked");
  // The total becomes 10.0005, a hair over the request: the limit allows a small rounding excess,
  // and what remains to pick is then 0, not a negative number.
  EXPECT_EQ(wait(handler().confirmPick(line, std::nullopt, 6.0005)), std::nullopt);
  const auto loaded = wait(handler().getRun(run));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->lines.size(), 1u);
  EXPECT_DOUBLE_EQ(loaded->lines[0].remainingToPick(), 0);
  EXPECT_EQ(loaded->lines[0].fromLocationName, "Warehouse");
  EXPECT_EQ(loaded->lines[0].toLocationName, "Bay 2");
}

using MaterialHandlerRowCapTest = testing::RowCapped<MaterialHandlerBackendTest>;

// A run with more lines than one answer of the server holds is loaded whole, newest line first.
TEST_F(MaterialHandlerRowCapTest, ARunPastTheRowCapLoadsEveryLine) {
  // Each line asks for a different quantity, 1 up to pastCap(), so the quantities alone show which
  // lines were loaded and in what order.
  std::vector<MaterialPickDraftLine> drafts;
  for (int i = 0; i < pastCap(); ++i) {
    MaterialPickDraftLine d;
    d.partId = part_;
    d.partNumber = "P-1";
    d.qty = i + 1;
    d.fromLocationId = warehouse_;
    d.toLocationId = bay_;
    drafts.push_back(d);
  }
  const auto run = wait(handler().createRun(drafts, "multi_area", "Big pick"));
  ASSERT_TRUE(run);
  const auto loaded = wait(handler().getRun(*run));
  ASSERT_TRUE(loaded);
  std::vector<double> remaining;
  for (const auto& line : loaded->lines) remaining.push_back(line.remainingToPick());
  std::vector<double> expected;
  // Newest first means the last draft leads: three drafts would read 3, 2, 1. A line lost or
  // repeated between pages would break the equality.
  for (int i = pastCap(); i > 0; --i) expected.push_back(i);
  EXPECT_EQ(remaining, expected);
}

// Follows 5 of the 8 in stock to the bay in two drops, 3 and then 2, checking line, run and stock
// after each.
TEST_F(MaterialHandlerBackendTest, DropOffsMoveTheStockUntilTheRunIsDone) {
  stock(part_, "Warehouse", 8);
  const auto run = oneLineRun(5);
  const auto line = lineOf(run);
  ASSERT_EQ(wait(handler().confirmPick(line, std::nullopt, 5)), std::nullopt);

  // What is in hand is picked minus dropped, here 5 - 0, so 6 is refused.
  EXPECT_EQ(wait(handler().confirmDrop(line, "BTR:L:" + s(bay_), bay_, 6)),
            "Only 5.0 is still in hand for this line.");
  EXPECT_EQ(wait(handler().confirmDrop(line, "BTR:L:" + s(bay_), bay_, 3)), std::nullopt);
  // The line stays "picked" until all that was picked is dropped, while the run already turns to
  // "dropping".
  EXPECT_EQ(lineState(line), "5/3 picked");
  EXPECT_EQ(runStatus(run), "dropping");
  // Only the drop moves stock: 8 - 3 leaves 5 in the warehouse, and the total is unchanged.
  EXPECT_EQ(stockOf(part_), "Bay 2=3 Warehouse=5 total 8");
  EXPECT_EQ(one("select notes as v from public.inventory_moves where part_id = $1::bigint",
                {s(part_)}),
            "Material handler drop-off · run " + s(run));
  EXPECT_EQ(wait(handler().listRuns()).size(), 1u);
  const auto transferred = events("inventory_transferred");
  ASSERT_EQ(transferred.size(), 1u);
  EXPECT_EQ(transferred[0]["part_id"], part_);
  EXPECT_EQ(transferred[0]["from"], warehouse_);
  EXPECT_EQ(transferred[0]["to"], bay_);

  // The destination is the id passed beside the scanned text, so the bay's plain name serves as
  // well as a label's payload.
  EXPECT_EQ(wait(handler().confirmDrop(line, "Bay 2", bay_, 2)), std::nullopt);
  EXPECT_EQ(lineState(line), "5/5 dropped");
  EXPECT_EQ(runStatus(run), "done");
  EXPECT_EQ(stockOf(part_), "Bay 2=5 Warehouse=3 total 8");
  // A finished run leaves the list.
  EXPECT_TRUE(wait(handler().listRuns()).empty());
  EXPECT_TRUE(wait(handler().getRun(run)));  // still opens by its id
}

// Picking 5 succeeds although the warehouse holds 2, since stock is checked at the drop and not at
// the pick.
TEST_F(MaterialHandlerBackendTest, ARefusedDropWritesNothing) {
  stock(part_, "Warehouse", 2);
  const auto run = oneLineRun(5);
  const auto line = lineOf(run);
  ASSERT_EQ(wait(handler().confirmPick(line, std::nullopt, 5)), std::nullopt);
  const std::int64_t before = moves();

  // 3 is within the 5 in hand but above the 2 in stock, so this refusal comes from the stock
  // check.
  EXPECT_EQ(wait(handler().confirmDrop(line, "x", bay_, 3)), "Only 2.0 available at Warehouse.");
  EXPECT_EQ(wait(handler().confirmDrop(line, "x", warehouse_, 1)),
            "Source and destination must differ.");
  EXPECT_EQ(lineState(line), "5/0 picked");
  EXPECT_EQ(runStatus(run), "picking");
  EXPECT_EQ(moves(), before);
  // The fixture's stock fills the location without setting the part's total, which a completed
  // move brings up to date; a total of 0 thus also shows that no move went through.
  EXPECT_EQ(stockOf(part_), "Warehouse=2 total 0");
}

// Both calls are made before either answer is waited for, so that they can overlap. Exactly one
// may win.
TEST_F(MaterialHandlerBackendTest, TwoDropsOfTheWholeInHandMoveItOnce) {
  stock(part_, "Warehouse", 10);
  const auto run = oneLineRun(4);
  const auto line = lineOf(run);
  ASSERT_EQ(wait(handler().confirmPick(line, std::nullopt, 4)), std::nullopt);

  auto first = handler().confirmDrop(line, "a", bay_, 4);
  auto second = handler().confirmDrop(line, "b", bay_, 4);
  std::vector<std::optional<std::string>> answers{wait(first), wait(second)};
  // Which call wins is not fixed. An empty optional sorts before any string, so after sorting the
  // success comes first.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{
                         std::nullopt, "Only 0.0 is still in hand for this line."}));
  // 10 - 4 = 6; a second move would have left 2.
  EXPECT_EQ(stockOf(part_), "Bay 2=4 Warehouse=6 total 10");
  EXPECT_EQ(lineState(line), "4/4 dropped");
}

// Makes the last link of a drop fail, the update of the build's material, to show that stock, line
// and run are rolled back with it.
TEST_F(MaterialHandlerBackendTest, AFailingDropMovesNothing) {
  stock(part_, "Warehouse", 10);
  const auto order = buildOrder("BO-2026-0001");
  const auto m = material(order, part_, 4, 0);
  const auto run = oneLineRun(4, m);
  const auto line = lineOf(run);
  ASSERT_EQ(wait(handler().confirmPick(line, std::nullopt, 4)), std::nullopt);
  sql("create function public.refuse_material_update() returns trigger language plpgsql as "
      "$$ begin raise exception 'refused'; end $$");
  // On this material only: the table is shared with the tests running beside this one.
  sql("create trigger refuse_material_update before update on public.build_order_materials "
      "for each row when (old.id = " + std::to_string(m) +
      ") execute function public.refuse_material_update()");
  // A refusal comes back as a sentence, but a backend error is thrown. EXPECT rather than ASSERT
  // lets the test go on to remove the trigger even when nothing is thrown.
  EXPECT_ANY_THROW(wait(handler().confirmDrop(line, "a", bay_, 4)));
  // The trigger goes first, because PostgreSQL will not drop a function that a trigger still uses.
  sql("drop trigger refuse_material_update on public.build_order_materials");
  sql("drop function public.refuse_material_update()");

  EXPECT_EQ(stockOf(part_), "Warehouse=10 total 0");
  EXPECT_EQ(lineState(line), "4/0 picked");
  EXPECT_EQ(runStatus(run), "picking");
}

// A run made from a build takes required minus picked of each material that has a part. Here that
// leaves one line of 5, as the second material has 2 of 2 and the third names no part.
TEST_F(MaterialHandlerBackendTest, BuildRunsCarryWhatIsLeftAndPartialDropsKeepTheDemand) {
  stock(part_, "Warehouse", 10);
  const auto order = buildOrder("BO-2026-0007");
  const auto open = material(order, part_, 5, 0);
  material(order, part_, 2, 2);             // fully picked
  material(order, std::nullopt, 3, 0);      // no part

  const auto run = wait(handler().createRunFromBuild(order, bay_, "Bay 2"));
  ASSERT_TRUE(run);
  auto loaded = wait(handler().getRun(*run));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->mode, "build");
  EXPECT_EQ(loaded->title, "Build BO-2026-0007");
  ASSERT_EQ(loaded->lines.size(), 1u);
  const auto line = loaded->lines[0];
  EXPECT_DOUBLE_EQ(line.requestedQty, 5);
  // The caller names only the destination; the source is found by the service, here the warehouse
  // that holds the stock.
  EXPECT_EQ(line.fromLocationId, warehouse_);
  EXPECT_EQ(line.buildMaterialId, open);
  EXPECT_EQ(line.workArea, "Bay 2");

  ASSERT_EQ(wait(handler().confirmPick(line.id, std::nullopt, 5)), std::nullopt);
  ASSERT_EQ(wait(handler().confirmDrop(line.id, "Bay 2", bay_, 3)), std::nullopt);
  // The material's picked quantity follows the drops, not the picks: 5 were picked, but only the 3
  // dropped count, so it stays pending.
  EXPECT_EQ(materialState(open), "3 pending false");
  // The two not yet dropped are still the build's demand.
  const auto again = wait(handler().createRunFromBuild(order, bay_, "Bay 2"));
  ASSERT_TRUE(again);
  loaded = wait(handler().getRun(*again));
  ASSERT_EQ(loaded->lines.size(), 1u);
  // 5 - 3 = 2, even though those two are still in hand on the first run.
  EXPECT_DOUBLE_EQ(loaded->lines[0].requestedQty, 2);

  ASSERT_EQ(wait(handler().confirmDrop(line.id, "Bay 2", bay_, 2)), std::nullopt);
  // 3 + 2 reaches the required 5, which sets the status and picked_at.
  EXPECT_EQ(materialState(open), "5 picked true");

  // This organization's runs only: other tests make runs of their own at the same time.
  const std::string runs =
      "select count(*)::text as v from public.material_pick_runs where organization_id = $1";
  // Counted beforehand to show that a build with nothing open returns no id and also leaves no
  // empty run behind.
  const auto runsBefore = one(runs, {org_});
  EXPECT_EQ(wait(handler().createRunFromBuild(order, bay_, "Bay 2")), std::nullopt);
  EXPECT_EQ(one(runs, {org_}), runsBefore);
}

// Another organization gets an order of its own, which must not show up in the list or open by its
// id.
TEST_F(MaterialHandlerBackendTest, BuildOrdersOfTheOrganizationWithTheirMaterials) {
  const auto order = buildOrder("BO-2026-0002");
  const auto a = material(order, part_, 1, 0);
  const auto b = material(order, std::nullopt, 2, 0);
  const std::string other = otherOrganization();
  const auto theirBom = insertId(
      "insert into public.assembly_boms (organization_id, name) values ($1, 'Theirs')", {other});
  const auto theirs = insertId(
      "insert into public.build_orders (organization_id, bom_id, order_number, quantity) values "
      "($1, $2::bigint, 'BO-X', 1)",
      {other, s(theirBom)});

  auto& builds = BuildOrderService::instance();
  const auto list = wait(builds.listBuildOrders());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].orderNumber, "BO-2026-0002");
  EXPECT_EQ(list[0].bomName, "Crane body");
  EXPECT_EQ(list[0].statusLabel(), "Planned");
  EXPECT_EQ(wait(builds.getBuildOrder(order)).id, order);
  // The two reads answer differently for a foreign order: fetching the order throws, while its
  // materials are just an empty list.
  EXPECT_ANY_THROW(wait(builds.getBuildOrder(theirs)));
  const auto materials = wait(builds.getMaterials(order));
  ASSERT_EQ(materials.size(), 2u);
  // Materials come newest first, so b, inserted after a, leads.
  EXPECT_EQ(materials[0].id, b);
  EXPECT_EQ(materials[1].id, a);
  EXPECT_FALSE(materials[0].partId);
  EXPECT_TRUE(wait(builds.getMaterials(theirs)).empty());
}

// A label names its kind as well as its id, while other text is matched against barcodes and
// location names.
TEST_F(MaterialHandlerBackendTest, WhatAScanNames) {
  // A location and a part with the same id, far above what the sequences hand out.
  const std::int64_t shared = 4000000000 + part_;
  // The id columns are generated, so a chosen id needs "overriding system value". With the same id
  // in both tables, only the kind in the label can tell the location from the part.
  sql("insert into public.storage_locations (id, organization_id, name) overriding system value "
      "values ($1::bigint, $2, 'Yard')",
      {s(shared), org_});
  sql("insert into public.parts (id, organization_id, part_number) overriding system value "
      "values ($1::bigint, $2, 'SAME-ID')",
      {s(shared), org_});
  const auto inactive = insertId(
      "insert into public.parts (organization_id, part_number, is_active) values ($1, 'OLD-1', "
      "false)",
      {org_});
  const auto bought = insertId(
      "insert into public.parts (organization_id, part_number, barcode) values ($1, 'B-9', "
      "'0036000291452')",
      {org_});
  const auto gone = insertId(
      "insert into public.storage_locations (organization_id, name, is_active) values ($1, "
      "'Old shed', false)",
      {org_});

  // Expected results, one row per scan. An inactive part is still found by its label, an inactive
  // location is not; a barcode and a location name match despite blanks around them, the name in
  // any case; a label with an unused id finds nothing. Only the barcode match sets the purchase
  // flag.
  const struct {
    std::string text;
    std::optional<std::int64_t> part, location;
    bool purchase;
  } cases[] = {
      {MaterialLabelCode::locationPayload(shared), std::nullopt, shared, false},
      {MaterialLabelCode::partPayload(inactive), inactive, std::nullopt, false},
      {"  0036000291452 ", bought, std::nullopt, true},
      {"  bAY 2 ", std::nullopt, bay_, false},
      {MaterialLabelCode::locationPayload(gone), std::nullopt, std::nullopt, false},
      {MaterialLabelCode::partPayload(shared + 100000), std::nullopt, std::nullopt, false},
      {"nothing at all", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto hit = wait(handler().resolveScan(c.text));
    // The text is reported as scanned, blanks included, even where the match ignored them.
    EXPECT_EQ(hit.scanned, c.text);
    // Reduces the part to its id, so that "no part" compares as an empty optional.
    EXPECT_EQ(hit.part ? std::optional(hit.part->id()) : std::nullopt, c.part);
    EXPECT_EQ(hit.locationId, c.location);
    EXPECT_EQ(hit.matchedPurchaseBarcode, c.purchase);
    if (c.location == bay_) EXPECT_EQ(hit.locationName, "Bay 2");
  }
}

// Label sheets and walks pick from the organization's active parts, highest number first.
TEST_F(MaterialHandlerBackendTest, ActivePartsHighestNumberFirstAtMostFourHundred) {
  // The padding to three digits makes text order agree with number order; unpadded, N-9 would sort
  // above N-405.
  sql("insert into public.parts (organization_id, part_number, is_active) select $1, 'N-' || "
      "lpad(g::text, 3, '0'), true from generate_series(1, 405) g",
      {org_});
  sql("insert into public.parts (organization_id, is_active) values ($1, true)", {org_});
  // Only a part marked active is listed; the fixture's P-1 is not marked.
  sql("insert into public.parts (organization_id, part_number, is_active) values ($1, 'Z-OFF', "
      "false)",
      {org_});
  // Z-OFF and this part would both sort ahead of the N- numbers, so either one slipping through
  // would show up at index 0.
  sql("insert into public.parts (organization_id, part_number, is_active) values ($1, "
      "'Z-THEIRS', true)",
      {otherOrganization()});
  const auto parts = wait(handler().activeParts());
  // Stops here on a wrong size, as the checks below index up to 399.
  ASSERT_EQ(parts.size(), 400u);
  // N-405 down to N-006: the unnumbered part sorts last and falls off with the lowest numbers.
  EXPECT_EQ(parts[0].partNumber(), "N-405");
  // Index i holds number 405 - i: 398 gives 7 and 399 gives 6.
  EXPECT_EQ(parts[398].partNumber(), "N-007");
  EXPECT_EQ(parts[399].partNumber(), "N-006");
}

}  // namespace
}  // namespace app
