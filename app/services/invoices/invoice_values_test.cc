// The pure rules of invoices and change orders: numbers, statuses, the rounding of tax, balances,
// the status money gives, write-off checks and lines, and the accounting events of a status.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/services/change_orders/change_order_service.h"
#include "app/services/invoices/invoice_service.h"

namespace app {
namespace {

// Matching ignores case and surrounding blanks, so "  Completed " is stored as "paid". Texts that
// no rule knows, such as "refunded", and the empty text both become "draft", so any input gives a
// storable status.
TEST(InvoiceValues, StatusesNormalise) {
  // The two spellings of canceled are kept apart as given: neither is folded into the other, so
  // code that tests for this state has to accept both.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Completed ", "paid"},   {"OPEN", "sent"},      {"unpaid", "sent"},
      {"refunded", "draft"},      {"", "draft"},         {"canceled", "canceled"},
      {"Cancelled", "cancelled"}, {"overdue", "overdue"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(InvoiceService::normalizeStatus(in), out) << in;
}

TEST(InvoiceValues, TaxRoundsToCentsWithHalvesAwayFromZero) {
  struct Case {
    // Figures are text so that Money reads the decimal digits themselves. A double literal 1.005
    // would already lie slightly under the half cent and could round to 1.00 instead of 1.01.
    const char *subtotal, *rate, *tax;
  };
  // The rounding works on the full product: 19.99 × 0.07 = 1.3993 gives 1.40. The negative row
  // mirrors the positive one, -0.125 going to -0.13, so a credit cancels the tax of an equal
  // charge exactly.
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

TEST(InvoiceValues, TaxIsAddedToTheSubtotal) {
  // The parsed result is dereferenced unchecked here and in the tables, so the texts must be valid
  // numbers.
  const Money subtotal = *Money::parse("100");
  EXPECT_EQ((subtotal + InvoiceService::taxFor(subtotal, *Money::parse("0.0825"))).toString(2),
            "108.25");
}

TEST(InvoiceValues, BalancesRoundToCentsAndNeverGoBelowZero) {
  struct Case {
    const char *amount, *paid, *writeOffs, *balance;
  };
  // Rounding comes after the subtraction: 100 − 66.666 = 33.334 gives 33.33. Overpaying by 20
  // gives 0, not -20.
  for (const Case& c : std::vector<Case>{{"100", "100", "0", "0"},  // 60 + 40
                                         {"100", "66.666", "0", "33.33"},
                                         {"100", "30", "20", "50"},  // a legacy write-off of 20
                                         {"100", "120", "0", "0"},
                                         {"10.005", "0", "0", "10.01"},
                                         {"0", "0", "0", "0"}})
    EXPECT_EQ(InvoiceService::balanceFrom(*Money::parse(c.amount), *Money::parse(c.paid),
                                          *Money::parse(c.writeOffs)),
              *Money::parse(c.balance))
        << c.amount << " " << c.paid << " " << c.writeOffs;
  // The third row's figures carried on to the status: 100 less 30 received and 20 written off
  // leaves 50, and with money received but a balance open the invoice is "partial".
  EXPECT_EQ(InvoiceService::statusAfterPayment("sent", 50, 30), "partial");
}

TEST(InvoiceValues, MoneyGivesTheStatus) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<std::string> status;
    double balance, paid;
    const char* result;
  };
  // The balance is looked at before the money received, so "overdue" with 0 owed and 5 paid is
  // "paid", not "partial". A draft owing nothing becomes "paid" even though nothing was received,
  // and a balance of -1 overrides " VOID " too. Only when neither step applies does the old status
  // count, and then it is normalised: "open" comes back as "sent".
  for (const Case& c : std::vector<Case>{{std::nullopt, 10, 0, "sent"},
                                         {"draft", 10, 0, "draft"},
                                         {"open", 10, 0, "sent"},
                                         {"draft", 0, 0, "paid"},
                                         {"overdue", 0, 5, "paid"},
                                         {"sent", 10, 5, "partial"},
                                         {"sent", nan, 5, "partial"},
                                         {"sent", nan, nan, "sent"},
                                         {" VOID ", -1, 0, "paid"}})
    EXPECT_EQ(InvoiceService::statusAfterPayment(c.status, c.balance, c.paid), c.result)
        << c.status.value_or("(none)") << " " << c.balance << " " << c.paid;
}

TEST(InvoiceValues, WriteOffsAreCheckedAgainstTheBalance) {
  // Infinity and NaN have rows of their own because a bare "not above zero" test misses both:
  // infinity is above zero, and a comparison with NaN is false.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double amount, balance;
    std::optional<std::string> refusal;
  };
  // One cent over the balance is still accepted, so 50.01 against 50 passes while 50.02 is
  // refused. The sentence shows both figures with two decimals, a half cent going up: 10.005 reads
  // $10.01.
  for (const Case& c : std::vector<Case>{
           {0, 50, "Write-off amount must be positive."},
           {-5, 50, "Write-off amount must be positive."},
           {inf, 50, "Write-off amount must be positive."},
           {std::nan(""), 50, "Write-off amount must be positive."},
           {50.01, 50, std::nullopt},
           {50, 50, std::nullopt},
           {50.02, 50, "Write-off ($50.02) exceeds remaining balance ($50.00)."},
           {10.005, 0, "Write-off ($10.01) exceeds remaining balance ($0.00)."}})
    EXPECT_EQ(InvoiceService::writeOffRejection(c.amount, c.balance), c.refusal) << c.amount;
}

TEST(InvoiceValues, WriteOffLinesAreNegativeAndSaySo) {
  struct Case {
    base::Json item;
    bool writeOff;
  };
  // Both conditions must hold: the wording alone (a credit of +10) or the minus alone (a discount
  // of -10) is not enough. The rows are built from JSON so that keys can be left out, and a line
  // without a description is not a write-off.
  for (const Case& c : std::vector<Case>{
           {{{"description", "Write-off: damaged"}, {"quantity", 1}, {"unit_price", -10}}, true},
           {{{"description", "  WRITE-OFF"}, {"unit_price", -1}}, true},  // quantity 1 when missing
           {{{"description", "write-off credit"}, {"quantity", 1}, {"unit_price", 10}}, false},
           {{{"description", "Discount"}, {"quantity", 1}, {"unit_price", -10}}, false},
           {{{"description", "Write-off: none"}, {"quantity", 1}}, false},  // price 0 when missing
           {{{"quantity", 1}, {"unit_price", -10}}, false}})
    EXPECT_EQ(InvoiceService::isWriteOffLineItem(InvoiceItemsRow(c.item)), c.writeOff)
        << c.item.dump();
}

TEST(InvoiceValues, StatusChangesTellTheAccountingSync) {
  using S = InvoiceMoneySignal;
  struct Case {
    std::optional<std::string> before;
    const char* after;
    std::optional<S> signal;
  };
  // Only "paid" depends on the status before: going from "paid" to "paid" tells nothing, so a
  // payment in full is reported once. "sent" and "partial" are told again even when unchanged,
  // since a further part payment leaves the status at "partial". A missing earlier status counts
  // as not yet paid.
  for (const Case& c : std::vector<Case>{{"sent", "paid", S::invoicePaid},
                                         {std::nullopt, "paid", S::invoicePaid},
                                         {"paid", "paid", std::nullopt},
                                         {"sent", "sent", S::invoiceSent},
                                         {"draft", "partial", S::paymentRecorded},
                                         {"partial", "partial", S::paymentRecorded},
                                         {"sent", "draft", std::nullopt},
                                         {"sent", "overdue", std::nullopt}})
    EXPECT_EQ(InvoiceService::signalFor(c.before, c.after), c.signal)
        << c.before.value_or("(none)") << " -> " << c.after;
}

TEST(InvoiceValues, NumbersDropTheLeadingDigits) {
  // The first five digits, 17672, are dropped and eight remain. Those come round again after
  // 100,000,000 ms, about 27.8 hours, so a number alone does not identify an invoice across days.
  EXPECT_EQ(InvoiceService::invoiceNumberFor(1'767'225'600'123), "INV-25600123");
  // The second part is padded to at least three digits, never cut: 7 becomes 007 and 1000 stays
  // whole.
  EXPECT_EQ(ChangeOrderService::changeNumber(42, 7), "CO-42-007");
  EXPECT_EQ(ChangeOrderService::changeNumber(42, 1000), "CO-42-1000");
}

}  // namespace
}  // namespace app
