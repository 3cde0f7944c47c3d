#include <gtest/gtest.h>

#include <set>

#include "app/services/payments/financing_service.h"
#include "app/services/payments/stripe_connect_service.h"

namespace app {
namespace {

TEST(PayLinkTest, AddressFromTokenAndBase) {
  struct Case {
    const char* token;
    const char* base;
    const char* url;
  } cases[] = {
      {"0f3a", "https://api.example.com",
       "https://api.example.com/functions/v1/invoice-pay-link?token=0f3a"},
      {"0f3a", "https://api.example.com/",
       "https://api.example.com/functions/v1/invoice-pay-link?token=0f3a"},
      // Only one final "/" goes.
      {"0f3a", "https://api.example.com//",
       "https://api.example.com//functions/v1/invoice-pay-link?token=0f3a"},
      {"a b&c=d", "http://10.0.0.9:8000",
       "http://10.0.0.9:8000/functions/v1/invoice-pay-link?token=a+b%26c%3Dd"},
      {"", "http://h", "http://h/functions/v1/invoice-pay-link?token="},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StripeConnectService::payUrlForToken(c.token, c.base), c.url)
        << c.token << " " << c.base;
}

TEST(PayLinkTest, NewTokensAreThirtyTwoHexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = StripeConnectService::newPayToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(token[12], '4') << "a version-4 UUID";
    EXPECT_EQ(StripeConnectService::payUrlForToken(token, "http://h"),
              "http://h/functions/v1/invoice-pay-link?token=" + token);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(StripeConnectStatusTest, ReadyOnlyWithAnAccountAndBothFlags) {
  struct Case {
    const char* row;
    bool ready;
  } cases[] = {
      {R"({"stripe_connect_account_id":"acct_1","stripe_connect_charges_enabled":true,"stripe_connect_onboarding_complete":true})",
       true},
      {R"({"stripe_connect_account_id":"acct_1","stripe_connect_charges_enabled":true,"stripe_connect_onboarding_complete":false})",
       false},
      {R"({"stripe_connect_account_id":"acct_1","stripe_connect_charges_enabled":null,"stripe_connect_onboarding_complete":true})",
       false},
      {R"({"stripe_connect_account_id":null,"stripe_connect_charges_enabled":true,"stripe_connect_onboarding_complete":true})",
       false},
      {R"({"stripe_connect_account_id":"","stripe_connect_charges_enabled":true,"stripe_connect_onboarding_complete":true})",
       false},
      {R"({})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StripeConnectStatus::fromRow(base::Json::parse(c.row)).isReady(), c.ready) << c.row;
  const auto half = StripeConnectStatus::fromRow(base::Json::parse(cases[1].row));
  EXPECT_EQ(half.accountId, "acct_1");
  EXPECT_TRUE(half.chargesEnabled);
  EXPECT_FALSE(half.onboardingComplete);
  EXPECT_FALSE(StripeConnectStatus{}.isReady());
}

TEST(FinancingProviderTest, ProvidersInListingOrderWithTheirMarks) {
  struct Case {
    FinancingProvider provider;
    const char* key;
    const char* name;
    std::uint32_t color;
    const char* badge;
  } cases[] = {{FinancingProvider::wisetack, "wisetack", "Wisetack", 0xff00a651, "W"},
               {FinancingProvider::affirm, "affirm", "Affirm", 0xff000000, "A"},
               {FinancingProvider::klarna, "klarna", "Klarna", 0xffffb3c7, "K"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(kFinancingProviders[i], c.provider);
    const auto& info = financingProviderInfo(c.provider);
    EXPECT_STREQ(info.key, c.key);
    EXPECT_STREQ(info.displayName, c.name);
    EXPECT_EQ(info.brandColor, c.color);
    EXPECT_STREQ(info.badge, c.badge);
    EXPECT_TRUE(std::string(info.signUpUrl).starts_with("https://"));
  }
}

}  // namespace
}  // namespace app
