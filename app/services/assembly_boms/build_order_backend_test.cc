// Build orders against the local backend: release with its number, materials, phases and
// inspections in one transaction; phase rules, picking, WIP, completion and finished goods; the
// status log, reopening, the work-centre queue, and other organizations' rows left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Shared helpers for building BOMs, parts, stock and orders in the fixture's organization. Rows
// that only set the scene are mostly written by SQL, while lines, operations, releases and
// receipts go through the services so that their side effects happen.
class BuildOrderBackendTest : public testing::OrganizationBackendTest {
 protected:
  BuildOrderService& service = BuildOrderService::instance();

  // The part id travels as text, and an empty string becomes null through nullif, which gives a
  // BOM without a finished part. The assembly number is derived from the name, so "Crane" is
  // "ASM-Crane".
  std::int64_t newBom(const std::string& name, std::optional<std::int64_t> finishedPart = {}) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name, assembly_number, "
        "finished_part_id) values ($1::uuid, $2, 'ASM-' || $2, nullif($3, '')::bigint) returning id",
        {orgId_, name, finishedPart ? std::to_string(*finishedPart) : ""});
  }
  // Writes the on-hand figure straight to the part, without a receipt. That is enough for what a
  // release counts as available; tests that pick and cost stock use receive() instead.
  std::int64_t newPart(const std::string& number, double onHand = 0,
                       const std::string& tracking = "none") {
    return idOf(
        "insert into public.parts (organization_id, part_number, quantity, tracking_mode) "
        "values ($1::uuid, $2, $3::float8, $4) returning id",
        {orgId_, number, std::to_string(onHand), tracking});
  }
  std::int64_t line(std::int64_t bom, std::optional<std::string> description,
                    std::optional<std::string> number, double quantity, NewBomLine l = {}) {
    // Overwrites any sequence the caller put in the line. The counter is shared with operation(),
    // so lines and operations keep rising by 10 in the order they are added, across all BOMs of
    // one test.
    l.sequence = sequence_ += 10;
    return wait(service.addLine(bom, description, number, quantity, l)).id;
  }
  std::int64_t operation(std::int64_t bom, const std::string& name, double hours,
                         std::optional<std::string> workCenter = {}, bool gate = false) {
    return wait(service.addOperation(bom, name, std::nullopt, hours, sequence_ += 10, workCenter,
                                     gate, false))
        .id;
  }
  // Passes an empty option set, which differs from passing none:
  // ReleaseWritesNumberMaterialsPhasesAndInspections leaves the argument out and its optional line
  // is taken into the order.
  BuildOrder release(std::int64_t bom, double quantity = 1,
                     BomOptionSelection selection = std::set<std::int64_t>{}) {
    return wait(service.releaseBuildOrder(bom, quantity, base::DateTime::local(2026, 6, 30),
                                          std::nullopt, selection));
  }
  std::string year() const { return std::to_string(base::DateTime::now().year()); }
  // Reads one column as text, and a null comes back as an empty string. Table and column names are
  // joined into the statement because SQL cannot bind identifiers, whereas the id is bound.
  std::string column(const std::string& table, std::int64_t id, const std::string& col) {
    return value("select " + col + "::text from public." + table + " where id = $1::bigint",
                 {std::to_string(id)});
  }
  // Receives through the inventory service, so the stock comes with a cost layer that picks can
  // draw from. The default locations must exist before the list is read. An ASSERT that fails here
  // leaves only this helper, and the test goes on after the call.
  void receive(std::int64_t part, double quantity, double unitCost) {
    auto& inventory = InventoryService::instance();
    wait(inventory.ensureDefaultLocations());
    const auto locations = wait(inventory.listLocations());
    ASSERT_FALSE(locations.empty());
    ASSERT_EQ(wait(inventory.receiveInventory(locations.front().id(), part, quantity,
                                              {.unitCost = unitCost})),
              std::nullopt);
  }
  // Marks all inspections of the build as passed at once, without going through the quality
  // service.
  void passInspections(std::int64_t build) {
    sql("update public.quality_inspections set status = 'passed' where build_order_id = "
        "$1::bigint",
        {std::to_string(build)});
  }
  // Writes through the client's query interface, so a row the backend refuses surfaces as an
  // exception from wait().
  void insert(const char* table, base::Json row) {
    auto query = SupaLoom::client()->from(table);
    query.insert(std::move(row));
    wait(query.execute());
  }
  // Starts at 0 for each test, because GoogleTest builds a new fixture object every time.
  int sequence_ = 0;
};

