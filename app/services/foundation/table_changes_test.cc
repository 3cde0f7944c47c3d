// Table notices held by batches: each held table is raised once when the last batch ends, nested
// batches end together, and a batch that never ends holds its notices only for a while.
#include "app/services/foundation/table_changes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/services/foundation/testing/notice_counter.h"
#include "base/clock.h"

namespace app {
namespace {

TEST(TableChangesTest, BatchesRaiseEachHeldTableOnceWhenTheLastEnds) {
  testing::NoticeCounter parts("batch-parts"), orders("batch-orders"), other("batch-other");
  std::optional<TableChanges::Batch> outer;
  outer.emplace();
  {
    const TableChanges::Batch inner;
    for (int i = 0; i < 3; ++i) TableChanges::raise("batch-parts");
    TableChanges::raise("batch-orders");
  }
  EXPECT_EQ(parts.count + orders.count, 0) << "the outer batch still holds them";
  outer.reset();
  EXPECT_EQ(parts.count, 1);
  EXPECT_EQ(orders.count, 1);
  EXPECT_EQ(other.count, 0);
  TableChanges::raise("batch-parts");
  EXPECT_EQ(parts.count, 2) << "no batch: raised at once";
}

TEST(TableChangesTest, ABatchThatNeverEndsHoldsItsNoticesOnlyForAWhile) {
  base::FakeClock clock;
  testing::NoticeCounter parts("batch-stuck");
  {
    const TableChanges::Batch stuck;
    TableChanges::raise("batch-stuck");
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(parts.count, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(parts.count, 1);
    TableChanges::raise("batch-stuck");
  }
  EXPECT_EQ(parts.count, 2) << "the end raises what came after";
  EXPECT_FALSE(clock.hasPendingTimers());
}

}  // namespace
}  // namespace app
