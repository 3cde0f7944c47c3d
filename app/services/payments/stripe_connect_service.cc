/*
 * Turns the user's payment actions into calls of backend functions and reads of the organization's
 * and invoice's rows, then opens the address that comes back in the browser. Readiness is read
 * from the organization's row, which refreshAccountStatus asks the backend to bring up to date;
 * getStatus by itself never asks the provider. Pay links are built here from a token kept on the
 * invoice, while a checkout address comes complete from the backend. Apart from getStatus, whose
 * errors reach the caller, the operations turn exceptions into a sentence for the user or into
 * none, mostly with the detail on the console.
 */
#include "app/services/payments/stripe_connect_service.h"

#include <glib.h>

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/config/app_config.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "base/time.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

// Anything but a JSON true reads as false: a missing key, null, or even the text "true".
bool flag(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text of white space only ends here as empty, which callers treat as no token. For "  ab "
  // first is 2 and last is 3, so two characters are kept.
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// The answer's text under key; none when absent or null, a failure when of another kind.
std::optional<std::string> answerText(const base::Json& answer, const char* key) {
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw std::runtime_error(std::string("the answer's ") + key + " is not text");
  return it->get<std::string>();
}

// Gives back a reference to its argument, so the answer has to stay alive in the caller while the
// result is in use.
const base::Json& objectAnswer(const base::Json& data) {
  if (!data.is_object()) throw std::runtime_error("the answer is not a JSON object");
  return data;
}

// Takes the address by value because the coroutine may outlive the caller's string. Both a
// malformed address and a failed launch come out as exceptions at the caller's co_await.
base::Future<void> openInBrowser(std::string address) {
  if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
    throw std::runtime_error("the address does not parse");
  co_await plugins::launchUrl(address);
}

base::Future<std::optional<std::string>> storedPayToken(std::int64_t invoiceId) {
  const auto row = co_await SupaLoom::client()
                       ->from("invoices")
                       .select("stripe_pay_token")
                       .eq("id", invoiceId)
                       .limit(1)
                       .maybeSingle();
  if (!row) co_return std::nullopt;
  const auto token = answerText(*row, "stripe_pay_token");
  if (!token) co_return std::nullopt;
  // A blank token gives the empty text and a null one gives none; ensureInvoicePayUrl treats both
  // as not stored.
  co_return trimmed(*token);
}

}  // namespace

StripeConnectStatus StripeConnectStatus::fromRow(const base::Json& row) {
  StripeConnectStatus status;
  if (!row.is_object()) return status;
  const auto id = row.find("stripe_connect_account_id");
  if (id != row.end() && id->is_string()) status.accountId = id->get<std::string>();
  status.chargesEnabled = flag(row, "stripe_connect_charges_enabled");
  status.onboardingComplete = flag(row, "stripe_connect_onboarding_complete");
  return status;
}

StripeConnectService& StripeConnectService::instance() {
  // Never deleted, so it can still be reached while other static objects are destroyed at exit.
  static auto* service = new StripeConnectService();
  return *service;
}

base::Future<StripeConnectStatus> StripeConnectService::getStatus() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return StripeConnectStatus{};
  const auto row = co_await SupaLoom::client()
                       ->from("organizations")
                       .select(
                           "stripe_connect_account_id,stripe_connect_charges_enabled,"
                           "stripe_connect_onboarding_complete")
                       .eq("id", *org)
                       .limit(1)
                       .maybeSingle();
  // A missing row gives the same status as having no account, so isReady is false.
  co_return row ? StripeConnectStatus::fromRow(*row) : StripeConnectStatus{};
}

base::Future<std::optional<std::string>> StripeConnectService::refreshAccountStatus() {
  // Comes before the organization test: without either, the user reads about the admin role.
  if (!AuthService::instance().canManageOrganization()) co_return std::string(kOnlyAdminsRefresh);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::string(kNoOrganization);
  try {
    const auto answer = co_await SupaLoom::client()->functions().invoke(
        "stripe-connect-status", base::Json{{"organization_id", *org}});
    // An answer without an "error" means success. The new flags are not returned; a caller reads
    // them afterwards with getStatus.
    co_return answerText(objectAnswer(answer.data), "error");
  } catch (...) {
    co_return std::string(kRefreshFailed) + base::describeError(std::current_exception());
  }
}

