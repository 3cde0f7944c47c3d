// Request and line rows with their gaps, and request numbers.
#include "app/services/rfq/rfq_records.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(RfqRecordsTest, RowsFillTheirGaps) {
  // A null value counts as an absent one, so the defaults apply to both.
  const PurchaseRfq bare = PurchaseRfq::fromMap({{"id", 3}, {"status", nullptr}, {"rfq_number", nullptr}});
  EXPECT_EQ(bare.status, "draft");
  EXPECT_EQ(bare.rfqNumber, "");
  EXPECT_FALSE(bare.supplierName);
  const PurchaseRfq full = PurchaseRfq::fromMap({{"id", 4},
                                                 {"status", "quoted"},
                                                 {"supplier_id", 9},
                                                 {"due_date", "2024-03-05"},
                                                 {"supplier", {{"supplier_name", "Acme"}}}});
  EXPECT_EQ(full.supplierName, "Acme");
  ASSERT_TRUE(full.dueDate);
  EXPECT_EQ(full.dueDate->day(), 5);
  // An unreadable date is dropped and the row is kept.
  EXPECT_FALSE(PurchaseRfq::fromMap({{"id", 4}, {"due_date", "soon"}}).dueDate);

  const PurchaseRfqItem line = PurchaseRfqItem::fromMap({{"id", 1}, {"rfq_id", 4}});
  EXPECT_EQ(line.quantity, 1);
  EXPECT_EQ(line.description, "");
  EXPECT_FALSE(line.quotedUnitPrice);

  // Without an id there is no record to build, whatever else the row holds.
  EXPECT_THROW(PurchaseRfq::fromMap({{"rfq_number", "RFQ-1"}}), std::exception);
  // No field keeps the notes, yet their type is still checked.
  EXPECT_THROW(PurchaseRfq::fromMap({{"id", 1}, {"notes", 5}}), std::exception);
  // The line's rfq_id is checked too: the text "4" is not accepted as an integer.
  EXPECT_THROW(PurchaseRfqItem::fromMap({{"id", 1}, {"rfq_id", "4"}}), std::exception);
}

TEST(RfqRecordsTest, NumbersDropTheFirstFiveDigits) {
  // The first digit kept is a zero, which shows that the number is cut as text and not calculated.
  EXPECT_EQ(rfqNumberAt(1766203200123), "RFQ-03200123");
  EXPECT_EQ(rfqNumberAt(1700000000001), "RFQ-00000001");
}

}  // namespace
}  // namespace app
