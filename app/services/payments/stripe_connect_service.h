// The organization's own account at the card-payment provider and online card payment of its
// invoices. Every step goes through a backend function; the app sends its organization, invoice
// and return addresses and opens the address it gets back. Operations answering a text give null
// on success and a sentence for the user on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct StripeConnectStatus {
  std::optional<std::string> accountId;
  bool chargesEnabled = false;
  bool onboardingComplete = false;

  // Cards can be taken: an account that accepts charges and finished onboarding.
  bool isReady() const {
    return accountId && !accountId->empty() && chargesEnabled && onboardingComplete;
  }
  // From an organizations row; a null flag reads as false.
  static StripeConnectStatus fromRow(const base::Json& row);
};

class StripeConnectService {
 public:
  static StripeConnectService& instance();

  // The empty status without an organization or its row; a failed read reaches the caller.
  base::Future<StripeConnectStatus> getStatus();
  base::Future<std::optional<std::string>> refreshAccountStatus();
  base::Future<std::optional<std::string>> startOnboarding();
  // The invoice's lasting pay link, making its token the first time; none while the account is
  // not ready, for a missing invoice or when nothing is owed.
  base::Future<std::optional<std::string>> ensureInvoicePayUrl(std::int64_t invoiceId);
  static std::string payUrlForToken(std::string_view token, std::string_view baseUrl);
  base::Future<std::optional<std::string>> createCheckoutUrl(std::int64_t invoiceId);
  base::Future<std::optional<std::string>> payInvoice(std::int64_t invoiceId);

  // 32 lower-case hexadecimal digits of a random UUID.
  static std::string newPayToken();

  static constexpr const char* kOnlyAdminsRefresh = "Only admins can refresh Stripe status.";
  static constexpr const char* kOnlyAdminsConnect = "Only admins can connect Stripe.";
  static constexpr const char* kNoOrganization = "No organization found.";
  static constexpr const char* kRefreshFailed = "Could not refresh Stripe status: ";
  static constexpr const char* kOnboardingFailed = "Could not start Stripe onboarding.";
  static constexpr const char* kNotConfigured =
      "Stripe Connect is not configured. Deploy edge functions and set STRIPE_SECRET_KEY.";
  static constexpr const char* kNoCheckout = "Could not create Stripe checkout session.";
  static constexpr const char* kPaymentUnavailable =
      "Online payment unavailable. Record payment manually or check Stripe setup.";
};

}  // namespace app
