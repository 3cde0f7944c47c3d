// The reminder types and the invoice e-mail's message, without a backend.
#include <gtest/gtest.h>

#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"

namespace app {
namespace {

// Exact types pass through after trimming and lower-casing; other wording is matched by the parts
// it contains. "Due" alone means on_due, but "Due soon" is neither exactly "due" nor contains "on
// due" or "over", so it falls to payment_due. The expected values depend on the order of the tests
// in _normalizeReminderType.
TEST(InvoiceReminderTypeTest, FreeWordingMapsToTheFourStoredTypes) {
  struct Case {
    const char* given;
    const char* want;
  } cases[] = {
      {"before_due", "before_due"},
      {"on_due", "on_due"},
      {"overdue", "overdue"},
      {"payment_due", "payment_due"},
      {" OVERDUE ", "overdue"},
      {"Before due date", "before_due"},
      {"Due", "on_due"},
      {"  due ", "on_due"},
      {"Due soon", "payment_due"},
      {"reminder on due date", "on_due"},
      {"on_due_again", "on_due"},
      {"Overdue notice", "overdue"},
      {"Weekly", "payment_due"},
      {"", "payment_due"},
      // "before" is tried first, so it wins over "over".
      {"over and before", "before_due"},
  };
  // The input is printed on failure, since the loop would not otherwise show which case broke.
  for (const auto& c : cases)
    EXPECT_EQ(InvoiceReminderService::_normalizeReminderType(c.given), c.want) << c.given;
}

TEST(InvoiceReminderTypeTest, OverdueMessageNamesTheInvoice) {
  EXPECT_EQ(InvoiceReminderService::overdueMessage("INV-42"),
            "Your invoice INV-42 is past due. Please submit payment as soon as possible.");
}

// An empty string has to act like a missing value, hence the case with two "" entries. The last
// case fixes the order: address, invoice sentence, pay link.
TEST(InvoiceEmailBodyTest, PayLinkAndClientAddressAreAddedOnlyWhenPresent) {
  struct Case {
    std::optional<std::string> payUrl, email;
    const char* want;
  } cases[] = {
      {std::nullopt, std::nullopt, "Please find your invoice INV-7 attached."},
      {"", "", "Please find your invoice INV-7 attached."},
      {"https://pay.example/p/abc", std::nullopt,
       "Please find your invoice INV-7 attached.\n\nPay this invoice online:\n"
       "https://pay.example/p/abc"},
      {std::nullopt, "ann@example.com",
       "Invoice for ann@example.com\n\nPlease find your invoice INV-7 attached."},
      {"https://pay.example/p/abc", "ann@example.com",
       "Invoice for ann@example.com\n\nPlease find your invoice INV-7 attached.\n\n"
       "Pay this invoice online:\nhttps://pay.example/p/abc"},
  };
  // Prints "-" for a missing value, which sets it apart from an empty one in the failure text.
  for (const auto& c : cases)
    EXPECT_EQ(invoiceEmailBody("INV-7", c.payUrl, c.email), c.want)
        << c.payUrl.value_or("-") << " " << c.email.value_or("-");
}

}  // namespace
}  // namespace app
