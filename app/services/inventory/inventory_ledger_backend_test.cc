// Receipts, issues and counted quantities through the backend procedures: the refusals in order,
// whole amounts recorded everywhere, lots, cost layers and the rolled average, a failure inside
// a procedure keeping nothing, two issues of the last units at once, and other organizations'
// rows out of reach.
#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/inventory/fifo_cases.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class LedgerTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    warehouse_ = location("Warehouse");
  }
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
    auto list = [&](const std::string& query) {
      std::string out;
      for (const auto& r : sql(query, {id})) out += r["v"].get<std::string>() + ";";
      return out;
    };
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
    std::string out;
    for (const auto& r :
         sql("select move_type || ' ' || quantity || coalesce(' ' || unit_cost || ' ' || "
             "extended_cost, '') as v from public.inventory_moves where part_id = $1::bigint "
             "order by id",
             {s(p)})) {
      std::string v = r["v"].get<std::string>();
      if (!costs) v = v.substr(0, v.find(' ', v.find(' ') + 1));
      out += v + ";";
    }
    return out;
  }
  std::optional<std::string> receive(std::int64_t p, double quantity, ReceiptDetails d = {}) {
    return wait(inventory().receiveInventory(warehouse_, p, quantity, std::move(d)));
  }
  // A trigger that fails every insert of this part into the table, dropped with the test.
  void failInsertsInto(const std::string& table, std::int64_t p) {
    const std::string fn = "public.fail_" + table + "_" + s(p);
    sql("create function " + fn +
        "() returns trigger language plpgsql as $$ begin if new.part_id = " + s(p) +
        " then raise exception 'injected failure'; end if; return new; end $$");
    sql("create trigger fail_" + s(p) + " before insert on public." + table +
        " for each row execute function " + fn + "()");
    cleanups_.push_back("drop function " + fn + " cascade");
  }
  void TearDown() override {
    for (const auto& c : cleanups_) sql(c);
    InventoryFixture::TearDown();
  }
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

TEST_F(LedgerTest, TheBackendWalkGivesWhatTheAllocationGives) {
  for (const auto& c : testing::fifoCases()) {
    Json layers = Json::array();
    for (const auto& l : c.layers)
      layers.push_back({{"id", l.id}, {"qty_remaining", l.qtyRemaining}, {"unit_cost", l.unitCost}});
    const Json r = wait(SupaLoom::client()->rpc("allocate_fifo",
                                                {{"p_layers", layers}, {"p_quantity", c.quantity}}));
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

TEST_F(LedgerTest, ReceiptsRecordOneWholeAmountEverywhere) {
  const auto p = trackedPart("lot", 4.00);
  const struct {
    double quantity;
    ReceiptDetails details;
    std::optional<std::string> want;
  } cases[] = {
      {2, {}, "Lot number is required for this part."},
      {-1, {.lotNumber = "L1"}, "Quantity must be positive."},
      {0.4, {.lotNumber = "L1"}, "Quantity must be positive."},
      {2.6,
       {.expiryDate = "2027-01-31", .lotNumber = " L1 ", .sourceType = "po_receive",
        .unitCost = 10.00},
       std::nullopt},
      {2, {.expiryDate = "2027-03-01", .lotNumber = "L1", .unitCost = 12.00}, std::nullopt},
      {999995, {.lotNumber = "L1", .unitCost = 1.00}, "No more than 999999 fit at Warehouse."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(receive(p, c.quantity, c.details), c.want) << c.quantity;
  // 3 at 10, then 2 at 12: one lot row with the later expiry, two purchases, cost 10.8.
  EXPECT_EQ(ledgerOf(p),
            "Warehouse=5 total 5 | moves receive 3 10 30;receive 2 12 24; | lots "
            "L1/-=5 2027-03-01; | layers 3>3@10 po_receive;2>2@12 manual_receive; | used  | "
            "bought 3 for 30;2 for 24; | cost 10.8 last 12");
  EXPECT_EQ(events("inventory_received"),
            (std::vector<Json>{{{"part_id", p}, {"location_id", warehouse_}, {"quantity", 3.0}},
                               {{"part_id", p}, {"location_id", warehouse_}, {"quantity", 2.0}}}));

  const auto serial = trackedPart("serial");
  EXPECT_EQ(receive(serial, 2, {.serialNumber = "S-1"}),
            "Serial-tracked parts must be received one at a time.");
  EXPECT_EQ(receive(serial, 1, {.serialNumber = "S-1"}), std::nullopt);
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, serial, "S-1", 2)).error,
            "Insufficient stock at Warehouse (1.0 on hand, need 2.0).");
}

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
  const auto issued = wait(inventory().issueInventory(warehouse_, "Build", p, std::nullopt, 7));
  EXPECT_EQ(issued.error, std::nullopt);
  EXPECT_NEAR(issued.unitCost, 74.0 / 7, 1e-9);
  EXPECT_EQ(issued.lotId, std::nullopt);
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
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, lotted, std::nullopt, 3,
                                            std::nullopt, "A"))
                .error,
            "Lot/serial not found for this part.");
  EXPECT_EQ(wait(inventory().issueInventory(warehouse_, std::nullopt, lotted, std::nullopt, 1,
                                            std::nullopt, "Z"))
                .error,
            "Lot/serial not found for this part.");
  EXPECT_EQ(ledgerOf(lotted), before);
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
  ASSERT_EQ(receive(p, 4, {.lotNumber = "L", .unitCost = 2.00}), std::nullopt);
  const std::string before = ledgerOf(p);
  failInsertsInto("inventory_cost_layers", p);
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
  EXPECT_EQ(ledgerOf(p), before);
}