// Two cranes need 2 x 2 brackets directly and 2 x 1 x 3 through the nested frame, 10 in all. The
// frame line itself does not become a material, since its own lines take its place.
TEST_F(BuildOrderBackendTest, ReleaseWritesNumberMaterialsPhasesAndInspections) {
  const std::int64_t bracket = newPart("PA-1", 4);
  const std::int64_t frame = newBom("Frame");
  line(frame, "Bracket", "PA-1", 3, {.partId = bracket});
  const std::int64_t crane = newBom("Crane");
  line(crane, "Bracket", "PA-1", 2, {.partId = bracket, .leadTimeDays = 5});
  line(crane, "Frame assembly", std::nullopt, 1, {.componentBomId = frame});
  const std::int64_t option = line(crane, std::nullopt, "OPT-9", 1,
                                   {.isOptional = true, .optionCode = "LT"});
  // Hours are per unit. The order stores them times its quantity of 2, so 4 becomes 8 and 8000
  // becomes 16000, while the dates follow the unit hours at 8 a day, rounded up with one day at
  // least: 9 hours take two days.
  for (const auto& [name, hours] :
       std::vector<std::pair<std::string, double>>{{"Cut", 0}, {"Bend", 4}, {"Weld", 9},
                                                   {"Paint", 8000}})
    operation(crane, name, hours);

  // No option selection is passed here, so the optional line is included, and its id is recorded
  // both in the notes and in the column of selected lines.
  const BuildOrder b = wait(service.releaseBuildOrder(crane, 2, base::DateTime::local(2026, 6, 30),
                                                      "  rush  "));
  EXPECT_EQ(b.orderNumber, "BO-" + year() + "-0001");
  EXPECT_EQ(b.status, "planned");
  EXPECT_EQ(b.bomName, "Crane");
  EXPECT_EQ(b.assemblyNumber, "ASM-Crane");
  EXPECT_EQ(column("build_orders", b.id, "notes"),
            "rush\nSelected options: " + std::to_string(option));
  EXPECT_EQ(column("build_orders", b.id, "selected_option_line_ids"),
            "[" + std::to_string(option) + "]");
  EXPECT_EQ(column("build_orders", b.id, "start_date"), "");

  // Bracket merged over both levels: 10 needed, 4 on hand, 6 to buy 5 days ahead.
  const auto materials = wait(service.getMaterials(b.id));
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(materials[0].partNumber, "PA-1");
  EXPECT_DOUBLE_EQ(materials[0].requiredQty, 10);
  EXPECT_DOUBLE_EQ(materials[0].availableQty, 4);
  EXPECT_DOUBLE_EQ(materials[0].toPurchaseQty, 6);
  // The required date of June 30 less the 5 days of lead time given on the crane's own line; the
  // frame's bracket line names no lead time.
  EXPECT_EQ(column("build_order_materials", materials[0].id, "order_by_date"), "2026-06-25");
  EXPECT_EQ(materials[1].partNumber, "OPT-9");
  EXPECT_DOUBLE_EQ(materials[1].toPurchaseQty, 2);
  // Nothing gives this line a lead time, so it has no order-by date although 2 must be bought.
  EXPECT_FALSE(materials[1].orderByDate);
  EXPECT_EQ(column("build_order_materials", materials[0].id, "organization_id"), orgId_);

  // 8,013 hours start the schedule 1,002 days early; phases last 1, 1, 2 and 999 days.
  std::vector<std::string> schedule;
  // The std::vector copy lives as long as the loop. Other temporaries in a range expression can be
  // destroyed before the first pass, and a reference into one of them would dangle. The loops
  // below use the same form.
  for (const auto& p : std::vector(wait(service.getPhases(b.id))))
    schedule.push_back(p.name + " " + column("build_order_phases", p.id, "planned_start") + ".." +
                       column("build_order_phases", p.id, "planned_end") + " " +
                       std::to_string(static_cast<int>(*p.estimatedHours)));
  // Each phase begins the day after the one before it ends. Paint's 1,000 days from October 6
  // would run to July 1, and it ends on the required date instead.
  EXPECT_EQ(schedule, (std::vector<std::string>{"Cut 2023-10-02..2023-10-02 0",
                                                "Bend 2023-10-03..2023-10-03 8",
                                                "Weld 2023-10-04..2023-10-05 18",
                                                "Paint 2023-10-06..2026-06-30 16000"}));

  const auto inspections =
      sql("select notes, quantity_inspected::text as qty, inspection_type, status, "
          "organization_id::text as org from public.quality_inspections "
          "where build_order_id = $1::bigint order by id",
          {std::to_string(b.id)});
  std::vector<std::string> seen;
  for (const auto& i : inspections) {
    EXPECT_EQ(i["inspection_type"], "in_process");
    EXPECT_EQ(i["status"], "pending");
    EXPECT_EQ(i["org"], orgId_);
    seen.push_back(i["notes"].get<std::string>() + " x" + i["qty"].get<std::string>());
  }
  // One inspection for each of the crane's own lines, with that line's quantity times 2. The
  // bracket shows 4 and not the merged 10, and the line inside the frame gets no inspection.
  // Without a description the option code fills the text.
  EXPECT_EQ(seen, (std::vector<std::string>{"PA-1 · Bracket x4", "Frame assembly x2",
                                            "OPT-9 · Option LT x2"}));
}

TEST_F(BuildOrderBackendTest, NumbersStayUniqueWhenReleasesOverlapOrOrdersAreDeleted) {
  const std::int64_t bom = newBom("Hoist");
  // Both releases are started before either is waited for, so their numbering really overlaps.
  auto first = service.releaseBuildOrder(bom, 1, base::DateTime::local(2026, 6, 30), std::nullopt);
  auto second = service.releaseBuildOrder(bom, 1, base::DateTime::local(2026, 6, 30), std::nullopt);
  const std::string a = wait(first).orderNumber, b = wait(second).orderNumber;
  EXPECT_NE(a, b);
  // Compared as a set, because either release may win the first number.
  EXPECT_EQ(std::set<std::string>({a, b}),
            std::set<std::string>({"BO-" + year() + "-0001", "BO-" + year() + "-0002"}));

  // One left of two: the count gives 0002 again, which is taken.
  sql("delete from public.build_orders where organization_id = $1::uuid and order_number = $2",
      {orgId_, "BO-" + year() + "-0001"});
  // A taken number is skipped and the next free one used, so deleting an order does not make a
  // later release fail.
  EXPECT_EQ(release(bom).orderNumber, "BO-" + year() + "-0003");

  // With 9,999 orders (two released above) the next takes a fifth digit.
  sql("insert into public.build_orders (organization_id, bom_id, order_number) select $1::uuid, "
      "$2::bigint, 'OLD-' || i from generate_series(1, 9997) i",
      {orgId_, std::to_string(bom)});
  // Orders 0002 and 0003 plus the 9,997 inserted make 9,999, so the next number is 10000. The four
  // digits are a minimum width, not a limit.
  EXPECT_EQ(release(bom).orderNumber, "BO-" + year() + "-10000");
  // The list reads past the backend's cap on a read's rows, newest first.
  const auto listed = wait(service.listBuildOrders());
  ASSERT_EQ(listed.size(), 10000u);
  EXPECT_EQ(listed.front().orderNumber, "BO-" + year() + "-10000");
}

