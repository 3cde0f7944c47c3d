// Sales order rows as read, open quantities, the margin arithmetic and document numbers.
#include <gtest/gtest.h>

#include "app/services/sales_orders/sales_order_records.h"

namespace app {
namespace {

using base::Json;

// Absent columns and columns of the wrong type are different cases: the first take a default, the
// second raise.
TEST(SalesOrderRecords, ReadersTakeDefaultsAndRefuseWrongTypes) {
  const SalesOrderItem bare = SalesOrderItem::fromMap({{"id", 1}, {"sales_order_id", 2}});
  EXPECT_EQ(bare.quantity, 1);
  EXPECT_EQ(bare.unitPrice, 0);
  EXPECT_EQ(bare.description, "");
  EXPECT_EQ(bare.openQty(), 1);

  // An unreadable date is the exception to that: it is text, so the type is right, and the field
  // just stays empty.
  const SalesOrder order = SalesOrder::fromMap(
      {{"id", 5}, {"order_number", "SO-1"}, {"required_date", "not a date"}, {"client_id", 3}});
  EXPECT_EQ(order.status, "open");
  EXPECT_FALSE(order.requiredDate);
  EXPECT_TRUE(SalesOrder::fromMap({{"id", 5}, {"required_date", "2026-06-30"}}).requiredDate);

  // client_id is not kept in the struct, yet its type is still checked, so a number sent as text
  // raises.
  EXPECT_THROW(SalesOrder::fromMap({{"id", 5}, {"client_id", "3"}}), base::JsonTypeError);
  // A line without its order's id is refused, like one without its own.
  EXPECT_THROW(SalesOrderItem::fromMap({{"id", 1}}), base::JsonTypeError);
  EXPECT_THROW(Shipment::fromMap({{"id", 1}, {"freight_amount", "12"}}), base::JsonTypeError);
  EXPECT_EQ(Shipment::fromMap({{"id", 1}, {"freight_amount", 12}}).shipmentNumber, "");
}

// Shipping 7 of 5 leaves 0 open, not -2, so an excess on one line never looks like a negative
// need.
TEST(SalesOrderRecords, OpenQuantityNeverGoesBelowZero) {
  struct Case {
    double quantity, shipped, open;
  } cases[] = {{5, 0, 5}, {5, 2, 3}, {5, 5, 0}, {5, 7, 0}, {1, 0.99995, 0.00005}};
  for (const auto& c : cases) {
    SalesOrderItem i;
    i.quantity = c.quantity;
    i.shippedQty = c.shipped;
    // 1 - 0.99995 has no exact binary value, hence a comparison within 1e-12.
    EXPECT_NEAR(i.openQty(), c.open, 1e-12) << c.quantity << " - " << c.shipped;
  }
}

// With a revenue of 0 the margin is still -10 but the percentage is 0. With a revenue of 200 and
// costs of 300 the loss shows as -100 / 200 = -50 percent.
TEST(SalesOrderRecords, MarginAndItsPercentage) {
  struct Case {
    double revenue, material, labor, freight, margin, pct;
  } cases[] = {{1000, 400, 250, 50, 300, 30}, {0, 10, 0, 0, -10, 0}, {200, 300, 0, 0, -100, -50}};
  for (const auto& c : cases) {
    const SoMarginLine line{.orderNumber = "SO-1", .revenue = c.revenue, .materialCost = c.material,
                            .laborCost = c.labor, .freight = c.freight};
    EXPECT_DOUBLE_EQ(line.margin(), c.margin);
    EXPECT_DOUBLE_EQ(line.marginPct(), c.pct);
  }
}

// The first reading has a zero right after the cut, which stays because the number is cut as text.
TEST(SalesOrderRecords, DocumentNumbersKeepTheClocksLastEightDigits) {
  EXPECT_EQ(documentNumber("SO-", 1766203200123), "SO-03200123");
  EXPECT_EQ(documentNumber("SH-", 1700000000001), "SH-00000001");
  EXPECT_EQ(documentNumber("SO-", 1766203200123).size(), 11u);
}

}  // namespace
}  // namespace app
