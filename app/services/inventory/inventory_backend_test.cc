// Stock locations and transfers against the local backend: the default places made once, the
// refusals of a transfer, whole units moved with the part's total kept, and a transfer that fails
// part-way moving nothing.
#include "app/services/inventory/inventory_service.h"

#include <gtest/gtest.h>

#include "app/services/inventory/inventory_backend_fixture.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using InventoryTest = testing::InventoryFixture;

// The call returns how many locations the organization has, not how many it made: the second call
// still answers 2, and a location added by hand raises the answer to 3.
TEST_F(InventoryTest, DefaultLocationsAreMadeOnceAndCountedAfterwards) {
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 2);
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 2);
  // The padding is part of the test: the name is listed below as "Cart", without the spaces, and
  // with the type "other" as none was given.
  const auto cart = wait(inventory().createLocation("  Cart "));
  ASSERT_TRUE(cart);
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 3);

  std::vector<std::string> listed;
  const auto locations = wait(inventory().listLocations());
  for (const auto& l : locations) listed.push_back(l.name() + ":" + l.locationType());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"Warehouse:warehouse", "Service Truck:truck", "Cart:other"}));
  EXPECT_EQ(wait(inventory().listLocations()).back().id(), *cart);

  // Clearing the organization turns each call into an empty answer, not an exception.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(inventory().ensureDefaultLocations()), 0);
  EXPECT_FALSE(wait(inventory().createLocation("Van")));
  EXPECT_TRUE(wait(inventory().listLocations()).empty());
}

TEST_F(InventoryTest, TransferRefusesWhatItCannotMoveAndWritesNothing) {
  const auto warehouse = location("Warehouse"), truck = location("Truck");
  // A shelf of another organization is tried both as source and as destination. It must read as
  // not found, the same as one that does not exist.
  const auto theirs = location("Their shelf", otherOrganization());
  const auto p = part(2);
  stock(p, "Warehouse", 2);
  // The refusals cover more than the obvious shortages. Truck has no stock row at all, which must
  // count as 0.0 available, and 0.4 is above zero yet refused as not positive because it rounds to
  // no whole unit.
  const struct {
    std::int64_t from, to;
    double quantity;
    const char* want;
  } cases[] = {
      {warehouse, warehouse, 1, "Source and destination must differ."},
      {warehouse, theirs, 1, "Location not found."},
      {theirs, truck, 1, "Location not found."},
      {warehouse, truck, 3, "Only 2.0 available at Warehouse."},
      {truck, warehouse, 1, "Only 0.0 available at Truck."},
      {warehouse, truck, 2.5, "Only 2.0 available at Warehouse."},
      {warehouse, truck, 0.4, "Quantity must be positive."},
      {warehouse, truck, -1, "Quantity must be positive."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wait(inventory().transferInventory(c.from, p, c.to, c.quantity)), c.want) << c.want;

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(inventory().transferInventory(warehouse, p, truck, 1)), "Not signed in.");
  // Checked once after the whole table, so a single refused transfer that wrote stock, a journal
  // row or an event would show here.
  EXPECT_EQ(stockOf(p), "Warehouse=2 total 2");
  EXPECT_EQ(moves(), 0);
  EXPECT_TRUE(events("inventory_transferred").empty());
}

TEST_F(InventoryTest, TransferMovesWholeUnitsAndKeepsThePartsTotal) {
  const auto warehouse = location("Warehouse"), truck = location("Truck");
  const auto p = part(5);
  stock(p, "Warehouse", 5);
  const auto job = insertId(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-1', 'Lift')",
      {org_});

  // 1.6 is rounded to 2 whole units before it moves, so 5 in the warehouse become 3 and the truck,
  // which had no stock row, gains one with 2.
  EXPECT_EQ(wait(inventory().transferInventory(warehouse, p, truck, 1.6, "0123", job, "Load")),
            std::nullopt);
  EXPECT_EQ(stockOf(p), "Truck=2 Warehouse=3 total 5");
  EXPECT_EQ(wait(inventory().transferInventory(truck, p, warehouse, 2)), std::nullopt);
  // The emptied truck row stays with quantity 0 and is not deleted. The part's total is 5
  // throughout, as a transfer only shifts stock between places.
  EXPECT_EQ(stockOf(p), "Truck=0 Warehouse=5 total 5");

  // Numbers are cast to text and nulls become "-", so each row compares as plain strings. The
  // author is compared inside the query and comes back as "true" for the signed-in user.
  const auto journal =
      sql("select move_type, from_location_id::text as f, to_location_id::text as t, "
          "quantity::text as q, coalesce(barcode_scanned, '-') as b, coalesce(notes, '-') as n, "
          "coalesce(job_id::text, '-') as j, (created_by = $2::uuid)::text as by "
          "from public.inventory_moves where organization_id = $1::uuid order by id",
          {org_, userId_});
  EXPECT_EQ(journal, (Json{{{"move_type", "transfer"},
                            {"f", s(warehouse)},
                            {"t", s(truck)},
                            {"q", "2"},
                            {"b", "0123"},
                            {"n", "Load"},
                            {"j", s(job)},
                            {"by", "true"}},
                           {{"move_type", "transfer"},
                            {"f", s(truck)},
                            {"t", s(warehouse)},
                            {"q", "2"},
                            {"b", "-"},
                            {"n", "-"},
                            {"j", "-"},
                            {"by", "true"}}}));
  // Events carry the 2 units that moved, not the 1.6 asked for, in the order the transfers were
  // made.
  EXPECT_EQ(
      events("inventory_transferred"),
      (std::vector<Json>{{{"part_id", p}, {"from", warehouse}, {"to", truck}, {"quantity", 2.0}},
                         {{"part_id", p}, {"from", truck}, {"to", warehouse}, {"quantity", 2.0}}}));
}

TEST_F(InventoryTest, ATransferThatFailsPartWayMovesNothing) {
  const auto warehouse = location("Warehouse"), truck = location("Truck");
  const auto p = part(4);
  stock(p, "Warehouse", 4);
  const std::string other = otherOrganization();
  // The job exists but belongs to another organization, so it passes as an id and is refused only
  // when tied to this organization's journal row.
  const auto theirJob = insertId(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-9', 'Theirs')",
      {other});
  // The journal row is refused (the job is not this organization's) after the stock changed.
  try {
    wait(inventory().transferInventory(warehouse, p, truck, 3, std::nullopt, theirJob));
    // Without this the test would pass quietly if no exception came.
    ADD_FAILURE() << "the transfer went through";
  } catch (const supabase::PostgrestException& e) {
    // 23503 is PostgreSQL's code for a foreign key violation, which proves the failure came from
    // the job reference and not from an earlier refusal.
    EXPECT_EQ(e.code(), "23503") << e.message();
  }
  // The full 4 units back in the warehouse, and no truck row, show that the stock change was
  // undone together with the journal row.
  EXPECT_EQ(stockOf(p), "Warehouse=4 total 4");
  EXPECT_EQ(moves(), 0);
  EXPECT_TRUE(events("inventory_transferred").empty());
}

}  // namespace
}  // namespace app