TEST_F(BuildOrderBackendTest, AnInspectionIsPendingWithItsLinksAndNeedsAnOrganization) {
  auto& quality = QualityInspectionService::instance();
  const std::int64_t part = newPart("P-1");
  // The BOM has no lines, so the release creates no inspections and the one made below is the only
  // one counted.
  const BuildOrder b = release(newBom("Hoist"));
  const auto id = wait(quality.createInspection(
      "receiving", "check welds", {.partId = part, .buildOrderId = b.id, .quantityInspected = 3}));
  ASSERT_TRUE(id);
  const auto row = sql(
      "select status, inspection_type, notes, part_id::text as part, quantity_inspected::text as "
      "qty, organization_id::text as org from public.quality_inspections where id = $1::bigint",
      {std::to_string(*id)});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0], (base::Json{{"status", "pending"}, {"inspection_type", "receiving"},
                                {"notes", "check welds"}, {"part", std::to_string(part)},
                                {"qty", "3"}, {"org", orgId_}}));
  EXPECT_EQ(wait(quality.buildBlockReason(b.id)), "Quality still has 1 unfinished inspection(s).");
  // The odd case and the spaces are deliberate: the status still counts as failed, so the reason
  // changes from one unfinished inspection to one failed.
  sql("update public.quality_inspections set status = ' Failed ' where id = $1::bigint",
      {std::to_string(*id)});
  EXPECT_EQ(wait(quality.buildBlockReason(b.id)),
            QualityInspectionService::blockReasonFor(1, 0));

  // Without an organization the service answers nothing instead of throwing. For buildBlockReason
  // that is the same answer as for a build nothing blocks.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(quality.createInspection("receiving", "x")), std::nullopt);
  EXPECT_EQ(wait(quality.buildBlockReason(b.id)), std::nullopt);
}

TEST_F(BuildOrderBackendTest, AFailureInsideTheReleaseLeavesNothing) {
  const std::int64_t bom = newBom("Hoist");
  // Calls the backend function directly, with a valid order and a valid material, so that only the
  // nameless phase can fail. The zero counts below then show that the order and the material were
  // undone along with it.
  EXPECT_ANY_THROW(wait(SupaLoom::client()->rpc(
      "release_build_order",
      {{"p_organization_id", orgId_},
       {"p_year", 2026},
       {"p_order", {{"bom_id", bom}, {"quantity", 1}, {"required_date", "2026-06-30"}}},
       {"p_materials", {{{"part_number", "X"}, {"required_qty", 1}}}},
       {"p_phases", {{{"sequence", 10}}}},  // a phase without its name
       {"p_inspections", base::Json::array()}})));
  EXPECT_EQ(value("select count(*)::text from public.build_orders where organization_id = $1::uuid",
                  {orgId_}),
            "0");
  EXPECT_EQ(value("select count(*)::text from public.build_order_materials where "
                  "organization_id = $1::uuid",
                  {orgId_}),
            "0");
}

TEST_F(BuildOrderBackendTest, PhasesGoInSequenceAndGatesWaitForQuality) {
  const std::int64_t bom = newBom("Hoist");
  line(bom, "Frame", "FR-1", 1);  // one checklist line: one pending inspection
  const std::int64_t cutOp = operation(bom, "Cut", 1);
  operation(bom, "Weld", 1, std::nullopt, /*gate=*/true);
  operation(bom, "Paint", 1);
  const BuildOrder b = release(bom);
  const auto phases = wait(service.getPhases(b.id));
  ASSERT_EQ(phases.size(), 3u);
  const std::int64_t cut = phases[0].id, weld = phases[1].id, paint = phases[2].id;
  // A phase keeps the id of the BOM operation it was made from.
  EXPECT_EQ(column("build_order_phases", cut, "operation_id"), std::to_string(cutOp));

  // Both Cut and Weld are open at this point, and the message names the step directly before
  // Paint.
  EXPECT_EQ(wait(service.startPhase(paint)), "Complete \"Weld\" before starting this step.");
  EXPECT_EQ(wait(service.startPhase(cut)), std::nullopt);
  // Starting the first phase also moves the order itself from planned to in progress.
  EXPECT_EQ(wait(service.getBuildOrder(b.id)).status, "in_progress");
  EXPECT_EQ(wait(service.completePhase(cut, 1.5)), std::nullopt);
  EXPECT_EQ(wait(service.completePhase(weld, std::nullopt)),
            "Quality sign-off is required before completing this gate.");
  // The kind of step is checked as well: an ordinary phase cannot be signed off, even a completed
  // one.
  EXPECT_EQ(wait(service.signOffQualityPhase(cut, std::nullopt)),
            "This step is not a quality gate.");
  // Sign-off depends on the whole build's inspections, so the single one left pending by the
  // checklist line blocks it.
  EXPECT_EQ(wait(service.signOffQualityPhase(weld, "ok")),
            "Quality still has 1 unfinished inspection(s).");
  EXPECT_EQ(wait(service.assertReadyToShip(b.id)),
            "Quality has not signed off all inspection stops — shipping is blocked.");

  // Completed without sign-off, the gate still holds the next step back.
  wait(service.updatePhaseStatus(weld, "complete"));
  EXPECT_EQ(wait(service.startPhase(paint)),
            "Quality must sign off \"Weld\" before the next process.");
  passInspections(b.id);
  // Sign-off is still possible after the gate was marked complete, and it alone releases Paint.
  EXPECT_EQ(wait(service.signOffQualityPhase(weld, "ok")), std::nullopt);
  EXPECT_EQ(column("build_order_phases", weld, "quality_signoff_notes"), "ok");
  EXPECT_EQ(wait(service.startPhase(paint)), std::nullopt);
  // Paint has only just been started, so readiness to ship depends on the quality stops and not on
  // every phase being complete.
  EXPECT_EQ(wait(service.assertReadyToShip(b.id)), std::nullopt);

  // A skipped step that is no gate does not hold the next one back.
  wait(service.updatePhaseStatus(paint, "pending"));
  wait(service.updatePhaseStatus(weld, "skipped"));
  // Both gate flags are cleared, so the skipped step counts as an ordinary one.
  sql("update public.build_order_phases set is_quality_gate = false, requires_quality_signoff = "
      "false where id = $1::bigint",
      {std::to_string(weld)});
  EXPECT_EQ(wait(service.startPhase(paint)), std::nullopt);
  EXPECT_EQ(wait(service.startPhase(-1)), "Phase not found.");
}

