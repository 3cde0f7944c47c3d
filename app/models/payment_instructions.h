// How documents name the terms of payment and the outside service customers pay through.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The service named in an organization's payment instructions; `none` gives no instructions.
enum class PaymentProviderType { none, stripe, square, paypal, venmo, zelle, custom };

// In the order the settings list offers them.
inline constexpr std::array<PaymentProviderType, 7> kPaymentProviderTypes = {
    PaymentProviderType::none,   PaymentProviderType::stripe, PaymentProviderType::square,
    PaymentProviderType::paypal, PaymentProviderType::venmo,  PaymentProviderType::zelle,
    PaymentProviderType::custom,
};

// The key stored in organizations.payment_provider ("none", "stripe", …).
std::string_view paymentProviderKey(PaymentProviderType type);
// "None", "Stripe", "Square", "PayPal", "Venmo", "Zelle", "Custom Link".
std::string_view paymentProviderLabel(PaymentProviderType type);
// The value whose key equals the text exactly (case counts); `none` for anything else.
PaymentProviderType paymentProviderFromString(const std::optional<std::string>& key);

// The printed form of a stored payment-terms key ("net_30" gives "Net 30"); other texts unchanged.
std::string termsLabel(const std::string& key);

}  // namespace app
