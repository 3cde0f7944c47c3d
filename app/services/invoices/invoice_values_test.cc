// The pure rules of invoices and change orders: numbers, statuses and the rounding of tax.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/change_orders/change_order_service.h"
#include "app/services/invoices/invoice_service.h"

namespace app {
namespace {

TEST(InvoiceValues, StatusesNormalise) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Completed ", "paid"},   {"OPEN", "sent"},      {"unpaid", "sent"},
      {"refunded", "draft"},      {"", "draft"},         {"canceled", "canceled"},
      {"Cancelled", "cancelled"}, {"overdue", "overdue"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(InvoiceService::normalizeStatus(in), out) << in;
}

TEST(InvoiceValues, TaxRoundsToCentsWithHalvesAwayFromZero) {
  struct Case {
    const char *subtotal, *rate, *tax;
  };
  for (const Case& c : std::vector<Case>{{"100", "0.0825", "8.25"},
                                         {"0.5", "0.25", "0.13"},  // exactly 0.125
                                         {"-0.5", "0.25", "-0.13"},
                                         {"19.99", "0.07", "1.40"},
                                         {"1.005", "1", "1.01"},  // the double sits below the half
                                         {"10", "0", "0.00"}})
    EXPECT_EQ(InvoiceService::taxFor(*Money::parse(c.subtotal), *Money::parse(c.rate)).toString(2),
              c.tax)
        << c.subtotal;
}

TEST(InvoiceValues, NumbersDropTheLeadingDigits) {
  EXPECT_EQ(InvoiceService::invoiceNumberFor(1'767'225'600'123), "INV-25600123");
  EXPECT_EQ(ChangeOrderService::changeNumber(42, 7), "CO-42-007");
  EXPECT_EQ(ChangeOrderService::changeNumber(42, 1000), "CO-42-1000");
}

}  // namespace
}  // namespace app
