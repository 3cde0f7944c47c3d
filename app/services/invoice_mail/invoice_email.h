// An invoice as PDF: shared with a ready-written message, saved to a file or previewed. Each
// carries the invoice's pay link when one can be made. None of these throws: a failure comes
// back as its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Shares the PDF in a new message, then marks the invoice sent and plans its reminders. None on
// success, else the error text; a failed share leaves the invoice as it was.
base::Future<std::optional<std::string>> sendInvoiceEmail(std::int64_t invoiceId);
// None when saved; "Save cancelled." when the user chose no place; else the error text.
base::Future<std::optional<std::string>> downloadInvoicePdf(std::int64_t invoiceId);
base::Future<std::optional<std::string>> previewInvoicePdf(std::int64_t invoiceId);

// Status "sent" after the invoice went out, except that money already received ("partial") and
// lateness ("overdue") are kept. Backend failures reach the caller.
base::Future<void> markInvoiceSent(std::int64_t invoiceId);

// What the unattended reminder run got from the e-mail step.
enum class InvoiceMailOutcome { accepted, noAddress };
// Hands the PDF and message to the backend's "send-invoice-email" function, addressed to the
// invoice's client; noAddress when the client has no e-mail address. Fails with the function's
// refusal or any other error.
base::Future<InvoiceMailOutcome> mailInvoiceToClient(std::int64_t invoiceId);

// "Please find your invoice <number> attached.", the pay link when there is one, and "Invoice for
// <email>" in front when the client has an address.
std::string invoiceEmailBody(const std::string& invoiceNumber,
                             const std::optional<std::string>& payUrl,
                             const std::optional<std::string>& clientEmail);

}  // namespace app
