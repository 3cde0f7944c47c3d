// Receipts, issues and counted quantities through the backend procedures: the refusals in order,
// whole stock at each location while lots, moves, cost layers and prices take the quantity as
// given, the rolled average, a failure inside
// a procedure keeping nothing, two issues of the last units at once, other organizations' rows
// out of reach, and a purchase order's receipt posting what its lines received singly would.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/inventory/fifo_cases.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Tests change stock through the inventory service or the procedures, then read the tables back as
// one line of text. Comparing whole texts also catches a row that should not have been written,
// which a check of single values would miss.
class LedgerTest : public testing::InventoryFixture {
 protected:
  // A skip or fatal failure in the base class's SetUp returns from that function alone, so it has
  // to be looked for here before a location is inserted.
  void SetUp() override {
    InventoryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    warehouse_ = location("Warehouse");
  }
  // The part starts with quantity 0, no stock row and no cost layer, so what a ledger shows later
  // comes from the test's own calls. The random part number lets one test make several parts. The
  // cost travels as text and is cast back in the statement.
  std::int64_t trackedPart(const std::string& mode, double cost = 0) {
    return insertId(
        "insert into public.parts (organization_id, part_number, quantity, tracking_mode, cost) "
        "values ($1, 'T-' || gen_random_uuid(), 0, $2, $3::float8)",
        {org_, mode, std::to_string(cost)});
  }
  // Everything a stock change may write for the part, as one text: stock rows and total, moves,
  // lots, layers, consumptions, purchases and the part's costs.
  std::string ledgerOf(std::int64_t p) {
    const std::string id = s(p);
    // Runs a query that takes the part's id as $1 and names its text column v, and ends each row
    // with a semicolon. The queries sort by id, so rows appear in the order of their ids and a
    // list without rows is an empty text.
    auto list = [&](const std::string& query) {
      std::string out;
      for (const auto& r : sql(query, {id})) out += r["v"].get<std::string>() + ";";
      return out;
    };
    // The section names are also cut marks: tests look for " | layers" or " | bought" and compare
    // from there on. The text holds no part id, which is what lets the ledgers of two different
    // parts be compared for equality. Changing a label or the order of sections changes the
    // expected texts below.
    return stockOf(p) + " | moves " + movesOf(p, true) +
           " | lots " +
           list("select coalesce(lot_number, '-') || '/' || coalesce(serial_number, '-') || '=' "
                "|| qty_on_hand::float8 || ' ' || coalesce(expiry_date::text, '-') as v from "
                "public.inventory_lots where part_id = $1::bigint order by id") +
           " | layers " +
           list("select qty_received::float8 || '>' || qty_remaining::float8 || '@' || "
                "unit_cost::float8 || ' ' || source_type as v from public.inventory_cost_layers "
                "where part_id = $1::bigint order by id") +
           " | used " +
           list("select qty::float8 || '@' || unit_cost::float8 as v from "
                "public.inventory_cost_consumptions where part_id = $1::bigint order by id") +
           " | bought " +
           list("select purchase_qty || ' for ' || purchase_price::float8 as v from "
                "public.purchase_history where part_id = $1::bigint order by id") +
           " | cost " +
           one("select coalesce(cost::text, '-') || ' last ' || coalesce(last_purchase_cost::text, "
               "'-') as v from public.parts where id = $1::bigint",
               {id});
  }
  // "type quantity;" of the part's moves, with their unit and extended costs when asked.
  std::string movesOf(std::int64_t p, bool costs = false) {
    // A null unit or extended cost makes the whole joined piece null, and coalesce turns that into
    // nothing, so a counted adjustment reads "adjust 3" with no trailing spaces.
    std::string out;
    for (const auto& r :
         sql("select move_type || ' ' || quantity || coalesce(' ' || unit_cost || ' ' || "
             "extended_cost, '') as v from public.inventory_moves where part_id = $1::bigint "
             "order by id",
             {s(p)})) {
      std::string v = r["v"].get<std::string>();
      // Cuts at the second space: "receive 2 5 10" becomes "receive 2". A move without costs has
      // no second space; find then gives npos and substr keeps the whole text.
      if (!costs) v = v.substr(0, v.find(' ', v.find(' ') + 1));
      out += v + ";";
    }
    return out;
  }
  // Receives at the warehouse and waits for the answer: nullopt when the receipt was posted,
  // otherwise the refusal's text. An error raised in the database comes out as an exception
  // instead, which thrownCode turns into its code.
  std::optional<std::string> receive(std::int64_t p, double quantity, ReceiptDetails d = {}) {
    return wait(inventory().receiveInventory(warehouse_, p, quantity, std::move(d)));
  }
  // A trigger that fails every insert of this part into the table, dropped with the test.
  void failInsertsInto(const std::string& table, std::int64_t p) {
    // The function's name carries both table and part, since one test may fail several tables for
    // the same part. The trigger's name needs the part alone, because trigger names have to be
    // unique only within their table.
    const std::string fn = "public.fail_" + table + "_" + s(p);
    sql("create function " + fn +
        "() returns trigger language plpgsql as $$ begin if new.part_id = " + s(p) +
        " then raise exception 'injected failure'; end if; return new; end $$");
    sql("create trigger fail_" + s(p) + " before insert on public." + table +
        " for each row execute function " + fn + "()");
    // Cascade takes the trigger along with its function, so one statement per call is enough to
    // clean up.
    cleanups_.push_back("drop function " + fn + " cascade");
  }
  // The functions and triggers are objects in the database and would outlast the test, so they are
  // dropped here, before the base class's own teardown.
  void TearDown() override {
    for (const auto& c : cleanups_) sql(c);
    InventoryFixture::TearDown();
  }
  // Gives the database's error code, or "none" when the call returned normally. An exception of
  // another type is not caught and fails the test by itself.
  template <typename F>
  std::string thrownCode(F&& f) {
    try {
      f();
    } catch (const supabase::PostgrestException& e) {
      return e.code();
    }
    return "none";
  }

