// The two QuickBooks import files built from rows as read: quoting, formulas shown as text, money
// with two decimals, the customer's name and the refusals.
#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app {
namespace {

using base::DateTime;

constexpr const char* kInvoiceHeader =
    "InvoiceNo,Customer,InvoiceDate,DueDate,ItemAmount,Status,Memo\n";
constexpr const char* kPaymentHeader = "InvoiceNo,PaymentDate,Amount,Method,Memo\n";

// The creation time is 23:30 local time: the expected 2026-03-05 holds only if the local calendar
// day is written, since in a zone behind UTC a conversion would give the next day.
QuickBooksCsvInvoice invoice(std::optional<std::string> memo, double amount = 10) {
  return {.id = 1,
          .invoiceNumber = "INV-1",
          .customer = "Acme",
          .createdAt = DateTime::local(2026, 3, 5, 23, 30),
          .dueDate = DateTime::local(2026, 4, 4),
          .amount = amount,
          .status = "sent",
          .notes = std::move(memo)};
}

TEST(QuickBooksCsv, NoInvoicesGiveHeaderOnlyFiles) {
  const auto files = buildQuickBooksCsv({});
  EXPECT_EQ(files.invoices, kInvoiceHeader);
  EXPECT_EQ(files.payments, kPaymentHeader);
}

TEST(QuickBooksCsv, MemosAreQuotedAndFormulasShownAsText) {
  // A comma, a quote, a line feed or a lone carriage return puts the memo in quotes, with inner
  // quotes doubled. A leading =, +, - or @ gets an apostrophe first and the quoting follows, so
  // =1,2 becomes '=1,2 and then "'=1,2". Only the first character counts, hence a-b stays as it
  // is.
  const struct {
    std::optional<std::string> memo;
    std::string written;
  } cases[] = {
      {std::nullopt, ""},
      {"plain words", "plain words"},
      {"one, two", "\"one, two\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"\r", "\"\r\""},
      {"old\rmac", "\"old\rmac\""},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@x", "'@x"},
      {"=1,2", "\"'=1,2\""},
      {"a-b", "a-b"},
  };
  for (const auto& c : cases) {
    const auto files = buildQuickBooksCsv({invoice(c.memo)});
    // The whole row is compared, so a memo with a comma or a line break must not disturb the
    // columns before it.
    EXPECT_EQ(files.invoices, std::string(kInvoiceHeader) +
                                  "INV-1,Acme,2026-03-05,2026-04-04,10.00,sent," + c.written + "\n")
        << c.written;
  }
}

TEST(QuickBooksCsv, AmountsHaveTwoDecimalsAndNullsTheirStandIns) {
  // 0.125 is exact in binary, so it is a true tie and has to round away from zero to 0.13, where
  // rounding half to even would give 0.12. Large amounts get no thousands separator.
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {12.5, "12.50"}, {-20, "-20.00"}, {0.125, "0.13"}, {1234567.891, "1234567.89"}, {0, "0.00"}};
  for (const auto& c : cases) {
    auto row = invoice(std::nullopt, c.amount);
    // Without a value the customer is written as Customer and the status as draft, while both
    // dates leave their fields empty.
    row.customer.reset();
    row.status.reset();
    row.createdAt.reset();
    row.dueDate.reset();
    EXPECT_EQ(buildQuickBooksCsv({row}).invoices,
              std::string(kInvoiceHeader) + "INV-1,Customer,,," + c.text + ",draft,\n");
  }
}

TEST(QuickBooksCsv, PaymentsFollowTheirInvoiceInOrder) {
  auto first = invoice("a");
  // This number starts like a formula and contains a comma, so it needs the apostrophe and the
  // quotes, in both files alike.
  first.invoiceNumber = "=A,1";
  // The payment at 8:00 shows that only the day is written. In the second one the missing method
  // becomes Other and the missing notes an empty field.
  first.payments = {{DateTime::local(2026, 3, 6, 8), 5, "Cash", "=cmd"},
                    {DateTime::local(2026, 3, 7), 2.5, std::nullopt, std::nullopt}};
  auto second = invoice("b");
  second.invoiceNumber = "INV-2";  // no payments: no line
  const auto files = buildQuickBooksCsv({first, second});
  EXPECT_EQ(files.payments, std::string(kPaymentHeader) +
                                "\"'=A,1\",2026-03-06,5.00,Cash,'=cmd\n"
                                "\"'=A,1\",2026-03-07,2.50,Other,\n");
  EXPECT_EQ(files.invoices, std::string(kInvoiceHeader) +
                                "\"'=A,1\",Acme,2026-03-05,2026-04-04,10.00,sent,a\n"
                                "INV-2,Acme,2026-03-05,2026-04-04,10.00,sent,b\n");
}

TEST(QuickBooksCsv, AMissingRequiredValueRefusesTheWholeExport) {
  // Each of the four rows lacks a single required value and is otherwise complete, so the
  // exception can only come from that value.
  auto noAmount = invoice("x");
  noAmount.amount.reset();
  auto noNumber = invoice("x");
  noNumber.invoiceNumber.reset();
  auto undatedPayment = invoice("x");
  undatedPayment.payments = {{std::nullopt, 5, "Cash", std::nullopt}};
  auto payment = invoice("x");
  payment.payments = {{DateTime::local(2026, 3, 6), std::nullopt, "Cash", std::nullopt}};
  // The faulty invoice comes after a good one, so a row that was already formatted must not lead
  // to a partial result.
  for (const auto& bad : {noAmount, noNumber, undatedPayment, payment})
    EXPECT_THROW(buildQuickBooksCsv({invoice("fine"), bad}), std::runtime_error);
}

TEST(QuickBooksCsv, TheClientsName) {
  // An empty company counts as none, a blank first name trims to nothing, and a missing part
  // leaves no stray space, as with Lee alone.
  const struct {
    std::optional<std::string> company, first, last;
    std::string name;
  } cases[] = {
      {"Acme", "Ann", "Lee", "Acme"},          {"", "Ann", std::nullopt, "Ann"},
      {std::nullopt, "Ann", "Lee", "Ann Lee"}, {std::nullopt, std::nullopt, "Lee", "Lee"},
      {std::nullopt, " ", std::nullopt, ""},   {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quickBooksClientName(c.company, c.first, c.last), c.name);
}

}  // namespace
}  // namespace app