// The three phases end up in different states: Cut complete at 3 hours against an estimate of 7,
// Weld started, Paint untouched. Of the two materials only the bolt has a catalog part, and so
// only it has a cost.
TEST_F(BuildOrderBackendTest, PicksAndPhaseHoursMakeTheWip) {
  const std::int64_t bolt = newPart("BOLT");
  receive(bolt, 10, 2.5);
  const std::int64_t bom = newBom("Hoist");
  line(bom, "Bolt", "BOLT", 4, {.partId = bolt});
  line(bom, "Paint", std::nullopt, 3);
  operation(bom, "Cut", 7);
  operation(bom, "Weld", 2);
  operation(bom, "Paint", 5);
  const BuildOrder b = release(bom);
  // Leaving the quantity out picks the whole requirement of the line.
  for (const auto& m : std::vector(wait(service.getMaterials(b.id))))
    EXPECT_EQ(wait(service.recordPicked(m.id, std::nullopt, std::nullopt)), std::nullopt);
  const auto materials = wait(service.getMaterials(b.id));
  for (const auto& m : materials) {
    EXPECT_EQ(m.status, "picked");
    // The cost at the pick comes from stock, so the line without a part has none, which is not the
    // same as a cost of zero.
    EXPECT_EQ(m.unitCostAtPick, m.partId ? std::optional<double>(2.5) : std::nullopt);
  }
  EXPECT_EQ(value("select quantity::text from public.parts where id = $1::bigint",
                  {std::to_string(bolt)}),
            "6");
  const auto phases = wait(service.getPhases(b.id));
  EXPECT_EQ(wait(service.startPhase(phases[0].id)), std::nullopt);
  EXPECT_EQ(wait(service.completePhase(phases[0].id, 3)), std::nullopt);
  EXPECT_EQ(wait(service.startPhase(phases[1].id)), std::nullopt);
  const BuildOrder costed = wait(service.getBuildOrder(b.id));
  // Four bolts at 2.50. The paint line adds nothing, and the total is this 10 plus the 425 of
  // labor.
  EXPECT_DOUBLE_EQ(costed.materialCost, 10);
  EXPECT_DOUBLE_EQ(costed.laborCost, 425);
  EXPECT_DOUBLE_EQ(costed.wipTotal, 435);
  EXPECT_TRUE(column("build_orders", b.id, "cost_snapshot_at").size() > 0);

  // A line needing nothing is not picked.
  sql("update public.build_order_materials set required_qty = 0 where id = $1::bigint",
      {std::to_string(materials[0].id)});
  EXPECT_EQ(wait(service.recordPicked(materials[0].id, std::nullopt, std::nullopt)),
            "Pick quantity must be positive.");
  EXPECT_EQ(wait(service.recordPicked(-1, std::nullopt, std::nullopt)),
            "Material line not found.");
}

// The release, a pick and the completion that posts the finished goods each reach the open build
// and stock screens through one notice of each table they wrote; a refused pick raises none.
TEST_F(BuildOrderBackendTest, ReleasePickAndCompletionRaiseTheirNoticesOnce) {
  const std::int64_t steel = newPart("STEEL N");
  receive(steel, 10, 5);
  const std::int64_t body = newPart("BODY N");
  const std::int64_t bom = newBom("Body N", body);
  line(bom, "Steel", "STEEL N", 4, {.partId = steel});
  operation(bom, "Build", 0);
  // Created after the stock was received, so the notices of those receipts are not counted.
  testing::NoticeCounter orders("build_orders"), parts("parts");
  const BuildOrder b = release(bom);
  EXPECT_EQ(orders.count, 1);
  const BuildMaterial m = wait(service.getMaterials(b.id)).at(0);
  // Raises the need to 50 with only 10 in stock, which forces the refusal. A change made by plain
  // SQL raises no notice, so the counts below belong to the service calls.
  sql("update public.build_order_materials set required_qty = 50 where id = $1::bigint",
      {std::to_string(m.id)});
  EXPECT_NE(wait(service.recordPicked(m.id, std::nullopt, std::nullopt)), std::nullopt);
  EXPECT_EQ(std::pair(orders.count, parts.count), std::pair(1, 0)) << "refused";
  sql("update public.build_order_materials set required_qty = 4 where id = $1::bigint",
      {std::to_string(m.id)});
  ASSERT_EQ(wait(service.recordPicked(m.id, std::nullopt, std::nullopt)), std::nullopt);
  // The pick changes the order's costs as well as the part's stock, so each table gives one more
  // notice.
  EXPECT_EQ(std::pair(orders.count, parts.count), std::pair(2, 1));
  const std::int64_t phase = wait(service.getPhases(b.id)).at(0).id;
  ASSERT_EQ(wait(service.startPhase(phase)), std::nullopt);
  // The start moves the order to in progress, which is a write to the order and not to any part.
  EXPECT_EQ(orders.count, 3);
  ASSERT_EQ(wait(service.completePhase(phase, 0)), std::nullopt);
  ASSERT_EQ(wait(service.getBuildOrder(b.id)).status, "complete");
  // Completing the phase, closing the order and posting the goods still add up to one notice for
  // each table.
  EXPECT_EQ(std::pair(orders.count, parts.count), std::pair(4, 2)) << "the finished goods arrived";
  EXPECT_FALSE(orders.offThread);
}