TEST_F(LedgerTest, TwoIssuesOfTheLastUnitsAtOnceTakeThemOnce) {
  const auto p = trackedPart("none");
  ASSERT_EQ(receive(p, 3, {.unitCost = 1.00}), std::nullopt);
  auto first = inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 3);
  auto second = inventory().issueInventory(warehouse_, std::nullopt, p, std::nullopt, 3);
  std::vector<std::optional<std::string>> errors{wait(first).error, wait(second).error};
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
  EXPECT_EQ(thrownCode([&] { receive(theirPart, 1, {.unitCost = 1.00}); }), "23503");
  EXPECT_EQ(one("select count(*)::text as v from public.part_locations where part_id = "
                "$1::bigint",
                {s(theirPart)}),
            "0");
  // Their supplier is not recorded on our purchase; the receipt still goes in.
  const auto theirSupplier = insertId(
      "insert into public.supplier (organization_id, supplier_name) values ($1, 'Theirs')", {other});
  EXPECT_EQ(receive(mine, 1, {.supplierId = theirSupplier, .unitCost = 1.00}), std::nullopt);
  EXPECT_EQ(ledgerOf(mine).substr(ledgerOf(mine).find(" | bought")), " | bought  | cost 1 last 1");
}

TEST_F(LedgerTest, BadQuantitiesAreRefusedOrFail) {
  const auto p = trackedPart("none");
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
  EXPECT_TRUE(raw("issue_inventory", "1e400")
                  .starts_with("\"Insufficient stock at Warehouse (0.0 on hand, need 1000"));
  EXPECT_EQ(wait(inventory().receiveInventory(warehouse_, p, std::stod("1e300") * 1e300)),
            "Quantity must be positive.");
  EXPECT_EQ(ledgerOf(p), "total 0 | moves  | lots  | layers  | used  | bought  | cost 0 last -");
}

TEST_F(LedgerTest, LocationNamesAreUniqueAndPresent) {
  EXPECT_FALSE(wait(inventory().createLocation("   ")));
  EXPECT_FALSE(wait(inventory().createLocation(" Warehouse  ")));
  const auto quoted = wait(inventory().createLocation("Bob's \"Van\" 🚐"));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(one("select name as v from public.storage_locations where id = $1::bigint",
                {s(*quoted)}),
            "Bob's \"Van\" 🚐");
  EXPECT_ANY_THROW(location(" Warehouse"));
  sql("update public.storage_locations set is_active = false where organization_id = $1::uuid",
      {org_});
  // Only the free default name is made again.
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 1);
  EXPECT_EQ(wait(inventory().listLocations()).front().name(), "Service Truck");
}

}  // namespace
}  // namespace app
