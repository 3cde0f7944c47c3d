#include "app/config/pricing_config.h"

#include <cstdio>

namespace app {

std::int64_t PricingConfig::estimateStripeProcessingCents(std::int64_t amountCents) {
  if (amountCents <= 0) return 0;
  // Whole-number arithmetic, so that an exact half (500 cents gives 14.5) rounds up as it should
  // instead of landing just below the half in binary floating point.
  return (amountCents * 29 + 500) / 1000 + 30;
}

std::string PricingConfig::formatUsdFromCents(std::int64_t cents) {
  bool negative = cents < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string out = negative ? "$-" : "$";
  out += std::to_string(magnitude / 100);
  if (magnitude % 100 != 0) {
    char frac[4];
    std::snprintf(frac, sizeof frac, ".%02u", static_cast<unsigned>(magnitude % 100));
    out += frac;
  }
  return out;
}

std::string PricingConfig::collectPaymentButtonLabel(std::int64_t amountCents) {
  return "Collect payment (Stripe ~" +
         formatUsdFromCents(estimateStripeProcessingCents(amountCents)) + ")";
}

std::string PricingConfig::collectPaymentFeeHint(std::int64_t amountCents) {
  return "Stripe card processing is about " +
         formatUsdFromCents(estimateStripeProcessingCents(amountCents)) +
         " (2.9% + $0.30). The rest goes to your connected Stripe account.";
}

}  // namespace app
