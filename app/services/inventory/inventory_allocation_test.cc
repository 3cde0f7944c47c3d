// An allocation row read into its record: the columns that must be there and of the right kind,
// and the ones read when present.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/inventory/inventory_allocation_service.h"

namespace app {
namespace {

using base::Json;

// The first half fills the columns the reader knows and checks the record field by field; the
// second runs smaller rows through a table, to separate what is refused from what merely reads as
// absent.
TEST(InventoryAllocationTest, FromMapReadsTheRowAndRefusesBadKeysAndQuantities) {
  const Json full = {{"id", 7},
                     {"part_id", 12},
                     {"quantity", 2.5},
                     {"source_type", "sales_order"},
                     {"source_id", 40},
                     {"status", "open"},
                     {"need_by", "2026-12-24"},
                     {"notes", "SO #40 line 3"},
                     {"part_number", "BR-10"},
                     {"description", "Bracket"}};
  const auto a = InventoryAllocation::fromMap(full);
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.partId, 12);
  // 2.5 has an exact binary form, so plain equality holds without a tolerance.
  EXPECT_EQ(a.quantity, 2.5);
  EXPECT_EQ(a.sourceType, "sales_order");
  EXPECT_EQ(a.sourceId, 40);
  EXPECT_EQ(a.status, "open");
  // Stops the test here when the date was not read, since the next check dereferences it.
  ASSERT_TRUE(a.needBy);
  EXPECT_EQ((std::tuple{a.needBy->year(), a.needBy->month(), a.needBy->day()}),
            (std::tuple{2026, 12, 24}));
  EXPECT_EQ(a.notes, "SO #40 line 3");
  EXPECT_EQ(a.partNumber, "BR-10");
  EXPECT_EQ(a.description, "Bracket");

  // The last flag counts only for rows that are accepted; refused rows carry false there and it is
  // not compared.
  const struct {
    const char* name;
    Json row;
    bool throws;
    bool hasNeedBy;
  } cases[] = {
      {"only the required columns", {{"id", 1}, {"part_id", 2}, {"quantity", 6}}, false, false},
      {"a null need-by",
       {{"id", 1}, {"part_id", 2}, {"quantity", 1}, {"need_by", nullptr}},
       false,
       false},
      {"an unreadable need-by",
       {{"id", 1}, {"part_id", 2}, {"quantity", 1}, {"need_by", "soon"}},
       false,
       false},
      {"a need-by with a time",
       {{"id", 1}, {"part_id", 2}, {"quantity", 1}, {"need_by", "2026-12-24T10:00:00Z"}},
       false,
       true},
      {"id as text", {{"id", "1"}, {"part_id", 2}, {"quantity", 1}}, true, false},
      {"id fractional", {{"id", 1.5}, {"part_id", 2}, {"quantity", 1}}, true, false},
      {"no part", {{"id", 1}, {"quantity", 1}}, true, false},
      {"part null", {{"id", 1}, {"part_id", nullptr}, {"quantity", 1}}, true, false},
      {"quantity as text", {{"id", 1}, {"part_id", 2}, {"quantity", "3"}}, true, false},
      {"no quantity", {{"id", 1}, {"part_id", 2}}, true, false},
      {"not an object", Json::array({1, 2}), true, false},
  };
  for (const auto& c : cases) {
    // A refused row yields no record to inspect, so the loop moves on once the exception type is
    // checked. The streamed name tells which row failed.
    if (c.throws) {
      EXPECT_THROW(InventoryAllocation::fromMap(c.row), std::invalid_argument) << c.name;
      continue;
    }
    const auto read = InventoryAllocation::fromMap(c.row);
    EXPECT_EQ(read.needBy.has_value(), c.hasNeedBy) << c.name;
    // No row in the table has a source type, so the field must stay empty and not turn into an
    // empty string.
    EXPECT_FALSE(read.sourceType) << c.name;
  }
}

}  // namespace
}  // namespace app