// A catalog line needing more than the warehouse holds is refused in the stock's words and
// stays pending; a line typed without a catalog part is picked without moving any stock.
TEST_F(BuildOrderBackendTest, APickBeyondTheStockIsRefusedAndALineWithoutAPartMovesNone) {
  const std::int64_t sheet = newPart("SHEET");
  receive(sheet, 3, 40);
  const std::int64_t bom = newBom("Body");
  line(bom, "Sheet", "SHEET", 8, {.partId = sheet});
  line(bom, "Typed", "NEW-9", 8);
  const BuildOrder b = release(bom);
  for (const auto& m : std::vector(wait(service.getMaterials(b.id)))) {
    SCOPED_TRACE(m.partNumber.value_or(""));
    // Of the 8 sheets needed 3 are in stock, so 5 are to be bought. The typed line has no stock to
    // count against, so all 8 are.
    EXPECT_DOUBLE_EQ(m.toPurchaseQty, m.partId ? 5 : 8);
    EXPECT_EQ(wait(service.recordPicked(m.id, std::nullopt, std::nullopt)),
              m.partId ? std::optional<std::string>(
                             "Insufficient stock at Warehouse (3.0 on hand, need 8.0).")
                       : std::nullopt);
    EXPECT_EQ(column("build_order_materials", m.id, "status"), m.partId ? "pending" : "picked");
  }
  // The refusal takes all or nothing: the 3 sheets on hand stay, and the query below finds no
  // issue move either.
  EXPECT_EQ(column("parts", sheet, "quantity"), "3");
  EXPECT_EQ(value("select count(*)::text from public.inventory_moves where organization_id = "
                  "$1::uuid and move_type = 'issue'",
                  {orgId_}),
            "0");
  // The typed line was picked, but without a catalog part it has no cost to add.
  EXPECT_DOUBLE_EQ(wait(service.getBuildOrder(b.id)).materialCost, 0);
}

// 2.6 rods received at 10.00, then a pick of 2.5 and one of 0.4, each for its own build: each
// pick draws its own quantity from the layer, the build's material cost is what its issue took
// out of stock, and only the location's stock is whole.
TEST_F(BuildOrderBackendTest, PicksOfFractionsCostTheBuildWhatLeftStock) {
  const std::int64_t rod = newPart("ROD");
  receive(rod, 2.6, 10);
  // The rows depend on each other: the second pick starts from the 0.1 the first one left in the
  // layer. Its cost of 4 is 0.1 x 10 from the layer plus 0.3 x 10 beyond it.
  const struct {
    double quantity;
    const char *stock, *layer;
    double materialCost;
  } picks[] = {{2.5, "1", "2.6>0.1", 25}, {0.4, "1", "2.6>0", 4}};
  const std::string r = std::to_string(rod);
  for (const auto& c : picks) {
    SCOPED_TRACE(c.quantity);
    const std::int64_t bom = newBom("Rod " + std::to_string(c.quantity));
    line(bom, "Rod", "ROD", c.quantity, {.partId = rod});
    const BuildOrder b = release(bom);
    const auto materials = wait(service.getMaterials(b.id));
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(wait(service.recordPicked(materials[0].id, std::nullopt, std::nullopt)),
              std::nullopt);
    // The whole stock figure and the exact layer part ways: the stock reads 1 after both picks,
    // while the layer goes from 0.1 to 0.
    EXPECT_EQ(value("select quantity::text from public.parts where id = $1::bigint", {r}), c.stock);
    EXPECT_EQ(value("select qty_received::float8 || '>' || qty_remaining::float8 from "
                    "public.inventory_cost_layers where part_id = $1::bigint",
                    {r}),
              c.layer);
    const BuildOrder costed = wait(service.getBuildOrder(b.id));
    EXPECT_DOUBLE_EQ(costed.materialCost, c.materialCost);
    // The newest issue is the one this round made. Its cost in the stock ledger must equal the
    // cost on the order, or the two would drift apart with each fraction.
    EXPECT_DOUBLE_EQ(std::stod(value("select extended_cost::text from public.inventory_moves "
                                     "where part_id = $1::bigint and move_type = 'issue' order "
                                     "by id desc limit 1",
                                     {r})),
                     costed.materialCost);
  }
  // The second pick finds 0.1 left in the layer; the rest is costed at the last cost drawn.
  EXPECT_EQ(value("select string_agg(qty::float8 || '@' || unit_cost::float8, ';' order by id) "
                  "from public.inventory_cost_consumptions where part_id = $1::bigint",
                  {r}),
            "2.5@10;0.1@10");
}