  std::int64_t warehouse_ = 0;
  std::vector<std::string> cleanups_;
};

// Runs the table of cases that the in-process allocation is tested with through the allocate_fifo
// procedure. The rule exists twice, and a change to one side that the other does not follow shows
// up as a failing case.
TEST_F(LedgerTest, TheBackendWalkGivesWhatTheAllocationGives) {
  for (const auto& c : testing::fifoCases()) {
    Json layers = Json::array();
    for (const auto& l : c.layers)
      layers.push_back({{"id", l.id}, {"qty_remaining", l.qtyRemaining}, {"unit_cost", l.unitCost}});
    const Json r = wait(SupaLoom::client()->rpc("allocate_fifo",
                                                {{"p_layers", layers}, {"p_quantity", c.quantity}}));
    // This check is fatal, unlike the ones below it, because the loop indexes the answer up to the
    // expected number of slices.
    ASSERT_EQ(r["slices"].size(), c.slices.size()) << c.name;
    for (std::size_t i = 0; i < c.slices.size(); ++i) {
      EXPECT_EQ(r["slices"][i]["layer_id"].get<std::int64_t>(), c.slices[i].layerId) << c.name;
      EXPECT_NEAR(r["slices"][i]["qty"].get<double>(), c.slices[i].qty, 1e-9) << c.name;
      EXPECT_NEAR(r["slices"][i]["unit_cost"].get<double>(), c.slices[i].unitCost, 1e-9) << c.name;
    }
    EXPECT_NEAR(r["total_cost"].get<double>(), c.totalCost, 1e-9) << c.name;
    EXPECT_NEAR(r["average_unit_cost"].get<double>(), c.averageUnitCost, 1e-9) << c.name;
  }
}

