/*
 * Translates payment providers and payment terms between their stored keys and the words people
 * read. Reading a provider key goes through paymentProviderKey for each listed value, so the two
 * directions share a single table. Unknown provider keys become none, while unknown terms are
 * passed through unchanged.
 */
#include "app/models/payment_instructions.h"

#include <utility>

namespace app {

std::string_view paymentProviderKey(PaymentProviderType type) {
  // With no default case, compilers can warn when an enumerator is added without a key. The return
  // after the switch serves values outside the enumerators.
  switch (type) {
    case PaymentProviderType::none:
      return "none";
    case PaymentProviderType::stripe:
      return "stripe";
    case PaymentProviderType::square:
      return "square";
    case PaymentProviderType::paypal:
      return "paypal";
    case PaymentProviderType::venmo:
      return "venmo";
    case PaymentProviderType::zelle:
      return "zelle";
    case PaymentProviderType::custom:
      return "custom";
  }
  return "none";
}

std::string_view paymentProviderLabel(PaymentProviderType type) {
  switch (type) {
    case PaymentProviderType::none:
      return "None";
    case PaymentProviderType::stripe:
      return "Stripe";
    case PaymentProviderType::square:
      return "Square";
    case PaymentProviderType::paypal:
      return "PayPal";
    case PaymentProviderType::venmo:
      return "Venmo";
    case PaymentProviderType::zelle:
      return "Zelle";
    case PaymentProviderType::custom:
      return "Custom Link";
  }
  return "None";
}

PaymentProviderType paymentProviderFromString(const std::optional<std::string>& key) {
  if (!key) return PaymentProviderType::none;
  // A provider absent from kPaymentProviderTypes would read back as none, even with a key of its
  // own.
  for (auto type : kPaymentProviderTypes)
    if (paymentProviderKey(type) == *key) return type;
  return PaymentProviderType::none;
}

std::string termsLabel(const std::string& key) {
  static const std::pair<std::string_view, std::string_view> kLabels[] = {
      {"due_on_receipt", "Due on Receipt"},
      {"net_15", "Net 15"},
      {"net_30", "Net 30"},
      {"net_45", "Net 45"},
      {"net_60", "Net 60"},
      {"net_90", "Net 90"},
  };
  for (const auto& [stored, label] : kLabels)
    if (stored == key) return std::string(label);
  return key;
}

}  // namespace app
