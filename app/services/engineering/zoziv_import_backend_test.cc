// Legacy MRP exports imported into the local backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/zoziv_import_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Puts a fault proxy in front of the local backend, so a test can count the requests that pass or
// refuse a chosen one. Results are read back from the tables by SQL, not only from the import's
// own summary.
class ZozivImportBackendTest : public testing::OwnerBackendTest {
 protected:
  ZozivImportBackendTest() : OwnerBackendTest({.tag = "zoziv", .organization = "Migrating"}) {}

  std::string backendUrl() override {
    // The fixture owns the proxy, because its address is in use for the whole test.
    proxy_ = std::make_unique<testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  // Goes through the public entry point without a separator and blocks until the import ends, so a
  // failed import reaches the test as an exception.
  ZozivImportResult run(const std::string& csv, ZozivImportKind kind) {
    return wait(ZozivImportService::instance().importCsv(csv, kind));
  }
  // The rows of a query with the one text column "l".
  std::vector<std::string> lines(const std::string& query) {
    // The organization is bound as $1, so each query passed here must use that parameter and name
    // its column "l".
    std::vector<std::string> out;
    for (const auto& row : sql(query, {org_})) out.push_back(row.at("l").get<std::string>());
    return out;
  }
  using Lines = std::vector<std::string>;

  std::unique_ptr<testing::FaultProxy> proxy_;
};

// Follows three parts through two files. The first creates them and the second updates them, and
// the moves and cost layers must account for each change of stock.
TEST_F(ZozivImportBackendTest, PartsCreateUpdateAndMoveStockThroughTheLedger) {
  // "$12.50" reads as 12.5. "abc" is no number and LIFO is no accepted method, so P-2 gets neither
  // a cost nor a method. The row without a part number is the skipped one.
  const auto first = run(
      "Part Number,Description,Qty,Cost,Costing Method\n"
      "P-1,Bolt,10,$12.50,FIFO\n"
      "P-2,Nut,,abc,LIFO\n"
      ",No number,4,1,\n"
      "P-3,Washer,3,,average\n",
      ZozivImportKind::parts);
  EXPECT_EQ(first.summary(), "Import complete · 3 created · 0 updated · 1 skipped");
  const std::string parts =
      "select concat_ws(' ', part_number, coalesce(description, '-'), quantity::text, "
      "coalesce(standard_cost::text || '/' || average_cost::text || '/' || "
      "last_purchase_cost::text, '-'), coalesce(costing_method, '-')) l "
      "from public.parts where organization_id = $1::uuid order by part_number";
  // The three costs are joined into one text, which is null when one of them is null, so "-" shows
  // for parts without a cost.
  EXPECT_EQ(lines(parts), (Lines{"P-1 Bolt 10 12.5/12.5/12.5 fifo", "P-2 Nut 0 - -",
                                 "P-3 Washer 3 - average"}));

  // No quantity leaves the stock; a quantity moves it by the difference.
  const auto second = run(
      "part_number,qty_on_hand,unit_cost\nP-1,,2\nP-3,1,\nP-2,5,4\n", ZozivImportKind::parts);
  EXPECT_EQ(second.summary(), "Import complete · 0 created · 3 updated · 0 skipped");
  // P-1 has a blank quantity and keeps its 10 while its cost becomes 2. P-2 goes from 0 to 5 and
  // P-3 from 3 to 1.
  EXPECT_EQ(lines(parts), (Lines{"P-1 Bolt 10 2/2/2 fifo", "P-2 Nut 5 4/4/4 -",
                                 "P-3 Washer 1 - average"}));
  // P-1 has a single move because the second file gave it no quantity. P-3 goes from 3 to 1 as an
  // issue of 2, and it comes before P-2 because moves follow the file order.
  EXPECT_EQ(lines("select concat_ws(' ', p.part_number, m.move_type, m.quantity::text) l from "
                  "public.inventory_moves m join public.parts p on p.id = m.part_id "
                  "where m.organization_id = $1::uuid order by m.id"),
            (Lines{"P-1 receive 10", "P-3 receive 3", "P-3 issue 2", "P-2 receive 5"}));
  // A new cost on the part does not reprice stock already received: the P-1 layer stays at 12.5
  // after the part went to 2. P-3 came without a cost, so its layer stands at 0, with 1 left of 3.
  EXPECT_EQ(lines("select concat_ws(' ', p.part_number, c.source_type, c.unit_cost::text, "
                  "c.qty_remaining::float8::text) l "
                  "from public.inventory_cost_layers c join public.parts p on p.id = c.part_id "
                  "where c.organization_id = $1::uuid order by c.id"),
            (Lines{"P-1 legacy_import 12.5 10", "P-3 legacy_import 0 1", "P-2 legacy_import 4 5"}));
  // Every place's stock adds up to the part's own figure.
  EXPECT_EQ(lines("select p.part_number l from public.parts p where p.organization_id = $1::uuid "
                  "and p.quantity is distinct from (select coalesce(sum(s.quantity), 0) from "
                  "public.part_locations s where s.part_id = p.id)"),
            Lines{});

  // A "Unit Cost ($)" header matches no cost key.
  run("Part Number,Unit Cost ($)\nP-1,9\n", ZozivImportKind::parts);
  // The header normalises to "unit_cost_" with a trailing underscore, while the alias is
  // "unit_cost". The row still matches P-1, but its costs stay at 2.
  EXPECT_EQ(lines(parts).front(), "P-1 Bolt 10 2/2/2 fifo");
}

// The two files name the columns differently and still meet on the same supplier, because matching
// is by name within the organization.
TEST_F(ZozivImportBackendTest, VendorsCreatedThenUpdatedByName) {
  EXPECT_EQ(run("vendor,email\nAcme,a@acme.test\n,x@y.test\n", ZozivImportKind::vendors).summary(),
            "Import complete · 1 created · 0 updated · 1 skipped");
  EXPECT_EQ(run("supplier_name,phone\nAcme,555-0100\n", ZozivImportKind::vendors).summary(),
            "Import complete · 0 created · 1 updated · 0 skipped");
  // The second file has no email column, so the update leaves the stored address alone and adds
  // only the phone.
  EXPECT_EQ(lines("select concat_ws(' ', supplier_name, supplier_email, supplier_phone) l from public.supplier "
                  "where organization_id = $1::uuid"),
            Lines{"Acme a@acme.test 555-0100"});
}

// Two lines of one assembly share a BOM, and the same file run again finds both lines by BOM and
// part instead of adding new ones.
TEST_F(ZozivImportBackendTest, BomLinesMakeOneBomAndARunAgainUpdatesThem) {
  // The second line leaves quantity and revision blank, which gives quantity 1 and no drawing
  // revision. The third has no component and is skipped.
  const std::string csv = "assembly,component,qty_per,rev\nA-100,P-1,2,B\nA-100,P-2,,\nA-100,,1,\n";
  EXPECT_EQ(run(csv, ZozivImportKind::bomLines).summary(),
            "Import complete · 2 created · 0 updated · 1 skipped");
  const std::string bomLines =
      "select concat_ws(' ', b.name, b.assembly_number, b.revision, x.part_number, "
      "x.sequence::text, x.quantity::text, coalesce(x.drawing_rev, '-')) l from "
      "public.assembly_bom_lines x join public.assembly_boms b on b.id = x.bom_id where b.organization_id = $1::uuid "
      "order by x.sequence";
  // The "rev" column goes to the line's drawing revision, B here, while the new BOM itself starts
  // at revision A. The sequences 10 and 20 follow the order of creation and survive the second
  // run.
  const Lines expected{"A-100 A-100 A P-1 10 2 B", "A-100 A-100 A P-2 20 1 -"};
  EXPECT_EQ(lines(bomLines), expected);
  EXPECT_EQ(run(csv, ZozivImportKind::bomLines).summary(),
            "Import complete · 0 created · 2 updated · 1 skipped");
  EXPECT_EQ(lines(bomLines), expected);
  // Components unknown so far become parts with zero stock. The assembly A-100 gets a BOM but no
  // part.
  EXPECT_EQ(lines("select part_number || ' ' || quantity::text l from public.parts where organization_id = "
                  "$1::uuid order by part_number"),
            (Lines{"P-1 0", "P-2 0"}));
}

// The assembly name holds a comma, parentheses, a dot and quotes, characters that also have a
// meaning in a backend filter.
TEST_F(ZozivImportBackendTest, AnAssemblyNameWithFilterCharactersIsMatchedExactly) {
  // The other two BOMs are decoys: their names and numbers are pieces of the full name, so a
  // filter that split the name could match them.
  const std::string name = "A,(1).\"x\"";
  for (const auto& [n, number] :
       std::vector<std::pair<std::string, std::string>>{{"A", "(1)"}, {name, "X-1"}, {"x", "A"}})
    sql("insert into public.assembly_boms (organization_id, name, assembly_number) "
        "values ($1::uuid, $2, $3)",
        {org_, n, number});
  // Quotes inside a quoted CSV cell are doubled, so this cell reads back as the exact name above.
  const std::string csv = "assembly,component\n\"" + std::string("A,(1).\"\"x\"\"") + "\",P-9\n";
  EXPECT_EQ(run(csv, ZozivImportKind::bomLines).summary(),
            "Import complete · 1 created · 0 updated · 0 skipped");
  // The one line must hang on the BOM with the full name and on neither decoy.
  EXPECT_EQ(lines("select b.name l from public.assembly_bom_lines x join public.assembly_boms b on "
                  "b.id = x.bom_id where b.organization_id = $1::uuid"),
            Lines{name});
}

// An imported work order must be a working build, not just a row: after the import it is started
// and completed through the ordinary service.
TEST_F(ZozivImportBackendTest, OpenWorkOrdersAreReleasedOnceAndComplete) {
  auto& builds = BuildOrderService::instance();
  // The file refers to the BOM by its number LIFT-1, while the orders read back below show its
  // name, Lift.
  const auto bom = wait(builds.createBom("LIFT-1", "Lift"));
  wait(builds.addLine(bom.id, "Frame", "FR-1", 2));
  wait(builds.addOperation(bom.id, "Weld", std::nullopt, 2, 10, std::nullopt, false, false));
  const std::string csv =
      "assembly,quantity,wo_number,due_date\n"
      "LIFT-1,3,WO-7,2026-05-01T08:00:00Z\n"
      "LIFT-1,0,WO-8,\n"
      ",2,WO-9,\n"
      "NEW-ASM,1,WO-10,someday\n";
  // The last row's date is no date: the backend refuses it, after WO-7 was written.
  EXPECT_THROW(run(csv, ZozivImportKind::openWorkOrders), std::exception);
  // WO-7 was written by the failed run, so its number is taken and it is skipped now. With the
  // zero quantity of WO-8 and the missing assembly of WO-9 that makes three.
  EXPECT_EQ(run(csv.substr(0, csv.rfind("NEW-ASM")), ZozivImportKind::openWorkOrders).summary(),
            "Import complete · 0 created · 0 updated · 3 skipped");
  // The failed run stopped at the release, so WO-10 is still free. This file has no quantity
  // column, so the order is for 1, and "need_by" serves as the date column.
  EXPECT_EQ(run("assembly,wo_number,need_by\nNEW-ASM,WO-10,2026-06-30\n",
                ZozivImportKind::openWorkOrders)
                .summary(),
            "Import complete · 1 created · 0 updated · 0 skipped");
  // The time part of the WO-7 due date is cut off, leaving 2026-05-01.
  EXPECT_EQ(lines("select concat_ws(' ', o.order_number, b.name, o.quantity::text, o.status, "
                  "o.required_date::text, o.notes) l from public.build_orders o join "
                  "public.assembly_boms b on b.id = o.bom_id where o.organization_id = $1::uuid "
                  "order by o.id"),
            (Lines{"WO-7 Lift 3 planned 2026-05-01 Imported from ZOZIV / Access open WO",
                   "WO-10 NEW-ASM 1 planned 2026-06-30 Imported from ZOZIV / Access open WO"}));

  const auto orders = wait(builds.listBuildOrders());
  const auto imported = std::find_if(orders.begin(), orders.end(),
                                     [](const auto& o) { return o.orderNumber == "WO-7"; });
  ASSERT_NE(imported, orders.end());
  const auto materials = wait(builds.getMaterials(imported->id));
  ASSERT_EQ(materials.size(), 1u);
  // Two frames for each lift times an order of 3.
  EXPECT_DOUBLE_EQ(materials[0].requiredQty, 6);
  const auto phases = wait(builds.getPhases(imported->id));
  ASSERT_EQ(phases.size(), 1u);
  // An empty optional means the service did not refuse the step.
  EXPECT_EQ(wait(builds.startPhase(phases[0].id)), std::nullopt);
  EXPECT_EQ(wait(builds.completePhase(phases[0].id, 6)), std::nullopt);
  // The BOM has a single operation, so completing its phase completes the order.
  EXPECT_EQ(wait(builds.getBuildOrder(imported->id)).status, "complete");
}

// Rows sharing a number become one order with several lines, and the number guards against a
// second import.
TEST_F(ZozivImportBackendTest, OpenPurchaseOrdersGroupByNumberOnce) {
  // Only P-1 exists beforehand, so only its order lines can be linked to a part.
  sql("insert into public.parts (organization_id, part_number) values ($1::uuid, 'P-1')", {org_});
  const std::string csv =
      "po_number,supplier,part_number,quantity,unit_price\n"
      "7001,Acme,P-1,2,$1.50\n"
      "7001,,P-2,3,2\n"
      "7002,Bolt Co,,1,10\n"
      "7003,,P-1,1,1\n"
      "7003,Acme,P-1,1,1\n";
  // Order 7003 is skipped with both of its rows: the supplier is taken from the first row of a
  // group, which is blank here although the second names one. Created counts orders, skipped
  // counts rows.
  EXPECT_EQ(run(csv, ZozivImportKind::openPurchaseOrders).summary(),
            "Import complete · 2 created · 0 updated · 2 skipped");
  const std::string orders =
      "select concat_ws(' ', o.po_number, s.supplier_name, o.status, o.total_amount::text, "
      "o.notes, (o.user_id is not null)::text) l from public.purchase_orders o join public.supplier s on "
      "s.id = o.supplier_id where o.organization_id = $1::uuid order by o.po_number";
  // The total of 7001 is 2 × 1.50 + 3 × 2 = 9.
  const Lines expected{"7001 Acme sent 9 Imported from ZOZIV / Access open PO true",
                       "7002 Bolt Co sent 10 Imported from ZOZIV / Access open PO true"};
  EXPECT_EQ(lines(orders), expected);
  // P-2 stays a text line without a part, since this import creates none. The line of 7002 names
  // no part or description and gets the stand-by text.
  EXPECT_EQ(lines("select concat_ws(' ', o.po_number, i.description, i.quantity::text, "
                  "i.unit_price::text, (i.part_id is not null)::text) l from public.purchase_order_items i join "
                  "public.purchase_orders o on o.id = i.purchase_order_id where o.organization_id "
                  "= $1::uuid order by i.id"),
            (Lines{"7001 P-1 2 1.5 true", "7001 P-2 3 2 false", "7002 Imported line 1 10 false"}));
  // Running the file again adds no second order.
  EXPECT_EQ(run(csv, ZozivImportKind::openPurchaseOrders).summary(),
            "Import complete · 0 created · 0 updated · 5 skipped");
  // The five skipped rows are two for 7001, one for 7002 and two for 7003, and the stored orders
  // are unchanged.
  EXPECT_EQ(lines(orders), expected);
}

// These refusals come back as a message in the result, not as an exception.
TEST_F(ZozivImportBackendTest, NothingRunsWithoutOrganizationOrRows) {
  EXPECT_EQ(run("part_number\n", ZozivImportKind::parts).summary(),
            "Paste a CSV with a header row first.");
  // A header whose cells are all blank gives no keys, so the text counts as having no rows.
  EXPECT_EQ(run(" \n , \n", ZozivImportKind::vendors).summary(),
            "Paste a CSV with a header row first.");
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The count is taken after the organization is cleared, so the equality below shows that the
  // refused import sent no request through the proxy.
  const std::size_t seen = proxy_->seen().size();
  EXPECT_EQ(run("part_number\nP-1\n", ZozivImportKind::parts).summary(), "Sign in required.");
  EXPECT_EQ(proxy_->seen().size(), seen);
}

// Item-master rows go a chunk to a call; a failure names its row and keeps the rows before it,
// whether the database refuses one row (a number too long for its index: the row alone is undone)
// or a whole call is refused on the way (its first row is named).
TEST_F(ZozivImportBackendTest, AFailureAtARowKeepsTheRowsBeforeIt) {
  // Postgres can compress a long value before indexing it, and a repeated letter would shrink
  // enough to fit. The pseudo-random letters barely compress, so the index refuses them, and the
  // fixed seed gives the same text on each run. The unsigned arithmetic wraps by definition.
  std::string tooLong;
  for (unsigned i = 0, x = 7; i < 3000; ++i, x = x * 1103515245u + 12345u)
    tooLong += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(x >> 16) % 62];
  struct Case {
    const char* name;
    int refusedRow;   // the row whose number is too long, or 0
    int refusedCall;  // the call refused on the way, or 0
    std::vector<std::string> said;  // parts of the message, in order
    int written;
  };
  // With 500 rows to a call, row 540 lies in the second call, yet rows 501 to 539 of that call are
  // kept. When the second call never arrives, only the 500 rows of the first remain.
  const std::vector<Case> cases = {
      {"a row the database refuses", 540, 0,
       {"Row 540: PostgrestException(message: index row size ", ", code: 54000, details: ",
        ", hint: Values larger than 1/3 of a buffer page cannot be indexed."},
       539},
      {"a call refused on the way", 0, 2, {"Row 501: "}, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases count rows, so each must start without parts.
    sql("delete from public.parts where organization_id = $1::uuid", {org_});
    int calls = 0;
    // Only part import calls raise the counter, because the conditions before it are tested first.
    // Counting starts at 1, so a refusedCall of 0 refuses nothing.
    proxy_->policy = [&](const testing::ProxyRequest& r) {
      if (r.method == "POST" && r.target.starts_with("/rest/v1/rpc/import_legacy_parts") &&
          ++calls == c.refusedCall)
        return testing::FaultProxy::Step::kRefuse;
      return testing::FaultProxy::Step::kForward;
    };
    // The file has no quantity column, so no stock move breaks up the calls: 600 rows go as 500
    // and 100.
    std::string csv = "part_number,description\n";
    for (int i = 1; i <= 600; ++i)
      csv += (i == c.refusedRow ? tooLong : "P-" + std::to_string(i)) + ",Row " +
             std::to_string(i) + "\n";
    try {
      run(csv, ZozivImportKind::parts);
      ADD_FAILURE() << "the refusal did not fail the import";
    } catch (const std::exception& e) {
      const std::string what = e.what();
      std::size_t at = 0;
      // Each piece is searched from where the last one was found, which checks their order and
      // lets the text between them vary.
      for (const std::string& part : c.said) {
        at = what.find(part, at);
        EXPECT_NE(at, std::string::npos) << part << " in " << what;
        if (at == std::string::npos) break;
      }
      // The search above would accept the row name anywhere, so its place at the very start is
      // checked separately.
      EXPECT_TRUE(what.starts_with(c.said.front())) << what;
    }
    EXPECT_EQ(value("select count(*)::text from public.parts where organization_id = $1::uuid",
                    {org_}),
              std::to_string(c.written));
    // The part numbers are distinct and run upward from 1, so an equal count and highest number
    // show that exactly the rows before the failure were kept.
    EXPECT_EQ(value("select coalesce(max(substr(part_number, 3)::int), 0)::text from public.parts "
                    "where organization_id = $1::uuid",
                    {org_}),
              std::to_string(c.written));
  }
}

}  // namespace
}  // namespace app
