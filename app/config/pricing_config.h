// The card-processing estimate shown on the invoice screen's collect-payment button.
#pragma once

#include <cstdint>
#include <string>

namespace app {

class PricingConfig {
 public:
  // 2.9% of the amount, rounded half away from zero, plus 30 cents; 0 for no amount.
  static std::int64_t estimateStripeProcessingCents(std::int64_t amountCents);
  static std::string formatUsdFromCents(std::int64_t cents);
  static std::string collectPaymentButtonLabel(std::int64_t amountCents);
  static std::string collectPaymentFeeHint(std::int64_t amountCents);
};

}  // namespace app