TEST_F(LedgerTest, CountedQuantitiesAreStoredWholeAndTheDifferenceJournalled) {
  const auto inactive = location("Old van");
  sql("update public.storage_locations set is_active = false where id = $1::bigint",
      {s(inactive)});
  const auto p = part(0);
  const std::string theirs = otherOrganization();
  // The rows build on one another: stock and moves are the state after that row and those before
  // it, so they cannot be reordered. Counting 0 where there is no stock row writes nothing, 2.6 is
  // stored as 3, and -4 is taken as 0 with a move of -3. An inactive location can still be
  // counted, and counting the same 5 again adds no move.
  const struct {
    std::int64_t at;
    double quantity;
    std::optional<std::string> want;
    const char* stock;
    const char* moves;
  } cases[] = {
      {warehouse_, 0, std::nullopt, "total 0", ""},
      {warehouse_, 2.6, std::nullopt, "Warehouse=3 total 3", "adjust 3;"},
      {warehouse_, -4, std::nullopt, "Warehouse=0 total 0", "adjust 3;adjust -3;"},
      {warehouse_, 1500000, "No more than 999999 fit at Warehouse.", "Warehouse=0 total 0",
       "adjust 3;adjust -3;"},
      {inactive, 5, std::nullopt, "Old van=5 Warehouse=0 total 5", "adjust 3;adjust -3;adjust 5;"},
      {inactive, 5, std::nullopt, "Old van=5 Warehouse=0 total 5", "adjust 3;adjust -3;adjust 5;"},
      {location("Theirs", theirs), 1, "Location not found.", "Old van=5 Warehouse=0 total 5",
       "adjust 3;adjust -3;adjust 5;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wait(inventory().setQuantityAtLocation(c.at, "Count", p, c.quantity)), c.want)
        << c.quantity;
    EXPECT_EQ(stockOf(p), c.stock) << c.quantity;
    EXPECT_EQ(movesOf(p), c.moves) << c.quantity;
  }
}

TEST_F(LedgerTest, ReceiptsCostTheQuantityReceivedAndKeepTheStockWhole) {
  const auto p = trackedPart("lot", 4.00);
  // The refused rows come before and after the accepted ones and must leave no trace in the ledger
  // below. " L1 " and "L1" reach the same lot. The last row is refused on the rounded stock: 5 +
  // 999994.5 = 999999.5, which rounds to 1000000.
  const struct {
    double quantity;
    ReceiptDetails details;
    std::optional<std::string> want;
  } cases[] = {
      {2, {}, "Lot number is required for this part."},
      {-1, {.lotNumber = "L1"}, "Quantity must be positive."},
      {0, {.lotNumber = "L1"}, "Quantity must be positive."},
      {2.6,
       {.expiryDate = "2027-01-31", .lotNumber = " L1 ", .sourceType = "po_receive",
        .unitCost = 10.00},
       std::nullopt},
      {2, {.expiryDate = "2027-03-01", .lotNumber = "L1", .unitCost = 12.00}, std::nullopt},
      {0.4, {.lotNumber = "L1", .unitCost = 12.00}, std::nullopt},
      {999994.5, {.lotNumber = "L1", .unitCost = 1.00}, "No more than 999999 fit at Warehouse."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(receive(p, c.quantity, c.details), c.want) << c.quantity;
  // 2.6 at 10, 2 and 0.4 at 12: the stock rounded after each, 3, 5 and 5; the lot, moves,
  // layers and prices as received; a purchase's quantity alone rounded; cost 54.8 / 5.
  EXPECT_EQ(ledgerOf(p),
            "Warehouse=5 total 5 | moves receive 2.6 10 26;receive 2 12 24;receive 0.4 12 4.8; | "
            "lots L1/-=5 2027-03-01; | layers 2.6>2.6@10 po_receive;2>2@12 manual_receive;"
            "0.4>0.4@12 manual_receive; | used  | bought 3 for 26;2 for 24;0 for 4.8; | cost 10.96 "
            "last 12");
  // Three events for seven calls: a refused receipt sends none. The quantity in an event is the
  // one received, 2.6, and not the 3 that the stock shows.
  EXPECT_EQ(events("inventory_received"),
            (std::vector<Json>{{{"part_id", p}, {"location_id", warehouse_}, {"quantity", 2.6}},
                               {{"part_id", p}, {"location_id", warehouse_}, {"quantity", 2.0}},
                               {{"part_id", p}, {"location_id", warehouse_}, {"quantity", 0.4}}}));

  // The rule of one at a time stops the receipt of two. The issue of two passes that rule and is
  // stopped by the stock instead, hence the different text.
  const auto serial = trackedPart("serial");
  EXPECT_EQ(receive(serial, 2, {.serialNumber = "S-1"}),
            "Serial-tracked parts must be received one at a time.");
  EXPECT_EQ(receive(serial, 1, {.serialNumber = "S-1"}), std::nullopt);
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, serial, "S-1", 2)).error,
            "Insufficient stock at Warehouse (1.0 on hand, need 2.0).");
}

// A build's receipt has a price but is no purchase, so it moves the part's cost to 5 and leaves
// the last purchase cost unset. The manual receipt gives no price: it is costed at the part's own
// 7.50, 4 x 7.5 = 30, and is not recorded as a purchase either.
TEST_F(LedgerTest, OnlyPurchasesAreRecordedAsPurchases) {
  const auto built = trackedPart("none", 3.00), manual = trackedPart("none", 7.50);
  EXPECT_EQ(receive(built, 2, {.sourceType = "build_fg", .unitCost = 5.00}), std::nullopt);
  EXPECT_EQ(ledgerOf(built),
            "Warehouse=2 total 2 | moves receive 2 5 10; | lots  | layers 2>2@5 build_fg; | "
            "used  | bought  | cost 5 last -");
  EXPECT_EQ(receive(manual, 4), std::nullopt);
  EXPECT_EQ(ledgerOf(manual),
            "Warehouse=4 total 4 | moves receive 4 7.5 30; | lots  | layers 4>4@7.5 "
            "manual_receive; | used  | bought  | cost 7.5 last -");
}

