/*
 * Turns one invoice into a PDF with its pay link and delivers it: through the desktop's share,
 * save or preview, or through the backend's e-mail function. The four entry points begin with the
 * same load step, which gives nothing for an unknown invoice. The three desktop actions turn that
 * and any exception into a text for the user, while the unattended mail step throws instead. After
 * a successful share the invoice is marked sent first and its reminders are planned second. The
 * mail step leaves both to its caller, the reminder run.
 */
#include "app/services/invoice_mail/invoice_email.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "app/utils/unicode_text.h"
#include "base/json.h"

namespace app {

namespace {

// What all three actions start with: the invoice, its pay link and its PDF.
struct InvoiceDocument {
  InvoicesRow invoice;
  std::optional<std::string> payUrl;
  pdf::Bytes pdf;
  // Throws for an invoice without a number. The desktop actions catch this and return it as text;
  // from mailInvoiceToClient it reaches the caller.
  std::string number() const {
    const auto n = invoice.invoiceNumber();
    if (!n) throw std::runtime_error("Invoice " + std::to_string(invoice.id()) + " has no number");
    return *n;
  }
};

// None when there is no such invoice.
base::Future<std::optional<InvoiceDocument>> loadDocument(std::int64_t invoiceId) {
  auto invoice = co_await InvoiceService::instance().getInvoice(invoiceId);
  if (!invoice) co_return std::nullopt;
  // The link has to exist before the PDF is made, because the PDF is generated with it.
  auto payUrl = co_await StripeConnectService::instance().ensureInvoicePayUrl(invoiceId);
  auto bytes = co_await DocumentPdfService::instance().generateInvoicePdf(invoiceId, payUrl);
  co_return InvoiceDocument{std::move(*invoice), std::move(payUrl), std::move(bytes)};
}

// No client id, no such client, and a null or empty address all give none, so callers have a
// single case to test.
base::Future<std::optional<std::string>> clientEmail(std::optional<std::int64_t> clientId) {
  if (!clientId) co_return std::nullopt;
  const auto client = co_await ClientsTable().firstRow(
      [id = *clientId](supabase::PostgrestQuery q) { return q.eq("id", id); });
  if (!client) co_return std::nullopt;
  const auto email = client->email();
  if (!email || email->empty()) co_return std::nullopt;
  co_return email;
}

std::string base64(const pdf::Bytes& bytes) {
  // GLib allocates this buffer and it must be released with g_free. The unique_ptr does so even if
  // building the returned string throws.
  std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(bytes.data(), bytes.size()),
                                                 &g_free);
  return text.get();
}

// A missing status becomes "", and " Partial " becomes "partial", so the comparisons need no
// variants.
std::string statusKey(std::optional<std::string> status) {
  return toLowerText(trimText(status.value_or("")));
}

}  // namespace

std::string invoiceEmailBody(const std::string& invoiceNumber,
                             const std::optional<std::string>& payUrl,
                             const std::optional<std::string>& clientEmail) {
  std::string body = "Please find your invoice " + invoiceNumber + " attached.";
  if (payUrl && !payUrl->empty()) body += "\n\nPay this invoice online:\n" + *payUrl;
  // Added last because it goes in front of everything built so far, the pay link included.
  if (clientEmail && !clientEmail->empty()) body = "Invoice for " + *clientEmail + "\n\n" + body;
  return body;
}

base::Future<void> markInvoiceSent(std::int64_t invoiceId) {
  // Reads the invoice afresh instead of taking a row from the caller, so a payment recorded while
  // the message was going out is seen.
  const auto invoice = co_await InvoiceService::instance().getInvoice(invoiceId);
  if (!invoice) co_return;
  // Sending again must not hide money received or lateness.
  const std::string status = statusKey(invoice->status());
  if (status == "partial" || status == "overdue") co_return;
  co_await InvoiceService::instance().updateInvoiceStatus(invoiceId, "sent");
}