// Whole and fractional builds: the finished goods go into stock at the WIP unit cost for the
// build's own quantity, so the layer holds the WIP; the location's stock alone is whole.
TEST_F(BuildOrderBackendTest, TheLastPhasePostsFinishedGoodsOnceAtTheWipUnitCost) {
  // Each unit takes 10 steel at 25, so the unit cost is 250 for either quantity: 1000 / 4 and 625
  // / 2.5. The operation has no hours, which keeps labor out of the figure.
  const struct {
    double quantity;
    const char *qty, *extended, *stock;
  } builds[] = {{4, "4", "1000", "4"}, {2.5, "2.5", "625", "3"}};
  for (const auto& c : builds) {
    SCOPED_TRACE(c.quantity);
    // Each round gets its own parts, so stock and layers of the first build cannot leak into the
    // second.
    const std::string name = std::to_string(c.quantity);
    const std::int64_t steel = newPart("STEEL " + name);
    receive(steel, 40, 25);
    const std::int64_t body = newPart("BODY " + name);
    const std::int64_t bom = newBom("Body " + name, body);
    line(bom, "Steel", "STEEL " + name, 10, {.partId = steel});
    operation(bom, "Build", 0);
    const BuildOrder b = release(bom, c.quantity);
    for (const auto& m : std::vector(wait(service.getMaterials(b.id))))
      ASSERT_EQ(wait(service.recordPicked(m.id, std::nullopt, std::nullopt)), std::nullopt);
    const std::int64_t phase = wait(service.getPhases(b.id)).at(0).id;
    ASSERT_EQ(wait(service.startPhase(phase)), std::nullopt);
    // This is the only phase, so completing it also completes the order and posts its goods.
    EXPECT_EQ(wait(service.completePhase(phase, 0)), std::nullopt);

    const BuildOrder done = wait(service.getBuildOrder(b.id));
    EXPECT_EQ(done.status, "complete");
    EXPECT_TRUE(done.fgPostedAt);
    EXPECT_EQ(done.fgUnitCost, 250);
    EXPECT_EQ(done.fgQty, c.quantity);
    EXPECT_EQ(done.finishedPartId, body);
    // Joins each receipt to the cost layer it created. One row therefore proves one receipt with
    // one layer, and its ids are compared below with those stored on the order.
    const auto moves = sql(
        "select m.id::text as id, m.quantity::float8::text as qty, m.unit_cost::float8::text as "
        "cost, m.extended_cost::float8::text as extended, l.source_type, l.id::text as layer, "
        "l.qty_remaining::float8::text as layer_qty from public.inventory_moves m join "
        "public.inventory_cost_layers l on l.inventory_move_id = m.id where m.build_order_id = "
        "$1::bigint and m.move_type = 'receive'",
        {std::to_string(b.id)});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]["qty"], c.qty);
    EXPECT_EQ(moves[0]["cost"], "250");
    EXPECT_EQ(moves[0]["extended"], c.extended);
    EXPECT_EQ(moves[0]["layer_qty"], c.qty);
    EXPECT_EQ(moves[0]["source_type"], "build_fg");
    EXPECT_EQ(column("build_orders", b.id, "wip_total"), c.extended);
    // Stock at the location is whole, so 2.5 finished units show as 3, while the move and the
    // layer keep 2.5.
    EXPECT_EQ(column("parts", body, "quantity"), c.stock);
    EXPECT_EQ(column("build_orders", b.id, "fg_inventory_move_id"),
              moves[0]["id"].get<std::string>());
    EXPECT_EQ(column("build_orders", b.id, "fg_cost_layer_id"),
              moves[0]["layer"].get<std::string>());

    // Another check keeps the first completion stamp and receives nothing more.
    const std::string completedAt = column("build_orders", b.id, "completed_at");
    ASSERT_FALSE(completedAt.empty());
    // Completion can be checked again without harm: the goods are already posted, so the stamp and
    // the count of receipts stay as they are.
    EXPECT_EQ(wait(service.checkCompletion(b.id)), std::nullopt);
    EXPECT_EQ(column("build_orders", b.id, "completed_at"), completedAt);
    EXPECT_EQ(value("select count(*)::text from public.inventory_moves where build_order_id = "
                    "$1::bigint and move_type = 'receive'",
                    {std::to_string(b.id)}),
              "1");
  }
}

TEST_F(BuildOrderBackendTest, ARefusedFinishedGoodsReceiptReachesTheCaller) {
  // A lot-tracked part cannot be received without a lot number, and completing a phase supplies
  // none.
  const std::int64_t body = newPart("BODY-LOT", 0, "lot");
  const std::int64_t bom = newBom("Body", body);
  operation(bom, "Build", 0);
  const BuildOrder b = release(bom, 1);
  const auto phases = wait(service.getPhases(b.id));
  ASSERT_EQ(phases.size(), 1u);
  // A text from completePhase does not always mean the phase stayed open. Here the phase and the
  // order are complete, as read back below, and only the receipt of the goods was refused, so
  // fgPostedAt remains empty.
  EXPECT_EQ(wait(service.completePhase(phases[0].id, std::nullopt)),
            "Lot number is required for this part.");
  const BuildOrder after = wait(service.getBuildOrder(b.id));
  EXPECT_EQ(after.status, "complete");
  EXPECT_FALSE(after.fgPostedAt);
  const auto after_phases = wait(service.getPhases(b.id));
  ASSERT_EQ(after_phases.size(), 1u);
  EXPECT_EQ(after_phases[0].status, "complete");
}

TEST_F(BuildOrderBackendTest, StatusChangesAreLoggedAndReopeningNeedsAReason) {
  const BuildOrder b = release(newBom("Hoist"));
  // Queries the log afresh on every call and writes each event as "from>to:reason", with nothing
  // after the colon when no reason was given.
  const auto events = [&] {
    std::vector<std::string> out;
    for (const auto& e :
         sql("select coalesce(from_status, '-') || '>' || to_status || ':' || coalesce(reason, "
             "'') as e from public.build_order_status_events where build_order_id = $1::bigint "
             "order by id",
             {std::to_string(b.id)}))
      out.push_back(e["e"].get<std::string>());
    return out;
  };
  // The reason is checked first: this order is not closed either, but a blank reason is what the
  // answer is about.
  EXPECT_EQ(wait(service.reopenBuildOrder(b.id, "  ")),
            "Say why it is being reopened — it goes on the record.");
  EXPECT_EQ(wait(service.reopenBuildOrder(b.id, "again")),
            "That work order is already open (it is planned).");
  EXPECT_EQ(wait(service.reopenBuildOrder(-1, "again")), "Work order not found.");
  // Setting the status an order already has leaves no event.
  wait(service.updateBuildOrderStatus(b.id, "planned"));
  EXPECT_TRUE(events().empty());
  wait(service.updateBuildOrderStatus(b.id, "cancelled"));
  EXPECT_EQ(wait(service.reopenBuildOrder(b.id, " wrong button ")), std::nullopt);
  // Reopening leads to in progress, not back to the planned state the order was cancelled from,
  // and the reason is logged without its outer spaces.
  EXPECT_EQ(events(), (std::vector<std::string>{"planned>cancelled:",
                                                "cancelled>in_progress:wrong button"}));
  EXPECT_EQ(column("build_orders", b.id, "reopen_count"), "1");
  EXPECT_EQ(column("build_orders", b.id, "reopened_reason"), "wrong button");
  EXPECT_EQ(value("select organization_id::text from public.build_order_status_events where "
                  "build_order_id = $1::bigint limit 1",
                  {std::to_string(b.id)}),
            orgId_);
}