TEST_F(LedgerTest, IssuesDrawTheOldestLayersAndRefuseShortLots) {
  const auto p = trackedPart("none");
  ASSERT_EQ(receive(p, 5, {.unitCost = 10.00}), std::nullopt);
  ASSERT_EQ(receive(p, 5, {.unitCost = 12.00}), std::nullopt);
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 11)).error,
            "Insufficient stock at Warehouse (10.0 on hand, need 11.0).");
  // The quantity asked for is compared as given, so half a unit more than the stock is refused.
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 10.5)).error,
            "Insufficient stock at Warehouse (10.0 on hand, need 10.5).");
  // Takes 5 at 10 and 2 at 12, together 74 for 7 units. The layers keep 0 and 3, and the part's
  // cost becomes 12, the price of what is left.
  const auto issued = wait(inventory().issueInventory(warehouse_, "Build", p, std::nullopt, 7));
  EXPECT_EQ(issued.error, std::nullopt);
  EXPECT_NEAR(issued.unitCost, 74.0 / 7, 1e-9);
  EXPECT_EQ(issued.lotId, std::nullopt);
  // The issue drew on two layers but its move has room for one layer id, and that is the oldest
  // one drawn. The full split is in the consumptions, shown as "used" below.
  EXPECT_EQ(one("select (cost_layer_id = (select min(id) from public.inventory_cost_layers where "
                "part_id = $1::bigint))::text as v from public.inventory_moves where part_id = "
                "$1::bigint and move_type = 'issue'",
                {s(p)}),
            "true");
  const std::string ledger = ledgerOf(p);
  EXPECT_EQ(ledger.substr(ledger.find(" | layers")),
            " | layers 5>0@10 manual_receive;5>3@12 manual_receive; | used 5@10;2@12; | bought 5 "
            "for 50;5 for 60; | cost 12 last 12");
  EXPECT_EQ(stockOf(p), "Warehouse=3 total 3");

  const auto lotted = trackedPart("lot");
  ASSERT_EQ(receive(lotted, 1, {.lotNumber = "A"}), std::nullopt);
  ASSERT_EQ(receive(lotted, 4, {.lotNumber = "B"}), std::nullopt);
  const std::string before = ledgerOf(lotted);
  // The location holds 5 units, but lot A has just 1, and a lot that cannot cover the quantity is
  // not topped up from another. The answer has the same text as for the unknown lot Z below.
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, lotted, std::nullopt, 3,
                                            std::nullopt, "A"))
                .error,
            "Lot/serial not found for this part.");
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, lotted, std::nullopt, 1,
                                            std::nullopt, "Z"))
                .error,
            "Lot/serial not found for this part.");
  EXPECT_EQ(ledgerOf(lotted), before);
  // The lot name is trimmed before the search. Lot B goes from 4 to 1 and lot A, though older,
  // keeps its unit: a named lot comes before age.
  const auto fromB = wait(
      inventory().issueInventory(warehouse_, std::nullopt, lotted, std::nullopt, 3, 0, " B "));
  EXPECT_EQ(fromB.error, std::nullopt);
  EXPECT_TRUE(fromB.lotId);
  EXPECT_EQ(one("select string_agg(coalesce(lot_number, '-') || '=' || qty_on_hand::float8, ';' "
                "order by id) as v from public.inventory_lots where part_id = $1::bigint",
                {s(lotted)}),
            "A=1;B=1");
}

TEST_F(LedgerTest, AFailureInsideAProcedureKeepsNothing) {
  const auto p = trackedPart("lot", 2.00);
  // This receipt has to come before the triggers are in place; it supplies the lot and the layer
  // that the failing issue draws on.
  ASSERT_EQ(receive(p, 4, {.lotNumber = "L", .unitCost = 2.00}), std::nullopt);
  const std::string before = ledgerOf(p);
  failInsertsInto("inventory_cost_layers", p);
  // P0001 is the code PostgreSQL gives to a plain raise exception, so it shows that the injected
  // failure was reached and that the call was not merely refused with a text.
  EXPECT_EQ(thrownCode([&] { receive(p, 2, {.lotNumber = "L", .unitCost = 3.00}); }), "P0001");
  failInsertsInto("inventory_cost_consumptions", p);
  EXPECT_EQ(thrownCode([&] {
              wait(inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 1,
                                              std::nullopt, "L"));
            }),
            "P0001");
  failInsertsInto("inventory_moves", p);
  EXPECT_EQ(thrownCode([&] { wait(inventory().setQuantityAtLocation(warehouse_, {}, p, 9)); }),
            "P0001");
  // One comparison covers the three failed calls. Stock, lot, moves, layers and costs must be as
  // before, so whatever a procedure wrote ahead of the failing insert has to be rolled back with
  // it.
  EXPECT_EQ(ledgerOf(p), before);
}

TEST_F(LedgerTest, TwoIssuesOfTheLastUnitsAtOnceTakeThemOnce) {
  const auto p = trackedPart("none");
  ASSERT_EQ(receive(p, 3, {.unitCost = 1.00}), std::nullopt);
  // Both issues are started before either is waited for; waiting for the first here would run them
  // one after the other and test nothing.
  auto first = inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 3);
  auto second = inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 3);
  std::vector<std::optional<std::string>> errors{wait(first).error, wait(second).error};
  // Either issue may win, so the answers are sorted; an empty optional sorts before a text. The
  // loser must see 0.0 on hand, the stock after the winner, and not the 3.0 that was there when
  // both began.
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{
                        std::nullopt, "Insufficient stock at Warehouse (0.0 on hand, need 3.0)."}));
  EXPECT_EQ(stockOf(p), "Warehouse=0 total 0");
}