base::Future<std::optional<std::string>> StripeConnectService::startOnboarding() {
  if (!AuthService::instance().canManageOrganization()) co_return std::string(kOnlyAdminsConnect);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::string(kNoOrganization);
  try {
    const auto answer = co_await SupaLoom::client()->functions().invoke(
        "stripe-connect-onboarding",
        base::Json{{"organization_id", *org},
                   {"return_url", AppConfig::stripeConnectReturnUrl()},
                   {"refresh_url", AppConfig::stripeConnectRefreshUrl()}});
    const auto& data = objectAnswer(answer.data);
    const auto url = answerText(data, "url");
    // An address wins over an error in the same answer; a missing or empty one lets the error
    // speak, or kOnboardingFailed when there is none.
    if (url && !url->empty()) {
      co_await openInBrowser(*url);
      co_return std::nullopt;
    }
    co_return answerText(data, "error").value_or(kOnboardingFailed);
  } catch (...) {
    // Refused calls, malformed answers and a browser that would not open all end here. The cause
    // goes to the console and the user gets kNotConfigured.
    base::debugConsole("StripeConnectService.startOnboarding: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::string(kNotConfigured);
}

std::string StripeConnectService::newPayToken() {
  std::string token;
  for (char c : base::uuidV4())
    if (c != '-') token += c;
  return token;
}

// None stands both for nothing to pay and for a failure, so a caller cannot tell them apart; only
// a failure leaves a line on the console. The account and the balance are tested before the token,
// so no token is made for an invoice that cannot be paid.
base::Future<std::optional<std::string>> StripeConnectService::ensureInvoicePayUrl(
    std::int64_t invoiceId) {
  try {
    if (!(co_await getStatus()).isReady()) co_return std::nullopt;
    auto& invoices = InvoiceService::instance();
    const auto invoice = co_await invoices.getInvoice(invoiceId);
    if (!invoice) co_return std::nullopt;
    const Money balance = InvoiceService::balanceOf(
        invoice, InvoiceService::sumPayments(co_await invoices.getPaymentsForInvoice(invoiceId)));
    // An overpaid invoice counts as settled: 30 with 45 paid leaves -15 and gets no link.
    if (balance.isZero() || balance.isNegative()) co_return std::nullopt;

    // The text as read is kept beside the trimmed one, because the update below has to match the
    // column exactly.
    const auto stored = invoice->stripePayToken();
    std::string token = trimmed(stored.value_or(""));
    if (token.empty()) {
      // Written only while the column still holds what was read, then read back: of two calls
      // at once, both hand out the token that was stored first.
      auto write = SupaLoom::client()
                       ->from("invoices")
                       .update({{"stripe_pay_token", newPayToken()},
                                {"updated_at", base::DateTime::nowUtc().toIso8601String()}});
      write.eq("id", invoiceId);
      // Null needs its own test, as an equality with null matches no row in SQL.
      if (stored)
        write.eq("stripe_pay_token", *stored);
      else
        write.is("stripe_pay_token", nullptr);
      co_await write.execute();
      // An update that matched no row is not an error. If two calls read null and the first stores
      // its token, the second changes nothing and reads the first one's token here, dropping its
      // own.
      token = (co_await storedPayToken(invoiceId)).value_or("");
      if (token.empty()) throw std::runtime_error("the pay token was not stored");
    }
    const auto& saved = SupabaseConfigService::instance().url();
    // A saved address that is empty counts as none.
    co_return payUrlForToken(
        token, saved && !saved->empty() ? *saved : SupabaseConfigService::defaultUrl());
  } catch (...) {
    base::debugConsole("StripeConnectService.ensureInvoicePayUrl: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

std::string StripeConnectService::payUrlForToken(std::string_view token, std::string_view baseUrl) {
  // One trailing slash is dropped so the path does not start with two: "x/" and the token "ab"
  // give "x/functions/v1/invoice-pay-link?token=ab".
  if (baseUrl.ends_with('/')) baseUrl.remove_suffix(1);
  return std::string(baseUrl) +
         "/functions/v1/invoice-pay-link?token=" + http::encodeFormComponent(token);
}

base::Future<std::optional<std::string>> StripeConnectService::createCheckoutUrl(
    std::int64_t invoiceId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  try {
    // No amount is sent: the function works out what is owed.
    const auto answer = co_await SupaLoom::client()->functions().invoke(
        "stripe-create-checkout", base::Json{{"organization_id", *org},
                                             {"invoice_id", invoiceId},
                                             {"success_url", AppConfig::stripeInvoiceSuccessUrl()},
                                             {"cancel_url", AppConfig::stripeInvoiceCancelUrl()}});
    const auto url = answerText(objectAnswer(answer.data), "url");
    if (url && !url->empty()) co_return url;
    co_return std::nullopt;
  } catch (...) {
    base::debugConsole("StripeConnectService.createCheckoutUrl: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

// Null means that the checkout page was opened, not that the invoice was paid. kNoCheckout says
// there was no address, kPaymentUnavailable that the address could not be opened.
base::Future<std::optional<std::string>> StripeConnectService::payInvoice(std::int64_t invoiceId) {
  const auto url = co_await createCheckoutUrl(invoiceId);
  if (!url || url->empty()) co_return std::string(kNoCheckout);
  try {
    co_await openInBrowser(*url);
    co_return std::nullopt;
  } catch (...) {
    base::debugConsole("StripeConnectService.payInvoice: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::string(kPaymentUnavailable);
}

}  // namespace app
