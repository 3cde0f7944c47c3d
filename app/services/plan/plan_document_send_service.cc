#include "app/services/plan/plan_document_send_service.h"

#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/database/tables/estimates.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

namespace {

std::string statusKey(const std::optional<std::string>& status) {
  return toLowerText(trimText(status.value_or("")));
}

std::string amountText(double amount) {
  return Money::fromDouble(amount).toString(2);
}

std::string dateText(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return out;
}

std::string organizationName() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || !context->organizationName || trimText(*context->organizationName).empty())
    return "Baltrune";
  return *context->organizationName;
}

std::string greetingName(const std::optional<std::string>& name) {
  const std::string trimmed = trimText(name.value_or(""));
  return trimmed.empty() ? "there" : trimmed;
}

std::string summaryOf(const std::optional<ClientsRow>& client, double amount,
                      const PlanDocumentTrustResult& trust) {
  std::optional<std::string> name;
  if (client) name = client->displayName();
  std::string summary = name.value_or("Client") + " \xC2\xB7 $" + amountText(amount);
  if (!trust.trusted) summary += " \xC2\xB7 " + trust.reason;
  return summary;
}

std::optional<std::string> trimmedEmail(const std::optional<ClientsRow>& client) {
  if (!client || !client->email()) return std::nullopt;
  return trimText(*client->email());
}

}  // namespace

bool PlanDocumentTrust::hasEmail(const std::optional<std::string>& email) {
  const std::string e = trimText(email.value_or(""));
  return e.find('@') != std::string::npos && e.find('.') != std::string::npos;
}

PlanDocumentTrustResult PlanDocumentTrust::evaluateEstimate(
    const std::optional<std::string>& email, int itemCount,
    const std::optional<std::string>& status, double amount) const {
  const std::string s = statusKey(status);
  if (s == "accepted") return {false, "Quote is already accepted."};
  if (s == "declined") return {false, "Quote was declined and should not be sent."};
  if (!hasEmail(email)) return {false, "No client email \xE2\x80\x94 still needs a person."};
  if (itemCount < 1)
    return {false, "No line items \xE2\x80\x94 confirm before sending an empty quote."};
  if (amount > 0) return {true, "Trusted: quote has a client email, line items, and a total."};
  return {false, "Amount is $0 \xE2\x80\x94 confirm before sending."};
}

PlanDocumentTrustResult PlanDocumentTrust::evaluateInvoice(int lineCount,
                                                           const std::optional<std::string>& email,
                                                           const std::optional<std::string>& status,
                                                           double amount) const {
  const std::string s = statusKey(status);
  if (s == "paid") return {false, "Invoice is already paid."};
  if (s == "void" || s == "cancelled" || s == "canceled")
    return {false, "Invoice is void and should not be sent."};
  if (!hasEmail(email)) return {false, "No client email \xE2\x80\x94 still needs a person."};
  if (lineCount < 1)
    return {false, "No line items \xE2\x80\x94 confirm before sending an empty invoice."};
  if (amount > 0) return {true, "Trusted: invoice has a client email, line items, and a balance."};
  return {false, "Amount is $0 \xE2\x80\x94 confirm before sending."};
}

std::string PlanEmailDrafts::estimateSubject(const std::string& number) const {
  return "Quote " + number;
}

std::string PlanEmailDrafts::invoiceSubject(const std::string& number) const {
  return "Invoice " + number;
}

std::string PlanEmailDrafts::estimateBody(const std::optional<std::string>& clientName,
                                          const std::string& number,
                                          const std::optional<std::string>& portalUrl,
                                          const std::string& companyName,
                                          const std::optional<base::DateTime>& validUntil,
                                          double amount) const {
  std::string body = "Hello " + greetingName(clientName) + ",\n\n";
  body += "Quote " + number + " from " + companyName + " is ready. Total: $" + amountText(amount) +
          ".\n";
  if (validUntil) body += "Valid until: " + dateText(*validUntil) + ".\n";
  if (portalUrl)
    body += "\nReview and accept:\n" + *portalUrl + "\n";
  else
    body += "\nReply to this email if you need a PDF copy.\n";
  body += "\nThank you,\n" + companyName + "\n";
  return body;
}

std::string PlanEmailDrafts::invoiceBody(const std::optional<std::string>& clientName,
                                         const std::optional<base::DateTime>& dueDate,
                                         const std::string& number,
                                         const std::optional<std::string>& portalUrl,
                                         const std::string& companyName, double amount) const {
  std::string body = "Hello " + greetingName(clientName) + ",\n\n";
  body += "Invoice " + number + " from " + companyName + " is ready. Amount due: $" +
          amountText(amount) + ".\n";
  if (dueDate) body += "Due: " + dateText(*dueDate) + ".\n";
  if (portalUrl)
    body += "\nView and pay:\n" + *portalUrl + "\n";
  else
    body += "\nReply to this email if you need a PDF or a payment link.\n";
  body += "\nThank you,\n" + companyName + "\n";
  return body;
}