TEST_F(LedgerTest, OtherOrganizationsRowsAreOutOfReach) {
  const std::string other = otherOrganization();
  const auto theirShelf = location("Shelf", other);
  const auto theirPart = insertId(
      "insert into public.parts (organization_id, part_number) values ($1, 'X') ", {other});
  const auto mine = trackedPart("none");
  EXPECT_EQ(wait(inventory().receiveInventory(theirShelf, mine, 1)), "Location not found.");
  EXPECT_EQ(wait(inventory().issueInventory(theirShelf, {}, mine, {}, 1)).error,
            "Location not found.");
  // A foreign location is refused with a text, but a foreign part runs into a foreign key: 23503
  // is PostgreSQL's code for that violation. The count below shows that no stock row stays behind.
  EXPECT_EQ(thrownCode([&] { receive(theirPart, 1, {.unitCost = 1.00}); }), "23503");
  EXPECT_EQ(one("select count(*)::text as v from public.part_locations where part_id = "
                "$1::bigint",
                {s(theirPart)}),
            "0");
  // Their supplier is not recorded on our purchase; the receipt still goes in.
  const auto theirSupplier = insertId(
      "insert into public.supplier (organization_id, supplier_name) values ($1, 'Theirs')", {other});
  EXPECT_EQ(receive(mine, 1, {.supplierId = theirSupplier, .unitCost = 1.00}), std::nullopt);
  // No purchase row is written for this receipt, yet the part's cost and last purchase cost both
  // become 1.
  EXPECT_EQ(ledgerOf(mine).substr(ledgerOf(mine).find(" | bought")), " | bought  | cost 1 last 1");
}

TEST_F(LedgerTest, BadQuantitiesAreRefusedOrFail) {
  const auto p = trackedPart("none");
  // Calls the procedures directly, because the service takes a double and could not pass on "abc"
  // or a null. Two of them answer with an object holding an error and the third with the bare
  // answer. Both are dumped as JSON, which is why the expected texts carry their own quotes.
  auto raw = [&](const char* procedure, Json quantity) {
    Json args = {{"p_organization_id", org_},
                 {"p_location_id", warehouse_},
                 {"p_part_id", p},
                 {"p_quantity", quantity}};
    try {
      const Json r = wait(SupaLoom::client()->rpc(procedure, args));
      return r.is_object() ? r["error"].dump() : r.dump();
    } catch (const supabase::PostgrestException& e) {
      return "error " + e.code();
    }
  };
  // 22P02 is PostgreSQL's code for text that cannot be read as the type, so "abc" fails and is not
  // refused. 1e400 is beyond the range of a double, about 1.8e308, and still has to meet the
  // ordinary limit instead of an overflow error.
  const struct {
    const char* procedure;
    Json quantity;
    const char* want;
  } cases[] = {
      {"receive_inventory", "abc", "error 22P02"},
      {"receive_inventory", "-1", "\"Quantity must be positive.\""},
      {"receive_inventory", "1e400", "\"No more than 999999 fit at Warehouse.\""},
      {"issue_inventory", "abc", "error 22P02"},
      {"issue_inventory", "-1", "\"Quantity must be positive.\""},
      {"set_quantity_at_location", "abc", "error 22P02"},
      {"set_quantity_at_location", "1e400", "\"No more than 999999 fit at Warehouse.\""},
      {"receive_inventory", nullptr, "\"Quantity must be positive.\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(raw(c.procedure, c.quantity), c.want) << c.procedure << " " << c.quantity.dump();
  // The message writes the number out with its zeros, so just its beginning is compared.
  EXPECT_TRUE(raw("issue_inventory", "1e400")
                  .starts_with("\"Insufficient stock at Warehouse (0.0 on hand, need 1000"));
  // The product overflows a double to infinity. It has to end in the same refusal as the null
  // quantity in the table.
  EXPECT_EQ(wait(inventory().receiveInventory(warehouse_, p, std::stod("1e300") * 1e300)),
            "Quantity must be positive.");
  // The part has no stock row at all, so the text starts with the total: none of the calls above
  // left even an empty row behind.
  EXPECT_EQ(ledgerOf(p), "total 0 | moves  | lots  | layers  | used  | bought  | cost 0 last -");
}

// A purchase order's lines as stored; a missing quantity or price is null.
struct OrderLine {
  // Also the line's name in the results: postingsOf and the order's not_posted list both report
  // lines by it, so it should differ between the lines of one order.
  std::string description;
  std::string part;  // the part's role, empty for a free-form line
  // On receipt a null quantity counts as 1 and a null price as 0.
  std::optional<double> quantity, unitPrice;
};

class OrderReceiptTest : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    supplier_ = insertId(
        "insert into public.supplier (organization_id, supplier_name) values ($1, 'Harbor')",
        {org_});
  }
  // A sent order of the supplier with those lines, in their order; parts by role.
  std::int64_t order(const std::vector<OrderLine>& lines,
                     const std::map<std::string, std::int64_t>& parts) {
    Json items = Json::array();
    // A role that is missing from the map makes at() throw, so a misspelt role fails the test and
    // does not turn into a free-form line.
    for (const auto& l : lines)
      items.push_back({{"description", l.description},
                       {"part_id", l.part.empty() ? Json(nullptr) : Json(parts.at(l.part))},
                       {"quantity", l.quantity ? Json(*l.quantity) : Json(nullptr)},
                       {"unit_price", l.unitPrice ? Json(*l.unitPrice) : Json(nullptr)}});
    // One statement writes the order and its lines. PostgreSQL runs the insert in i to its end
    // although the last select does not read it. The ordinality keeps the lines' ids in the order
    // of the vector, which the tests of newest-first receipt rely on.
    return std::stoll(one(
        "with o as (insert into public.purchase_orders (organization_id, po_number, supplier_id, "
        "status) values ($1, 'PO-' || gen_random_uuid(), $2::bigint, 'sent') returning id), "
        "i as (insert into public.purchase_order_items (organization_id, purchase_order_id, "
        "description, part_id, quantity, unit_price) select $1, o.id, e.v ->> 'description', "
        "(e.v ->> 'part_id')::bigint, (e.v ->> 'quantity')::float8, "
        "(e.v ->> 'unit_price')::float8 from o, jsonb_array_elements($3::jsonb) with ordinality "
        "e(v, n) order by e.n) select id::text as v from o",
        {org_, s(supplier_), items.dump()}));
  }
  // Each line of the order with what its receipt left: "posted" when a move, its layer and its
  // purchase record name each other, the line and the order's supplier.
  std::string postingsOf(std::int64_t orderId) {
    // Starts from the line's cost layer and follows it to its move and purchase; a line without a
    // layer is "not posted". The first condition that holds names the result, and a null in the
    // long comparison falls through to "purchase not linked". Two layers for one line would fail
    // the query. The order's id is checked but not printed, so two orders can be compared.
    return one(
        "select string_agg(i.description || ': ' || coalesce((select case "
        "when m.cost_layer_id is distinct from l.id then 'layer not on its move' "
        "when m.notes is distinct from 'PO #' || o.id || ' received' then 'notes ' || m.notes "
        "when h.id is null and m.purchase_history_id is null then 'posted, no purchase' "
        "when h.id = m.purchase_history_id and h.purchase_order_item_id = i.id "
        "and h.purchase_order_id = o.id and h.supplier_id = o.supplier_id "
        "and m.purchase_order_id = o.id and m.to_location_id = $2::bigint then 'posted' "
        "else 'purchase not linked' end "
        "from public.inventory_cost_layers l "
        "join public.inventory_moves m on m.id = l.inventory_move_id "
        "left join public.purchase_history h on h.id = l.purchase_history_id "
        "where l.purchase_order_item_id = i.id), 'not posted'), '; ' order by i.id) as v "
        "from public.purchase_order_items i join public.purchase_orders o "
        "on o.id = i.purchase_order_id where o.id = $1::bigint",
        {s(orderId), s(warehouse_)});
  }
  Json receiveOrder(std::int64_t orderId) {
    return wait(SupaLoom::client()->rpc("receive_purchase_order",
                                        {{"p_purchase_order_id", orderId}}));
  }

  std::int64_t supplier_ = 0;
};

