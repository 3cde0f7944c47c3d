/*
 * Turns one estimate or invoice into an e-mail item for the plan queue. Both queue methods load
 * the record, its lines and its client, ask PlanDocumentTrust for a verdict, throw for the cases
 * they refuse, draft the mail and pass it to PlanConfirmationService::queueOrSend. The verdict
 * does not block anything by itself: a document that passes the refusals but is not trusted is
 * still handed on, with the reason in its summary. Errors while making a portal link cost only the
 * link.
 */
#include "app/services/plan/plan_document_send_service.h"

#include <stdexcept>

#include "app/backend/supabase/database/tables/estimates.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {

std::string planCompanyName() {
  const auto& context = AuthService::instance().organizationContext();
  // A name made only of blanks counts as missing; any other is returned untrimmed.
  if (!context || !context->organizationName || trimText(*context->organizationName).empty())
    return "Baltrune";
  return *context->organizationName;
}

namespace {

// Joins the client's name, the amount and, for an untrusted document, the reason a person should
// look at it. A trusted one ends after the amount, and "Client" stands in for a missing name.
std::string summaryOf(const std::optional<ClientsRow>& client, double amount,
                      const PlanDocumentTrustResult& trust) {
  std::optional<std::string> name;
  if (client) name = client->displayName();
  std::string summary = name.value_or("Client") + " \xC2\xB7 $" + planAmountText(amount);
  if (!trust.trusted) summary += " \xC2\xB7 " + trust.reason;
  return summary;
}

// Empty when there is no client or no address. A blank address comes back as "" instead, which
// PlanDocumentTrust::hasEmail turns down just the same.
std::optional<std::string> trimmedEmail(const std::optional<ClientsRow>& client) {
  if (!client || !client->email()) return std::nullopt;
  return trimText(*client->email());
}

}  // namespace

PlanDocumentSendService& PlanDocumentSendService::instance() {
  static PlanDocumentSendService* service = new PlanDocumentSendService();
  return *service;
}

base::Future<std::optional<ClientsRow>> PlanDocumentSendService::_clientFor(
    std::optional<std::int64_t> clientId) {
  // A document without a client is no error at this point; the missing address stops it later in
  // the queue methods.
  if (!clientId) co_return std::nullopt;
  co_return co_await ClientsTable().firstRow(
      [id = *clientId](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

// Failures are logged and swallowed because the drafts have their own wording for a mail without a
// link.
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
  // Worked out before the refusals but used only after them, for the summary and the
  // documentTrusted option.
  const auto trust =
      trust_.evaluateEstimate(email, static_cast<int>(items.size()), estimate->status(), amount);
  // This has to stand before *email is read for the payload. hasEmail is false for an empty
  // optional, so past this point there is a value.
  if (!PlanDocumentTrust::hasEmail(email))
    throw std::logic_error("Add a client email before sending quote " + number + ".");
  if (estimate->status() == "accepted")
    throw std::logic_error("Quote " + number + " is already accepted.");
  if (estimate->status() == "declined")
    throw std::logic_error("Quote " + number + " was declined.");
  // Made only after the refusals, so a quote they stop does not create or refresh its client's
  // portal link.
  const auto link = co_await _portalUrl(estimate->clientId(), estimate->id());
  std::optional<std::string> name;
  if (client) name = client->displayName();
  // _afterSend finds the estimate through the "estimate_id" key, so the two names must stay the
  // same. The invoice payload depends on "invoice_id" in the same way.
  base::Json payload = {
      {"estimate_id", estimate->id()},
      {"recipients",
       base::Json::array({{{"email", *email},
                           {"subject", drafts_.estimateSubject(number)},
                           {"body", drafts_.estimateBody(name, number, link, planCompanyName(),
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
  // Write-off lines do not count. Three lines with one write-off give 2; an invoice of write-offs
  // alone gives 0 and so cannot be trusted.
  for (const auto& item : items) lines += InvoiceService::isWriteOffLineItem(item) ? 0 : 1;
  const auto client = co_await _clientFor(invoice->clientId());
  const auto email = trimmedEmail(client);
  const std::string number = invoice->invoiceNumber().value_or("");
  const auto amountColumn = invoice->amount();
  // A missing amount is an error rather than 0, which would otherwise be printed as the amount
  // due. It is a runtime_error, unlike the logic_error refusals around it.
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
                                                        planCompanyName(), amount)}}})}};
  // Going through queueOrSend means that even a trusted invoice gets a row first; whether it then
  // skips the wait also depends on the policy and the settings.
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "invoice", std::move(payload), summaryOf(client, amount, trust), "Send invoice " + number,
      {.documentTrusted = trust.trusted});
}

}  // namespace app
