/*
 * Pins the exact matching of stored keys, for terms and for providers: no trimming and no folding
 * of case. Text that matches nothing must come back unchanged as terms, and as none for a
 * provider.
 */
#include "app/models/payment_instructions.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PaymentInstructionsTest, TermsKeysPrintTheirLabelsAndOtherTextStaysAsIs) {
  const std::pair<std::string, std::string> cases[] = {
      {"due_on_receipt", "Due on Receipt"},
      {"net_15", "Net 15"},
      {"net_30", "Net 30"},
      {"net_45", "Net 45"},
      {"net_60", "Net 60"},
      {"net_90", "Net 90"},
      {"Net 30", "Net 30"},
      {"NET_30", "NET_30"},
      {" net_30", " net_30"},
      {"net_120", "net_120"},
      {"", ""},
  };
  // The quotes in the failure message make leading blanks visible, as in " net_30".
  for (const auto& [key, want] : cases) EXPECT_EQ(termsLabel(key), want) << '"' << key << '"';
}

TEST(PaymentInstructionsTest, ProviderFromStoredKeyMatchesExactly) {
  using P = PaymentProviderType;
  // An absent key, an empty one and an unknown one all give none, so the result doesn't tell which
  // it was.
  const std::pair<std::optional<std::string>, P> cases[] = {
      {"none", P::none},    {"stripe", P::stripe}, {"square", P::square}, {"paypal", P::paypal},
      {"venmo", P::venmo},  {"zelle", P::zelle},   {"custom", P::custom}, {"Stripe", P::none},
      {" stripe", P::none}, {"cash", P::none},     {"", P::none},         {std::nullopt, P::none},
  };
  for (const auto& [key, want] : cases)
    EXPECT_EQ(paymentProviderFromString(key), want) << key.value_or("(none)");
  // Every value reads back from its own key.
  for (auto type : kPaymentProviderTypes)
    EXPECT_EQ(paymentProviderFromString(std::string(paymentProviderKey(type))), type);
  // These two labels can't be had by just capitalizing the key's first letter.
  EXPECT_EQ(paymentProviderLabel(P::custom), "Custom Link");
  EXPECT_EQ(paymentProviderLabel(P::paypal), "PayPal");
}

}  // namespace
}  // namespace app