// The order goes in one pass; its twin, on twin parts, a line at a time through receive_inventory
// with the newest line first. Both leave each part the same ledger, also when one part's
// purchase records cannot be written, and the stock rounded after each line (1, 1.3, 1.4), a half
// away from zero each time (2.5, then 3.5: 4, where the sum would leave 3).
TEST_F(OrderReceiptTest, AnOrderPostsWhatItsLinesReceivedOneByOneWould) {
  // The stock given here is put in place without cost layers, which matters for the expected
  // average of the plain part further down.
  const struct {
    std::string role, tracking;
    double cost;
    int stock;  // at the warehouse; -1 for no row
  } roles[] = {{"plain", "none", 2, 5},  {"fresh", "none", 3, -1}, {"lot", "lot", 1, -1},
               {"serial", "serial", 9, -1}, {"full", "none", 1, 999990}, {"half", "none", 2, 2}};
  // Of the 13 lines, freight has no part and credit has a negative quantity, so both are passed
  // over without being reported. The lot and serial lines are refused for want of a number, and
  // "full 20" because 999990 + 20 exceeds 999999. That leaves 8 to post.
  const std::vector<OrderLine> lines = {
      {"plain 2.6", "plain", 2.6, 4.00}, {"plain 1", "plain", 1, 7.60},
      {"fresh 0.4", "fresh", 0.4, 1.00}, {"fresh 0.3", "fresh", 0.3, 1.00},
      {"lot", "lot", 2, 1.00},
      {"serial", "serial", 1, 9.00},     {"full 5", "full", 5, 2.00},
      {"full 20", "full", 20, 2.00},     {"fresh unpriced", "fresh", {}, {}},
      {"freight", "", 1, 20.00},         {"credit", "plain", -1, 5.00},
      {"half a", "half", 0.5, 3.00},     {"half b", "half", 0.5, 3.00}};
  // Both rounds make new parts and new orders, so the second starts from the same stock and costs
  // as the first.
  for (const bool historyFails : {false, true}) {
    SCOPED_TRACE(historyFails ? "purchase records of the plain part fail" : "all written");
    std::map<std::string, std::int64_t> together, singly;
    for (const auto& r : roles)
      for (auto* parts : {&together, &singly}) {
        const auto p = trackedPart(r.tracking, r.cost);
        (*parts)[r.role] = p;
        if (r.stock >= 0) stock(p, "Warehouse", r.stock);
      }
    // Unlike the failures injected in the ledger tests, this one must not undo the receipt: the
    // stock, layer and move stay and just the purchase record is missing.
    if (historyFails) {
      failInsertsInto("purchase_history", together["plain"]);
      failInsertsInto("purchase_history", singly["plain"]);
    }
    const auto setWise = order(lines, together), oneByOne = order(lines, singly);

    const Json answer = receiveOrder(setWise);
    EXPECT_EQ(answer["error"], nullptr);
    EXPECT_EQ(answer["posted"], 8);
    // The names come newest line first, the order in which the lines are worked through. Because
    // "full 20" is tried before "full 5", its refusal must leave room for the smaller line to
    // post.
    EXPECT_EQ(answer["not_posted"], Json::array({"full 20", "serial", "lot"}));

    Json refusedSingly = Json::array();
    // Picks and fills in the lines as the order's receipt does: a part, a quantity above 0, 1 for
    // a missing quantity and 0 for a missing price. The sort names the table because a bare id
    // would mean the text column of the select, where "9" comes after "10".
    for (const auto& item :
         sql("select id::text as id, description, part_id::text as part, "
             "coalesce(quantity, 1)::text as quantity, coalesce(unit_price, 0)::text as cost "
             "from public.purchase_order_items where purchase_order_id = $1::bigint and part_id "
             "is not null and coalesce(quantity, 1) > 0 order by purchase_order_items.id desc",
             {s(oneByOne)})) {
      const auto refusal =
          receive(std::stoll(item["part"].get<std::string>()),
                  std::stod(item["quantity"].get<std::string>()),
                  {.notes = "PO #" + s(oneByOne) + " received",
                   .purchaseOrderId = oneByOne,
                   .purchaseOrderItemId = std::stoll(item["id"].get<std::string>()),
                   .sourceType = "po_receive",
                   .supplierId = supplier_,
                   .unitCost = std::stod(item["cost"].get<std::string>())});
      if (refusal) refusedSingly.push_back(item["description"]);
    }
    // The same lines refused; the order's own answer names them in its order above.
    auto sorted = [](Json names) {
      std::sort(names.begin(), names.end());
      return names;
    };
    EXPECT_EQ(sorted(refusedSingly), sorted(answer["not_posted"]));

    std::map<std::string, std::string> ledgers;
    for (const auto& r : roles) {
      ledgers[r.role] = ledgerOf(together[r.role]);
      EXPECT_EQ(ledgers[r.role], ledgerOf(singly[r.role])) << r.role;
    }
    // The ledgers do not show how rows refer to one another, so the links between line, move,
    // layer and purchase are compared separately.
    EXPECT_EQ(postingsOf(setWise), postingsOf(oneByOne));
    const std::string plain = historyFails ? "posted, no purchase" : "posted";
    EXPECT_EQ(postingsOf(setWise),
              "plain 2.6: " + plain + "; plain 1: " + plain +
                  "; fresh 0.4: posted; fresh 0.3: posted; lot: not posted; serial: not posted; "
                  "full 5: posted; full 20: not posted; fresh unpriced: posted; freight: not "
                  "posted; credit: not posted; half a: posted; half b: posted");
    // The plain part's last purchase is its oldest line, received last.
    EXPECT_EQ(ledgers["plain"],
              "Warehouse=9 total 9 | moves receive 1 7.6 7.6;receive 2.6 4 10.4; | lots  | "
              "layers 1>1@7.6 po_receive;2.6>2.6@4 po_receive; | used  | bought " +
                  std::string(historyFails ? "" : "1 for 7.6;3 for 10.4;") +
                  " | cost 5 last 4");
    // The unpriced line comes first, as 1 unit at 0. Rounding after each line keeps the stock at
    // 1, where the sum of 1.7 would have given 2.
    EXPECT_TRUE(ledgers["fresh"].starts_with("Warehouse=1 total 1 | moves receive 1 0 0;receive "
                                             "0.3 1 0.3;receive 0.4 1 0.4;"))
        << ledgers["fresh"];
    EXPECT_TRUE(ledgers["half"].starts_with("Warehouse=4 total 4 |")) << ledgers["half"];
    EXPECT_TRUE(ledgers["full"].starts_with("Warehouse=999995 total 999995 | moves receive 5 2 10;"))
        << ledgers["full"];
  }
}

