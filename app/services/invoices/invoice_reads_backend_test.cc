// Invoice reads against the local backend: the row, its lines in the order entered, money received
// without legacy write-offs, the balance in cents and never below zero, and nothing of another
// organization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/organization_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The parse result is dereferenced unchecked, so pass valid decimal text.
Money money(const char* text) {
  return *Money::parse(text);
}

// Rows go in by plain SQL rather than through the service, so a test can store what it needs for
// the reads, such as a null amount or a null method.
class InvoiceReadsBackendTest : public testing::OrganizationBackendTest {
 protected:
  // amount "" stores null.
  std::int64_t newInvoice(const std::string& orgId, const std::string& amount) {
    // The amount travels as text and nullif runs before the cast, because casting '' to double
    // precision would fail. The random invoice number lets one test insert several invoices
    // without a clash.
    return idOf(
        "insert into public.invoices (organization_id, amount, invoice_number) "
        "values ($1::uuid, nullif($2, '')::double precision, "
        "'INV-' || gen_random_uuid()) returning id",
        {orgId, amount});
  }
  // method "" stores null.
  void pay(const std::string& orgId, std::int64_t invoiceId, const std::string& amount,
           const std::string& method) {
    sql("insert into public.payments (organization_id, invoice_id, amount, method) values "
        "($1::uuid, $2::bigint, nullif($3, '')::double precision, nullif($4, ''))",
        {orgId, std::to_string(invoiceId), amount, method});
  }
  // No sort_order is given, so the expected order rests on what the database puts in that column
  // and then on the id.
  void addItem(const std::string& orgId, std::int64_t invoiceId, const std::string& description) {
    sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
        "unit_price) values ($1::uuid, $2::bigint, $3, 1, 5)",
        {orgId, std::to_string(invoiceId), description});
  }

  static InvoiceService& service() { return InvoiceService::instance(); }
};

TEST_F(InvoiceReadsBackendTest, TheInvoiceAndItsLinesInTheOrderEntered) {
  const std::int64_t id = newInvoice(orgId_, "15");
  for (const char* d : {"first entered", "second entered", "third entered"}) addItem(orgId_, id, d);
  // A line of a second invoice in the same organization would show up below if the read dropped
  // its invoice filter.
  addItem(orgId_, newInvoice(orgId_, "1"), "of another invoice");

  const auto invoice = wait(service().getInvoice(id));
  // ASSERT rather than EXPECT, since the next lines dereference the optional.
  ASSERT_TRUE(invoice);
  EXPECT_EQ(invoice->id(), id);
  EXPECT_EQ(invoice->amount(), 15.0);
  std::vector<std::string> lines;
  const auto items = wait(service().getItemsForInvoice(id));
  for (const auto& item : items) {
    lines.push_back(item.description());
    EXPECT_EQ(item.invoiceId(), id);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first entered", "second entered", "third entered"}));

  // An unknown id is an ordinary answer, no row and no lines, and not an error.
  EXPECT_EQ(wait(service().getInvoice(id + 1000000)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForInvoice(id + 1000000)).empty());
}

TEST_F(InvoiceReadsBackendTest, PaidLeavesOutWriteOffsAndTheBalanceCountsThemInCents) {
  struct Payment {
    std::string amount, method;
  };
  // In the second case 100 - 33.333 - 33.333 = 33.334 gives a balance of 33.33, while paid keeps
  // its third decimal. In the third, 10 and 5 are write-offs, but the hyphenated "write-off" and
  // the null method count as money received: paid is 2 + 1 = 3 and the balance 50 - 3 - 15 = 32.
  struct Case {
    const char* name;
    std::string amount;
    std::vector<Payment> payments;
    const char* paid;
    const char* balance;
  } cases[] = {
      {"no payments", "100", {}, "0", "100"},
      {"cash and a legacy write-off",
       "100",
       {{"33.333", "Cash"}, {"33.333", " Write Off "}},
       "33.333",
       "33.33"},
      {"write-off spellings",
       "50",
       {{"10", "WRITE OFF"}, {"5", "write off"}, {"2", "write-off"}, {"1", ""}},
       "3",
       "32"},
      {"a payment without an amount", "20", {{"", "Check"}, {"5", "Check"}}, "5", "15"},
      {"an exact half cent rounds up", "10.005", {}, "0", "10.01"},
      {"less than half a cent left is paid", "10", {{"9.996", "Card"}}, "9.996", "0"},
      {"overpaid", "10", {{"25", "Card"}}, "25", "0"},
      {"written off in full", "10", {{"10", "write off"}}, "0", "0"},
      {"no amount", "", {{"5", "Card"}}, "5", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh invoice for each case keeps the payments of one case out of the sums of the next.
    const std::int64_t id = newInvoice(orgId_, c.amount);
    for (const auto& p : c.payments) pay(orgId_, id, p.amount, p.method);
    EXPECT_EQ(wait(service().getTotalPaidForInvoice(id)), money(c.paid));
    EXPECT_EQ(wait(service().getBalanceForInvoice(id)), money(c.balance));
  }
}

// The other organization's invoice really has a line and a payment, so a leak would show as 20
// paid and a balance of 60. The answers must equal those for an id that does not exist.
TEST_F(InvoiceReadsBackendTest, MissingAndForeignInvoicesOweNothing) {
  const std::int64_t foreign = newInvoice(otherOrgId_, "80");
  pay(otherOrgId_, foreign, "20", "Cash");
  addItem(otherOrgId_, foreign, "hidden");
  EXPECT_EQ(wait(service().getInvoice(foreign)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForInvoice(foreign)).empty());
  EXPECT_EQ(wait(service().getTotalPaidForInvoice(foreign)), Money());
  EXPECT_EQ(wait(service().getBalanceForInvoice(foreign)), Money());
  EXPECT_EQ(wait(service().getBalanceForInvoice(foreign + 1000000)), Money());
  EXPECT_EQ(wait(service().getTotalPaidForInvoice(foreign + 1000000)), Money());
}

}  // namespace
}  // namespace app
