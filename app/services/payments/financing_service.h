// Consumer financing of an invoice's balance through the providers the organization set up. The
// providers' credentials stay on the backend: owners and admins write one provider's entry, and
// members learn only which providers are set up. A checkout is made by the provider's backend
// function and opened in the browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "base/future.h"

namespace app {

enum class FinancingProvider { wisetack, affirm, klarna };

struct FinancingProviderInfo {
  const char* key;
  const char* displayName;
  const char* tagline;
  std::uint32_t brandColor;  // ARGB
  const char* badge;
  const char* signUpUrl;
  int minAmount;
  int maxAmount;
  const char* details;
};

// In the order the app lists them.
inline constexpr FinancingProvider kFinancingProviders[] = {
    FinancingProvider::wisetack, FinancingProvider::affirm, FinancingProvider::klarna};
const FinancingProviderInfo& financingProviderInfo(FinancingProvider provider);

class FinancingService {
 public:
  static FinancingService& instance();

  // Set up (enabled, with a key), in the listing order; empty when the read fails.
  base::Future<std::vector<FinancingProvider>> enabledProviders();
  base::Future<bool> isProviderConfigured(FinancingProvider provider);
  // Writes this provider's entry only, keeping the others; nothing without an organization.
  // Refused for members who are not owners or admins; failures reach the caller.
  base::Future<void> saveProviderKey(FinancingProvider provider, std::string apiKey,
                                     std::string merchantId);
  // The provider's checkout page for the amount, or none.
  base::Future<std::optional<std::string>> createSession(std::int64_t invoiceId,
                                                         FinancingProvider provider, Money amount);
  // Whether the address was handed to the browser; an address that does not parse fails.
  base::Future<bool> launchCheckout(std::string url);
  base::Future<void> openSignUpPage(FinancingProvider provider);

  static constexpr const char* kSessionKeyPrefix = "financing_session_";
};

}  // namespace app
