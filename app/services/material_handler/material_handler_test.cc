// The pick-run records and the service's checks that need no backend.
#include <gtest/gtest.h>

#include "app/services/material_handler/material_handler_service.h"

namespace app {
namespace {

using Service = MaterialHandlerService;

// Quantities come in the order requested, picked, dropped. The locations default to none and the
// part to 1, so a test spells out only what it depends on.
MaterialPickLine lineOf(std::int64_t id, double requested, double picked, double dropped,
                        std::optional<std::int64_t> from = std::nullopt,
                        std::optional<std::int64_t> to = std::nullopt, std::int64_t part = 1) {
  MaterialPickLine l;
  l.id = id;
  l.partId = part;
  l.requestedQty = requested;
  l.pickedQty = picked;
  l.droppedQty = dropped;
  l.fromLocationId = from;
  l.toLocationId = to;
  return l;
}

// Reduces lines to their ids, so one comparison checks both which lines came back and in what
// order.
std::vector<std::int64_t> ids(const std::vector<MaterialPickLine>& lines) {
  std::vector<std::int64_t> out;
  for (const auto& l : lines) out.push_back(l.id);
  return out;
}

TEST(MaterialPickLineTest, RemainingQuantitiesAndStates) {
  // Neither remainder goes below zero. In the last row a picked quantity of -1 counts as 0, so 5
  // are left to pick, not 6. A line is done only when nothing is left on either side.
  struct Case {
    double requested, picked, dropped;
    double toPick, toDrop;
    bool pick, hand, done;
  } cases[] = {
      {10, 0, 0, 10, 0, true, false, false},
      {10, 4, 0, 6, 4, true, true, false},   // partly picked: both
      {10, 10, 3, 0, 7, false, true, false},
      {10, 10, 10, 0, 0, false, false, true},
      {10, 12, 0, 0, 12, false, true, false},  // over-picked clamps to zero
      {5, 3, 4, 2, 0, true, false, false},     // more dropped than picked
      {5, -1, 0, 5, 0, true, false, false},
  };
  for (const auto& c : cases) {
    const auto l = lineOf(1, c.requested, c.picked, c.dropped);
    // Names the failing row by its three quantities, as all rows share the same expectations.
    SCOPED_TRACE(testing::Message() << c.requested << "/" << c.picked << "/" << c.dropped);
    EXPECT_DOUBLE_EQ(l.remainingToPick(), c.toPick);
    EXPECT_DOUBLE_EQ(l.remainingToDrop(), c.toDrop);
    EXPECT_EQ(l.toPick(), c.pick);
    EXPECT_EQ(l.inHand(), c.hand);
    EXPECT_EQ(l.done(), c.done);
  }
}

TEST(MaterialPickLineTest, FromMapDefaultsAndWidening) {
  // The whole number 5 must widen to a double, and a null picked_qty must read as zero just like
  // the absent dropped_qty.
  const auto l = MaterialPickLine::fromMap(
      {{"id", 3}, {"pick_run_id", 9}, {"part_id", 42}, {"requested_qty", 5},
       {"picked_qty", nullptr}, {"from_location_name", "Warehouse"}});
  EXPECT_EQ(l.id, 3);
  EXPECT_EQ(l.pickRunId, 9);
  EXPECT_DOUBLE_EQ(l.requestedQty, 5.0);
  EXPECT_DOUBLE_EQ(l.pickedQty, 0.0);
  EXPECT_DOUBLE_EQ(l.droppedQty, 0.0);
  EXPECT_EQ(l.fromLocationName, "Warehouse");
  EXPECT_FALSE(l.toLocationId);
  // Here part_id and requested_qty are both missing, which must throw rather than give a line
  // filled with zeros.
  EXPECT_THROW(MaterialPickLine::fromMap({{"id", 3}, {"pick_run_id", 9}}), base::JsonTypeError);

  // Three ways of having no value, each giving the default: an empty mode, a null status and an
  // absent title.
  const auto empty = MaterialPickRun::fromMap({{"id", 7}, {"mode", ""}, {"status", nullptr}}, {});
  EXPECT_EQ(empty.mode, "multi_area");
  EXPECT_EQ(empty.status, "open");
  EXPECT_EQ(empty.title, "Pick");
  const auto run = MaterialPickRun::fromMap(
      {{"id", 7}, {"mode", "build"}, {"status", "dropping"}, {"title", "Build BO-1"}},
      {lineOf(1, 2, 2, 2), lineOf(2, 2, 1, 0), lineOf(3, 1, 0, 0)});
  EXPECT_EQ(run.title, "Build BO-1");
  // The first line is fully dropped; the half-picked one and the untouched one are pending.
  EXPECT_EQ(run.pendingCount(), 2);
}

TEST(MaterialHandlerChecksTest, PickAndDropQuantities) {
  // This line has 6 left to pick, and the next has 3 in hand.
  const auto picking = lineOf(1, 10, 4, 0);
  const auto dropping = lineOf(2, 5, 3, 0);
  struct Case {
    bool drop;
    // A reference is enough even for the lines made inside the table: brace initialization of an
    // aggregate extends such temporaries to the life of cases.
    const MaterialPickLine& line;
    double qty;
    std::optional<std::string> error;
  } cases[] = {
      {false, picking, 0, "Pick quantity must be more than zero."},
      {false, picking, -1, "Pick quantity must be more than zero."},
      {false, picking, 7, "Cannot pick more than 10.0."},
      {false, picking, 6.0005, std::nullopt},
      {false, picking, 6, std::nullopt},
      {false, lineOf(3, 2.5, 0, 0), 3, "Cannot pick more than 2.5."},
      {true, dropping, 0, "Drop-off quantity must be more than zero."},
      {true, dropping, -2, "Drop-off quantity must be more than zero."},
      {true, dropping, 4, "Only 3.0 is still in hand for this line."},
      {true, dropping, 3.0005, std::nullopt},
      {true, lineOf(4, 5, 2.5, 0), 3, "Only 2.5 is still in hand for this line."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qty);
    // The drop flag chooses the check, so both share one table; the sentences are compared whole,
    // including the ".0" that whole quantities carry.
    EXPECT_EQ(c.drop ? Service::validateDropQty(c.line, c.qty)
                     : Service::validatePickQty(c.line, c.qty),
              c.error);
  }
}

TEST(MaterialHandlerChecksTest, CandidateLists) {
  MaterialPickRun run;
  run.lines = {
      lineOf(6, 4, 0, 0, 1, 10, /*part=*/42), lineOf(5, 4, 4, 0, 1, 11, 42),
      lineOf(4, 2, 1, 0, 1, 10, 7),           lineOf(3, 2, 0, 0, 2, 10, 42),
      lineOf(2, 3, 3, 3, 1, 10, 7),           lineOf(1, 1, 0, 0, std::nullopt, 10, 9),
  };
  EXPECT_EQ(ids(Service::pickCandidates(run, 42)), (std::vector<std::int64_t>{6, 3}));
  EXPECT_TRUE(Service::pickCandidates(run, 99).empty());

  EXPECT_EQ(ids(Service::nearbyPending(run, run.lines[0])), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(Service::nearbyPending(run, run.lines[5]).empty());  // no pick location

  EXPECT_EQ(ids(Service::dropCandidates(run, std::nullopt)), (std::vector<std::int64_t>{5, 4}));
  EXPECT_EQ(ids(Service::dropCandidates(run, 10)), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(ids(Service::dropCandidates(run, 11)), (std::vector<std::int64_t>{5}));
  // No in-hand line is planned for 99, so the full in-hand list comes back, not an empty one.
  EXPECT_EQ(ids(Service::dropCandidates(run, 99)), (std::vector<std::int64_t>{5, 4}));
}

}  // namespace
}  // namespace app