// Two orders of the same parts, their lines in opposite orders, received at once: the second
// waits for the first instead of the two deadlocking.
TEST_F(OrderReceiptTest, TwoReceiptsOfTheSamePartsAtOnceBothPost) {
  // Forty parts make it likely that the two receipts overlap while they hold rows the other one
  // needs.
  const auto ids = sql(
      "insert into public.parts (organization_id, part_number, quantity, cost) select $1, 'T-' || "
      "gen_random_uuid(), 0, 1 from generate_series(1, 40) returning id::text as id",
      {org_});
  std::map<std::string, std::int64_t> parts;
  std::vector<OrderLine> forward;
  // The part's id serves as its role and as the line's description, which keeps both unique
  // without a second list of names.
  for (const auto& row : ids) {
    const std::string role = row["id"].get<std::string>();
    parts[role] = std::stoll(role);
    forward.push_back({role, role, 2, 1.00});
  }
  const std::vector<OrderLine> backward(forward.rbegin(), forward.rend());
  const auto first = order(forward, parts), second = order(backward, parts);
  // Both receipts are under way before the first wait. A deadlock would make PostgreSQL cancel one
  // of them, and its wait would throw.
  auto a = SupaLoom::client()->rpc("receive_purchase_order", {{"p_purchase_order_id", first}});
  auto b = SupaLoom::client()->rpc("receive_purchase_order", {{"p_purchase_order_id", second}});
  EXPECT_EQ(wait(a)["posted"], 40);
  EXPECT_EQ(wait(b)["posted"], 40);
  // Two orders of 2 make 4 for each part. A receipt that worked from a quantity read before the
  // other one finished would leave 2, so the location's stock and the part's total are both
  // checked.
  EXPECT_EQ(one("select count(*)::text as v from public.parts p join public.part_locations s on "
                "s.part_id = p.id where p.organization_id = $1::uuid and s.location_name = "
                "'Warehouse' and s.quantity = 4 and p.quantity = 4",
                {org_}),
            "40");
}