TEST_F(BuildOrderBackendTest, TheQueueHoldsOpenPhasesOfRunningBuildsByWorkCentre) {
  const std::int64_t bom = newBom("Hoist");
  operation(bom, "Weld", 1, "weld");
  operation(bom, "Cut", 1, "Cutting");
  operation(bom, "Check", 1, std::nullopt);
  // Declarators are initialized from left to right, so these orders take the numbers 0001, 0002
  // and 0003 in turn.
  const BuildOrder planned = release(bom), running = release(bom), cancelled = release(bom);
  const auto runningPhases = wait(service.getPhases(running.id));
  // Phases come in sequence, so this completes Weld and the next line skips Cut. Only Check
  // remains open in the running order.
  wait(service.updatePhaseStatus(runningPhases[0].id, "complete"));
  wait(service.updatePhaseStatus(runningPhases[1].id, "skipped"));
  wait(service.updateBuildOrderStatus(running.id, "in_progress"));
  wait(service.updateBuildOrderStatus(cancelled.id, "cancelled"));
  std::vector<std::string> queue;
  for (const auto& item : std::vector(wait(service.listOpenWorkstationQueue())))
    queue.push_back(item.order.orderNumber.substr(8) + " " + item.phase.name);
  // The two open checks tie on work centre and sequence.
  if (queue.size() >= 2) std::sort(queue.begin(), queue.begin() + 2);
  // Phases without a work centre come first, then Cutting, then weld, although Weld has the lowest
  // sequence. The planned order is listed with all its phases; the cancelled one does not appear.
  EXPECT_EQ(queue, (std::vector<std::string>{"0001 Check", "0002 Check", "0001 Cut",
                                             "0001 Weld"}));
}

TEST_F(BuildOrderBackendTest, OtherOrganizationsRowsAreNeverReadOrChangedById) {
  // The owner belongs to the other organization too, so only the service's own checks hold.
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {otherOrgId_, ownerId_});
  const std::int64_t theirBom = idOf(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Theirs') "
      "returning id",
      {otherOrgId_});
  // The order is complete, a state in which reopening would be possible if the service did not
  // check the organization.
  const std::int64_t theirs = idOf(
      "insert into public.build_orders (organization_id, bom_id, order_number, quantity, status) "
      "values ($1::uuid, $2::bigint, 'BO-X', 1, 'complete') returning id",
      {otherOrgId_, std::to_string(theirBom)});
  const std::int64_t phase = idOf(
      "insert into public.build_order_phases (build_order_id, name) values ($1::bigint, 'Weld') "
      "returning id",
      {std::to_string(theirs)});
  const std::int64_t material = idOf(
      "insert into public.build_order_materials (build_order_id, required_qty) values "
      "($1::bigint, 1) returning id",
      {std::to_string(theirs)});
  // The insert above names no organization, so the backend has filled it in from the parent order.
  EXPECT_EQ(column("build_order_phases", phase, "organization_id"), otherOrgId_);

  // Reading a single foreign order throws, a list comes back empty, and actions that answer with a
  // text report the row as not found, so none of them reveals that it exists.
  EXPECT_ANY_THROW(wait(service.getBuildOrder(theirs)));
  EXPECT_TRUE(wait(service.getPhases(theirs)).empty());
  EXPECT_EQ(wait(service.startPhase(phase)), "Phase not found.");
  EXPECT_EQ(wait(service.recordPicked(material, std::nullopt, std::nullopt)),
            "Material line not found.");
  EXPECT_EQ(wait(service.reopenBuildOrder(theirs, "why")), "Work order not found.");
  // These two updates raise no error for a foreign row, so the proof is in the stored statuses
  // read back below.
  wait(service.updateBuildOrderStatus(theirs, "cancelled"));
  wait(service.updatePhaseStatus(phase, "skipped"));
  EXPECT_EQ(column("build_orders", theirs, "status"), "complete");
  EXPECT_EQ(column("build_order_phases", phase, "status"), "pending");
  EXPECT_EQ(wait(QualityInspectionService::instance().buildBlockReason(theirs)), std::nullopt);

  // A child row naming our organization under their build is refused by the backend.
  const std::int64_t ours = release(newBom("Ours")).id;
  EXPECT_ANY_THROW(insert("build_order_phases", {{"organization_id", orgId_},
                                                  {"build_order_id", theirs},
                                                  {"name", "x"}}));
  EXPECT_ANY_THROW(insert("quality_inspections", {{"organization_id", orgId_},
                                                   {"build_order_id", theirs},
                                                   {"inspection_type", "in_process"}}));
  // The same kind of row under our own order is accepted, so the refusals above are due to the
  // mismatch of organizations and not to the row's shape.
  EXPECT_NO_THROW(insert("quality_inspections", {{"organization_id", orgId_},
                                                  {"build_order_id", ours},
                                                  {"inspection_type", "in_process"}}));
}

