/*
 * Issues portal links for staff and carries the customer's page calls to the backend.
 * createOrRefreshPortalLink stores a token in the tokens table, and that token then travels with
 * each customer call as its sole credential. Loads and the quote selection go through database
 * procedures or the portal-data function; signatures go through invokePortalSign and payments
 * through the checkout function. Customer-side coroutines catch whatever is raised, log it under
 * the method's name and give none or a fixed sentence, while the staff side lets exceptions
 * through. The service holds no state of its own, so calls need no order beyond having a token
 * first.
 */
#include "app/services/portal/client_portal_service.h"

#include <exception>
#include <utility>

#include "app/backend/supabase/database/tables/client_portal_tokens.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/portal/portal_call.h"
#include "app/config/app_config.h"
#include "app/services/identity/auth_service.h"
#include "app/services/portal/portal_fields.h"
#include "app/utils/link_token.h"
#include "app/utils/web_address.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using Ordered = nlohmann::ordered_json;

// Call this from inside a catch block only: it describes std::current_exception(), which is null
// once the handler has ended.
void logFailure(const char* operation) {
  base::debugConsole(std::string("ClientPortalService.") + operation + ": " +
                     base::describeError(std::current_exception()));
}

// The answer's "error" when it is a text, else the fallback.
std::string errorOr(const base::Json& answer, const char* fallback) {
  return portalAnswerError(answer).value_or(fallback);
}

// The body is ordered so that its keys go out as they were inserted. `name` is kept as a bare
// pointer across the wait, so pass a literal or something that outlives the call.
base::Future<base::Json> portalFunction(const char* name, Ordered body) {
  co_return (co_await SupaLoom::client()->functions().invokeOrdered(name, std::move(body))).data;
}

}  // namespace

// Created on first use and never deleted, so code running during exit can still reach it.
ClientPortalService& ClientPortalService::instance() {
  static ClientPortalService* service = new ClientPortalService();
  return *service;
}

std::string ClientPortalService::newPortalToken(const RandomBytes& randomBytes) {
  return newLinkToken(randomBytes, true);
}

// Reuses before it creates, so asking twice within the lifetime gives the same link and the one
// already sent to the client keeps working.
base::Future<std::string> ClientPortalService::createOrRefreshPortalLink(std::int64_t clientId) {
  const auto& auth = AuthService::instance();
  if (!auth.currentUser() && !auth.canManageOrganization()) throw PortalStateError(kNotSignedIn);
  const auto organizationId = auth.currentOrganizationId();
  if (!organizationId) throw PortalStateError(kNoOrganization);
  // Read once before the first wait: the lookup and the insert below then use the same
  // organization even if the session changes meanwhile.
  const std::string org = *organizationId;

  const ClientPortalTokensTable tokens;
  // The limit of 1 means one row decides. If it has lapsed, a new token is made without looking at
  // the other rows.
  const auto newest = co_await tokens.queryRows(
      [&](supabase::PostgrestQuery q) {
        q.eq("client_id", clientId).eq("organization_id", org).order("created_at");
        return q;
      },
      1);
  if (!newest.empty()) {
    const auto& row = newest.front();
    const auto expires = row.column("expires_at");
    // A row without an expiry never lapses, so its token is reused for good.
    if (!expires || expires->isNull()) co_return row.accessToken();
    // An expiry that is set but gives no date here does not count as valid; the code falls through
    // to a new token.
    const auto expiresAt = row.expiresAt();
    if (expiresAt && expiresAt->isAfter(base::DateTime::now())) co_return row.accessToken();
  }

  const std::string token = newPortalToken(base::secureRandomBytes);
  // 7,776,000 seconds are 90 days of 86,400: a link made on 1 January of a common year lapses on 1
  // April at the same UTC time.
  const auto expiresAt =
      base::DateTime::now().add(std::chrono::seconds(kLinkLifetimeSeconds)).toUtc();
  // Awaited before the token is returned: if the insert raises, the caller gets no token that the
  // backend does not know.
  co_await tokens.insert({{"organization_id", org},
                          {"client_id", clientId},
                          {"access_token", token},
                          {"expires_at", expiresAt.toIso8601String()}});
  co_return token;
}