base::Future<std::optional<std::string>> sendInvoiceEmail(std::int64_t invoiceId) {
  try {
    auto document = co_await loadDocument(invoiceId);
    if (!document) co_return std::string(DocumentPdfService::kInvoiceNotFound);
    // Taken before sharing, so an invoice without a number fails while nothing has gone out yet.
    const std::string number = document->number();
    const auto email = co_await clientEmail(document->invoice.clientId());
    auto shared = co_await DocumentShareService::instance().sharePdf(
        std::move(document->pdf), "Invoice " + number,
        invoiceEmailBody(number, document->payUrl, email));
    // A value here is the share's error text. Returning now skips both the status change and the
    // reminders.
    if (shared) co_return shared;
    co_await markInvoiceSent(invoiceId);
    // Loaded again so that planning works on the row as it stands after the status change. If the
    // invoice has gone meanwhile, nothing is planned.
    if (auto again = co_await InvoiceService::instance().getInvoice(invoiceId))
      co_await InvoiceReminderService::instance().autoScheduleForInvoice(std::move(*again));
    co_return std::nullopt;
  } catch (...) {
    co_return base::describeError(std::current_exception());
  }
}

base::Future<std::optional<std::string>> downloadInvoicePdf(std::int64_t invoiceId) {
  try {
    auto document = co_await loadDocument(invoiceId);
    if (!document) co_return std::string(DocumentPdfService::kInvoiceNotFound);
    const std::string number = document->number();
    // Awaited inside the try, so an exception from the save becomes text as well; a returned text
    // such as a cancelled save passes through unchanged.
    co_return co_await DocumentShareService::instance().downloadPdf(std::move(document->pdf),
                                                                    number + ".pdf");
  } catch (...) {
    co_return base::describeError(std::current_exception());
  }
}

base::Future<std::optional<std::string>> previewInvoicePdf(std::int64_t invoiceId) {
  try {
    auto document = co_await loadDocument(invoiceId);
    if (!document) co_return std::string(DocumentPdfService::kInvoiceNotFound);
    const std::string number = document->number();
    // This call hands back no error text to pass on, so a failed preview is reported by the catch
    // below.
    co_await DocumentShareService::instance().previewPdf(std::move(document->pdf), number);
    co_return std::nullopt;
  } catch (...) {
    co_return base::describeError(std::current_exception());
  }
}

base::Future<InvoiceMailOutcome> mailInvoiceToClient(std::int64_t invoiceId) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty())
    throw std::runtime_error("No organization context.");
  // Copied before the first co_await: context refers to state held by AuthService, which could
  // change while this coroutine is suspended.
  const std::string organization = context->organizationId;
  auto document = co_await loadDocument(invoiceId);
  if (!document) throw std::runtime_error(DocumentPdfService::kInvoiceNotFound);
  const std::string number = document->number();
  const auto email = co_await clientEmail(document->invoice.clientId());
  // Returned before the backend function is invoked, so the caller can tell "no address" from a
  // failure and may use another channel.
  if (!email) co_return InvoiceMailOutcome::noAddress;
  base::Json request = {{"organization_id", organization},
                        {"invoice_id", invoiceId},
                        {"subject", "Invoice " + number},
                        {"body", invoiceEmailBody(number, document->payUrl, email)},
                        {"file_name", DocumentShareService::safeFileName(number) + ".pdf"},
                        {"pdf_base64", base64(document->pdf)}};
  const auto answer =
      co_await SupaLoom::client()->functions().invoke("send-invoice-email", std::move(request));
  // The call can return normally and still carry a refusal in "error". A string is thrown as it
  // is, any other non-null value as its JSON text. A null or absent "error" counts as accepted.
  if (answer.data.is_object()) {
    const auto error = answer.data.find("error");
    if (error != answer.data.end() && !error->is_null())
      throw std::runtime_error(error->is_string() ? error->get<std::string>() : error->dump());
  }
  co_return InvoiceMailOutcome::accepted;
}

}  // namespace app