TEST_F(LedgerTest, LocationNamesAreUniqueAndPresent) {
  // A blank name and a name already taken both give an empty answer. Names are compared without
  // the spaces around them, so " Warehouse  " meets the existing Warehouse.
  EXPECT_FALSE(wait(inventory().createLocation("   ")));
  EXPECT_FALSE(wait(inventory().createLocation(" Warehouse  ")));
  const auto quoted = wait(inventory().createLocation("Bob's \"Van\" 🚐"));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(one("select name as v from public.storage_locations where id = $1::bigint",
                {s(*quoted)}),
            "Bob's \"Van\" 🚐");
  EXPECT_ANY_THROW(location(" Warehouse"));
  // An inactive location still holds its name. Warehouse therefore stays taken, and the list, now
  // led by Service Truck, passes over the inactive rows.
  sql("update public.storage_locations set is_active = false where organization_id = $1::uuid",
      {org_});
  // Only the free default name is made again.
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 1);
  EXPECT_EQ(wait(inventory().listLocations()).front().name(), "Service Truck");
}

TEST_F(LedgerTest, CustodiansAndTheLatestMovesStayInTheOrganization) {
  const auto theirs = location("Theirs", otherOrganization());
  EXPECT_EQ(wait(inventory().setLocationCustodian(userId_, warehouse_)), std::nullopt);
  // The answer for a foreign location is the same nullopt as for a successful change, so the
  // column has to be read back to see that nothing was written there.
  EXPECT_EQ(wait(inventory().setLocationCustodian(userId_, theirs)), std::nullopt);
  auto custodian = [&](std::int64_t at) {
    return one("select custodian_user_id::text as v from public.storage_locations where id = "
               "$1::bigint",
               {s(at)});
  };
  EXPECT_EQ(custodian(warehouse_), userId_);
  EXPECT_EQ(custodian(theirs), "-");
  EXPECT_EQ(wait(inventory().setLocationCustodian(std::nullopt, warehouse_)), std::nullopt);
  EXPECT_EQ(custodian(warehouse_), "-");

  const auto p = trackedPart("none");
  // Counting starts at 1 and goes up by one, so each count differs from the stock and writes a
  // move; a count of 0 or a repeated one would write none. That makes 27 moves, two more than
  // recentMoves returns, with the newest first.
  for (int i = 1; i <= 27; ++i)
    ASSERT_EQ(wait(inventory().setQuantityAtLocation(warehouse_, {}, p, i)), std::nullopt);
  const auto moves = wait(inventory().recentMoves());
  ASSERT_EQ(moves.size(), 25u);
  EXPECT_EQ(moves.front().id(), std::stoll(one("select max(id)::text as v from "
                                               "public.inventory_moves where part_id = $1::bigint",
                                               {s(p)})));
  // From here on the service has no organization to work in, so this part stays at the end.
  // Reading then gives an empty list, while a change is refused with a text.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(inventory().recentMoves()).empty());
  EXPECT_EQ(wait(inventory().setLocationCustodian(userId_, warehouse_)), "Not signed in.");
}

}  // namespace
}  // namespace app