// The token goes in as it is, without escaping, which suits hex digits. The id is tested for
// presence, not value, so 0 would still add "?estimate=0".
std::string ClientPortalService::portalUrlForToken(std::string_view token,
                                                   std::optional<std::int64_t> estimateId) const {
  std::string url = AppConfig::shareableAppOrigin() + portalPathForToken(token);
  if (estimateId) url += "?estimate=" + std::to_string(*estimateId);
  return url;
}

std::string ClientPortalService::portalPathForToken(std::string_view token) const {
  return "/portal/" + std::string(token);
}

// Taken by value, as in the other coroutines here, so the token stays alive while the call is
// suspended.
base::Future<std::optional<ClientPortalBundle>> ClientPortalService::loadPortal(std::string token) {
  try {
    const base::Json answer =
        co_await SupaLoom::client()->rpc("resolve_client_portal", {{"p_access_token", token}});
    co_return ClientPortalBundle::fromAnswer(answer);
  } catch (...) {
    logFailure("loadPortal");
  }
  co_return std::nullopt;
}

base::Future<std::optional<PortalPayments>> ClientPortalService::getPaymentsForPortal(
    std::string token) {
  try {
    co_return paymentsFromAnswer(co_await portalFunction(
        "portal-data", Ordered{{"access_token", token}, {"action", "list_payments"}}));
  } catch (...) {
    logFailure("getPaymentsForPortal");
  }
  co_return std::nullopt;
}

// Static and free of I/O. A refused answer gives none, but an ok answer whose "payments" is
// missing or not an array gives an empty list. Entries that are not objects are skipped; what a
// malformed row raises reaches the caller, and getPaymentsForPortal turns it into none.
std::optional<PortalPayments> ClientPortalService::paymentsFromAnswer(const base::Json& answer) {
  if (!portalAnswerOk(answer)) return std::nullopt;
  PortalPayments result;
  const auto payments = answer.find("payments");
  if (payments != answer.end() && payments->is_array()) {
    for (const auto& payment : *payments) {
      if (payment.is_object()) result.payments.push_back(PortalPaymentRow::fromJson(payment));
    }
  }
  // The backend's figure, not a sum of the rows above, so skipped entries do not change it. Zero
  // when absent.
  result.totalPaid =
      PortalFields(answer, "portal payments").number("total_paid").value_or(Money());
  return result;
}

base::Future<std::optional<PortalQuote>> ClientPortalService::getQuote(std::string token,
                                                                       std::int64_t estimateId) {
  try {
    const base::Json answer = co_await SupaLoom::client()->rpc(
        "get_portal_quote", {{"p_access_token", token}, {"p_estimate_id", estimateId}});
    // A refusal is an expected answer and gives none without a log line; an exception gives none
    // with one.
    if (!portalAnswerOk(answer)) co_return std::nullopt;
    co_return PortalQuote::fromAnswer(answer);
  } catch (...) {
    logFailure("getQuote");
  }
  co_return std::nullopt;
}

// Sets exactly one of error and totals on every path, so callers can test either.
base::Future<PortalQuoteSelectionResult> ClientPortalService::setQuoteSelection(
    std::string token, std::int64_t estimateId,
    std::optional<std::vector<std::int64_t>> selectedItemIds, std::optional<std::string> tier) {
  try {
    base::Json params = {{"p_access_token", token}, {"p_estimate_id", estimateId}};
    // An absent list leaves the key out, while an empty list is sent as [], so the backend can
    // tell the two apart.
    if (selectedItemIds) params["p_selected_items"] = *selectedItemIds;
    if (tier) params["p_tier"] = *tier;
    const base::Json answer =
        co_await SupaLoom::client()->rpc("set_portal_quote_selection", std::move(params));
    if (!answer.is_object()) co_return PortalQuoteSelectionResult{.error = kQuoteNotUpdated};
    if (!portalAnswerOk(answer))
      co_return PortalQuoteSelectionResult{.error = errorOr(answer, kQuoteNotUpdated)};
    // Stands in when an ok answer has no "totals" object, so that it still counts as a success.
    const base::Json none = base::Json::object();
    const PortalFields root(answer, "portal quote selection");
    const auto totals = root.object("totals");
    co_return PortalQuoteSelectionResult{
        .totals = PortalQuoteTotals::fromFields(
            totals ? *totals : PortalFields(none, "portal quote selection.totals"))};
  } catch (...) {
    logFailure("setQuoteSelection");
  }
  co_return PortalQuoteSelectionResult{.error = kQuoteNotUpdated};
}