// Needs no backend, as the text depends on the two counts alone. Failed inspections add the
// request to mark corrected work as passed; unfinished ones alone do not.
TEST(QualityBlockReason, NamesFailedAndUnfinishedInspections) {
  const struct {
    int failed, pending;
    std::optional<std::string> text;
  } cases[] = {
      {0, 0, std::nullopt},
      {0, 2, "Quality still has 2 unfinished inspection(s)."},
      {1, 0,
       "Quality still has 1 failed inspection(s). Mark each as passed after the correction "
       "before the build moves forward."},
      {2, 3,
       "Quality still has 2 failed and 3 unfinished inspection(s). Mark corrected items as "
       "passed before the build moves forward."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QualityInspectionService::blockReasonFor(c.failed, c.pending), c.text);
}

using BuildOrderRowCapTest = testing::RowCapped<BuildOrderBackendTest>;

TEST_F(BuildOrderRowCapTest, MaterialsPastTheRowCapAreAllCosted) {
  // One order with more materials than a single capped read returns, so a total built from one
  // read would come out too low.
  const int lines = pastCap();
  const std::int64_t body = newPart("BODY");
  const std::int64_t bom = newBom("Body", body);
  for (int i = 1; i <= lines; ++i) {
    const std::string number = "P-" + std::to_string(i);
    const std::int64_t part = newPart(number);
    // The BOM takes one of each part and the order is for two, so each receipt covers its line
    // exactly, and every part has its own price so that a missing line shows in the total.
    receive(part, 2, 10 * i);
    line(bom, number, number, 1, {.partId = part});
  }
  operation(bom, "Build", 0);
  const BuildOrder b = release(bom, 2);
  EXPECT_EQ(wait(service.getMaterials(b.id)).size(), static_cast<std::size_t>(lines));
  // Picked by the ids the database holds, whatever a read returns.
  for (const auto& row : sql("select id::text as id from public.build_order_materials where "
                             "build_order_id = $1::bigint order by id",
                             {std::to_string(b.id)}))
    ASSERT_EQ(wait(service.recordPicked(std::stoll(row["id"].get<std::string>()), std::nullopt,
                                        std::nullopt)),
              std::nullopt);
  // Part i costs 2 x 10 x i, and the sum over n parts is 10 x n x (n + 1). For three parts that is
  // 20 + 40 + 60 = 120.
  const double material = 10.0 * lines * (lines + 1);  // two of each at 10, 20, ...
  EXPECT_DOUBLE_EQ(wait(service.getBuildOrder(b.id)).materialCost, material);
  const std::int64_t phase = wait(service.getPhases(b.id)).at(0).id;
  ASSERT_EQ(wait(service.startPhase(phase)), std::nullopt);
  ASSERT_EQ(wait(service.completePhase(phase, 0)), std::nullopt);
  const BuildOrder done = wait(service.getBuildOrder(b.id));
  EXPECT_TRUE(done.fgPostedAt);
  EXPECT_DOUBLE_EQ(done.materialCost, material);
  // Two units share the material cost, and the operation without hours adds no labor.
  EXPECT_DOUBLE_EQ(done.fgUnitCost.value_or(0), material / 2);
}

TEST_F(BuildOrderRowCapTest, AReleaseBuysOnlyWhatTheStockOfEveryPartPastTheRowCapLacks) {
  const std::int64_t bom = newBom("Rack");
  for (int i = 1; i <= pastCap(); ++i) {
    const std::string number = "R-" + std::to_string(i);
    // Each part has 5 on hand and needs 2. A part lost to a capped stock read would look as if it
    // had none and be bought for no reason.
    line(bom, number, number, 1, {.partId = newPart(number, 5)});
  }
  const auto materials = wait(service.getMaterials(release(bom, 2).id));
  ASSERT_EQ(materials.size(), static_cast<std::size_t>(pastCap()));
  for (const auto& m : materials) {
    EXPECT_DOUBLE_EQ(m.availableQty, 5) << *m.partNumber;
    EXPECT_DOUBLE_EQ(m.toPurchaseQty, 0) << *m.partNumber;
  }
}

TEST_F(BuildOrderRowCapTest, EveryBomAndEveryUseOfAPartPastTheRowCapIsListed) {
  const std::int64_t bolt = newPart("BOLT");
  std::vector<std::string> names;
  for (int i = 1; i <= pastCap(); ++i) {
    const std::string name = "Frame " + std::to_string(i);
    line(newBom(name), "Bolt", "BOLT", i, {.partId = bolt});
    // Inserting at the front keeps the last created BOM first, the order listBoms is expected to
    // answer in.
    names.insert(names.begin(), name);
  }
  std::vector<std::string> listed;
  for (const auto& b : std::vector(wait(service.listBoms()))) listed.push_back(b.name);
  EXPECT_EQ(listed, names);  // by name, last first

  std::vector<std::string> used;
  for (const auto& hit : std::vector(wait(service.whereUsed(bolt, "BOLT"))))
    used.push_back(hit.name);
  // whereUsed answers in the order of creation, so the list is turned round in place. This has to
  // follow the comparison with listBoms above.
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(used, names);
}

TEST_F(BuildOrderRowCapTest, TheQueueHoldsEveryOpenPhasePastTheRowCap) {
  const std::int64_t bom = newBom("Hoist");
  // Each order alone has exactly as many phases as a read may return. Only the two together, twice
  // the cap, go past it, so the queue must read on across orders.
  for (int i = 0; i < rowCap_; ++i) operation(bom, "Step " + std::to_string(i), 1, "Weld");
  release(bom);
  release(bom);
  EXPECT_EQ(wait(service.listOpenWorkstationQueue()).size(),
            2 * static_cast<std::size_t>(rowCap_));
}

}  // namespace
}  // namespace app