PlanDocumentSendService& PlanDocumentSendService::instance() {
  static PlanDocumentSendService* service = new PlanDocumentSendService();
  return *service;
}

base::Future<std::optional<ClientsRow>> PlanDocumentSendService::_clientFor(
    std::optional<std::int64_t> clientId) {
  if (!clientId) co_return std::nullopt;
  co_return co_await ClientsTable().firstRow(
      [id = *clientId](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

base::Future<std::optional<std::string>> PlanDocumentSendService::_portalUrl(
    std::optional<std::int64_t> clientId, std::optional<std::int64_t> estimateId) {
  if (!clientId) co_return std::nullopt;
  try {
    const std::string token =
        co_await ClientPortalService::instance().createOrRefreshPortalLink(*clientId);
    co_return ClientPortalService::instance().portalUrlForToken(token, estimateId);
  } catch (...) {
    base::debugConsole("PlanDocumentSendService._portalUrl: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<PlanQueueResult> PlanDocumentSendService::queueEstimateSend(std::int64_t estimateId) {
  const auto estimate = co_await EstimateService::instance().getEstimate(estimateId);
  if (!estimate) throw std::logic_error("Quote not found.");
  const auto items = co_await EstimateService::instance().getItemsForEstimate(estimateId);
  const auto client = co_await _clientFor(estimate->clientId());
  const auto email = trimmedEmail(client);
  const std::string number = estimate->estimateNumber();
  const double amount = estimate->amount();
  const auto trust =
      trust_.evaluateEstimate(email, static_cast<int>(items.size()), estimate->status(), amount);
  if (!PlanDocumentTrust::hasEmail(email))
    throw std::logic_error("Add a client email before sending quote " + number + ".");
  if (estimate->status() == "accepted")
    throw std::logic_error("Quote " + number + " is already accepted.");
  if (estimate->status() == "declined")
    throw std::logic_error("Quote " + number + " was declined.");
  const auto link = co_await _portalUrl(estimate->clientId(), estimate->id());
  std::optional<std::string> name;
  if (client) name = client->displayName();
  base::Json payload = {
      {"estimate_id", estimate->id()},
      {"recipients",
       base::Json::array({{{"email", *email},
                           {"subject", drafts_.estimateSubject(number)},
                           {"body", drafts_.estimateBody(name, number, link, organizationName(),
                                                         estimate->validUntil(), amount)}}})}};
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "estimate", std::move(payload), summaryOf(client, amount, trust), "Send quote " + number,
      {.documentTrusted = trust.trusted});
}

base::Future<PlanQueueResult> PlanDocumentSendService::queueInvoiceSend(std::int64_t invoiceId) {
  const auto invoice = co_await InvoiceService::instance().getInvoice(invoiceId);
  if (!invoice) throw std::logic_error("Invoice not found.");
  const auto items = co_await InvoiceService::instance().getItemsForInvoice(invoiceId);
  int lines = 0;
  for (const auto& item : items) lines += InvoiceService::isWriteOffLineItem(item) ? 0 : 1;
  const auto client = co_await _clientFor(invoice->clientId());
  const auto email = trimmedEmail(client);
  const std::string number = invoice->invoiceNumber().value_or("");
  const auto amountColumn = invoice->amount();
  if (!amountColumn) throw std::runtime_error("Invoice " + number + " has no amount.");
  const double amount = *amountColumn;
  const auto trust = trust_.evaluateInvoice(lines, email, invoice->status(), amount);
  if (!PlanDocumentTrust::hasEmail(email))
    throw std::logic_error("Add a client email before sending invoice " + number + ".");
  if (invoice->status() == "paid")
    throw std::logic_error("Invoice " + number + " is already paid.");
  const auto link = co_await _portalUrl(invoice->clientId());
  std::optional<std::string> name;
  if (client) name = client->displayName();
  base::Json payload = {
      {"invoice_id", invoice->id()},
      {"recipients",
       base::Json::array({{{"email", *email},
                           {"subject", drafts_.invoiceSubject(number)},
                           {"body", drafts_.invoiceBody(name, invoice->dueDate(), number, link,
                                                        organizationName(), amount)}}})}};
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "invoice", std::move(payload), summaryOf(client, amount, trust), "Send invoice " + number,
      {.documentTrusted = trust.trusted});
}

}  // namespace app