// None means signed. A refusal in a normal answer gives the backend's sentence or
// kSignatureFailed; an exception, such as for an error status, gives kSignatureUnavailable.
base::Future<std::optional<std::string>> ClientPortalService::invokePortalSign(std::string token,
                                                                               Ordered body) {
  try {
    Ordered request = {{"access_token", token}};
    // Appends after the token in the body's own order. A body key named "access_token" would
    // overwrite the token, so bodies must not contain one.
    for (auto& [key, value] : body.items()) request[key] = std::move(value);
    const base::Json answer = co_await portalFunction("portal-sign", std::move(request));
    if (portalAnswerOk(answer)) co_return std::nullopt;
    co_return errorOr(answer, kSignatureFailed);
  } catch (...) {
    logFailure("_invokePortalSign");
  }
  co_return std::string(kSignatureUnavailable);
}

namespace {

// A signing body: the action, the record's key and id, the name always, the image when given.
nlohmann::ordered_json signBody(const char* action, const char* idKey, std::int64_t id,
                                std::string signerName, std::optional<std::string> signatureImage) {
  // Each entry is a pair starting with a string, which makes the JSON library build an object
  // instead of an array.
  nlohmann::ordered_json body = {
      {"action", action}, {idKey, id}, {"signature_name", std::move(signerName)}};
  if (signatureImage) body["signature_data"] = std::move(*signatureImage);
  return body;
}

}  // namespace

base::Future<std::optional<std::string>> ClientPortalService::acceptEstimateFromPortal(
    std::string token, std::int64_t estimateId, std::string signerName,
    std::optional<std::string> signatureImage) {
  return invokePortalSign(std::move(token),
                          signBody("accept_estimate", "estimate_id", estimateId,
                                   std::move(signerName), std::move(signatureImage)));
}

base::Future<std::optional<std::string>> ClientPortalService::declineEstimateFromPortal(
    std::string token, std::int64_t estimateId) {
  return invokePortalSign(std::move(token),
                          Ordered{{"action", "decline_estimate"}, {"estimate_id", estimateId}});
}

base::Future<std::optional<std::string>> ClientPortalService::completeJobFromPortal(
    std::string token, std::int64_t jobId, std::string signerName,
    std::optional<std::string> signatureImage) {
  return invokePortalSign(
      std::move(token),
      signBody("complete_job", "job_id", jobId, std::move(signerName), std::move(signatureImage)));
}

base::Future<std::optional<std::string>> ClientPortalService::acceptServiceAgreementFromPortal(
    std::string token, std::int64_t agreementId, std::string signerName,
    std::optional<std::string> signatureImage) {
  return invokePortalSign(std::move(token),
                          signBody("accept_service_agreement", "agreement_id", agreementId,
                                   std::move(signerName), std::move(signatureImage)));
}

base::Future<std::optional<std::string>> ClientPortalService::payInvoiceFromPortal(
    std::string token, std::int64_t invoiceId, std::optional<Money> amount) {
  try {
    Ordered body = {{"access_token", token}, {"invoice_id", invoiceId}};
    if (amount) body["amount"] = amount->toJson();
    // Both addresses are built from the token, which was copied into the body above and so is
    // still intact here.
    body["success_url"] = AppConfig::portalCheckoutSuccessUrl(token);
    body["cancel_url"] = AppConfig::portalCheckoutCancelUrl(token);
    const base::Json answer = co_await portalFunction("stripe-portal-checkout", std::move(body));
    if (answer.is_object()) {
      // The address decides, not an "ok" flag, which this answer is not asked for.
      const auto url = answer.find("url");
      // Only a web page goes to the browser: another kind of link could run a program or a
      // script instead of showing the checkout.
      if (url != answer.end() && url->is_string() && isWebAddress(url->get<std::string>())) {
        // A checkout the browser could not open is no payment under way: the customer hears so.
        co_await plugins::launchUrl(url->get<std::string>());
        // None says that the checkout page was opened, not that the invoice is paid.
        co_return std::nullopt;
      }
    }
    // Reached when the answer held no usable address, for example {"url": 5}.
    co_return errorOr(answer, kPaymentNotStarted);
  } catch (...) {
    logFailure("payInvoiceFromPortal");
  }
  co_return std::string(kPaymentUnavailable);
}

}  // namespace app
