#include <gtest/gtest.h>

#include "app/config/app_config.h"
#include "app/config/pricing_config.h"

namespace app {
namespace {

TEST(AppConfigTest, ShippedValues) {
  EXPECT_TRUE(AppConfig::isGoogleOAuthConfigured());
  ASSERT_TRUE(AppConfig::googleSignInServerClientId());
  EXPECT_TRUE(AppConfig::googleSignInServerClientId()->ends_with(".apps.googleusercontent.com"));
  EXPECT_EQ(AppConfig::googleSignInClientId(), std::nullopt);
  EXPECT_FALSE(AppConfig::isGoogleNativeSignInConfigured());
  EXPECT_FALSE(AppConfig::isMicrosoftOAuthConfigured());
  EXPECT_EQ(AppConfig::oauthRedirectTo(), "baltrune://auth/callback");
  EXPECT_EQ(AppConfig::stripeInvoiceCancelUrl(), "baltrune://stripe/invoice-cancel");
  // The help pages are addressed as the site followed by "/help/".
  EXPECT_TRUE(AppConfig::helpSiteUrl().starts_with("https://"));
  EXPECT_FALSE(AppConfig::helpSiteUrl().ends_with("/"));
  EXPECT_NE(AppConfig::supportEmail().find('@'), std::string::npos);
}

TEST(AppConfigTest, ServiceAddressesComeFromTheEnvironmentWithoutATrailingSlash) {
  constexpr const char* kVariable = "BALTRUNE_APP_CONFIG_TEST_URL";
  struct Case {
    const char* set;  // nullptr: unset
    const char* want;
  } cases[] = {
      {nullptr, "https://service.example"},
      {"", "https://service.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080//", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1.0/", "http://127.0.0.1:8080/v1.0"},
  };
  for (const auto& c : cases) {
    if (c.set)
      setenv(kVariable, c.set, 1);
    else
      unsetenv(kVariable);
    EXPECT_EQ(AppConfig::serviceAddress(kVariable, "https://service.example/"), c.want)
        << (c.set ? c.set : "unset");
  }
  unsetenv(kVariable);
}

TEST(AppConfigTest, GoogleClientIdShape) {
  struct Case {
    const char* id;
    bool real;
  } cases[] = {
      {"123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com", true},
      {"YOUR_GOOGLE_CLIENT_ID.apps.googleusercontent.com", false},
      {"123456789012-abcdefghijklmnopqrstuvwxyz012345", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppConfig::isRealGoogleClientId(c.id), c.real) << c.id;
  EXPECT_TRUE(AppConfig::isMicrosoftClientIdConfigured("9a1b-real"));
}

TEST(AppConfigTest, ShareableOrigin) {
  const std::string hosted = AppConfig::shareableOriginFor("file:///opt/app");
  unsetenv("BALTRUNE_WEB_ORIGIN");
  EXPECT_EQ(AppConfig::shareableAppOrigin(), hosted);
  // The local page server's address, as scripts/run hands it over.
  setenv("BALTRUNE_WEB_ORIGIN", "http://127.0.0.1:8790/", 1);
  EXPECT_EQ(AppConfig::shareableAppOrigin(), "http://127.0.0.1:8790");
  unsetenv("BALTRUNE_WEB_ORIGIN");
  struct Case {
    const char* loadedFrom;
    std::string want;
  } cases[] = {
      {"https://portal.example.com:8443/app/index.html?x=1", "https://portal.example.com:8443"},
      {"http://localhost:3000/", "http://localhost:3000"},
      {"https:///nohost", hosted},
      {"ftp://example.com/", hosted},
      {"", hosted},
  };
  for (const auto& c : cases) EXPECT_EQ(AppConfig::shareableOriginFor(c.loadedFrom), c.want);
}

TEST(AppConfigTest, PortalAddressesKeepTheTokenAsIs) {
  std::string url = AppConfig::portalCheckoutSuccessUrl("a b/%?");
  EXPECT_TRUE(url.ends_with("/portal/a b/%??paid=1")) << url;
  EXPECT_TRUE(AppConfig::portalCheckoutCancelUrl("t1").ends_with("/portal/t1?cancelled=1"));
}

// A checkout started from a page that oskendel_web serves returns to that server.
TEST(AppConfigTest, PortalCheckoutsReturnToThePageServerWhenThereIsOne) {
  unsetenv("BALTRUNE_WEB_ORIGIN");
  const std::string built = AppConfig::portalCheckoutSuccessUrl("t1");
  EXPECT_TRUE(built.starts_with("http")) << built;
  setenv("BALTRUNE_WEB_ORIGIN", "http://127.0.0.1:8790/", 1);
  EXPECT_EQ(AppConfig::portalCheckoutSuccessUrl("t1"), "http://127.0.0.1:8790/portal/t1?paid=1");
  EXPECT_EQ(AppConfig::portalCheckoutCancelUrl("t1"), "http://127.0.0.1:8790/portal/t1?cancelled=1");
  unsetenv("BALTRUNE_WEB_ORIGIN");
  EXPECT_EQ(AppConfig::portalCheckoutSuccessUrl("t1"), built);
}

TEST(PricingConfigTest, ProcessingEstimate) {
  struct Case {
    std::int64_t amount;
    std::int64_t cents;
  } cases[] = {
      {10000, 320}, {2414, 100}, {0, 0},    {-500, 0},  {1, 30},
      {17, 30},     {18, 31},    {500, 45}, {1500, 74},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PricingConfig::estimateStripeProcessingCents(c.amount), c.cents) << c.amount;
}

TEST(PricingConfigTest, DollarTextAndLabels) {
  struct Case {
    std::int64_t cents;
    const char* text;
  } cases[] = {{1234, "$12.34"}, {1200, "$12"}, {5, "$0.05"}, {0, "$0"}, {-250, "$-2.50"}};
  for (const auto& c : cases) EXPECT_EQ(PricingConfig::formatUsdFromCents(c.cents), c.text);
  EXPECT_EQ(PricingConfig::collectPaymentButtonLabel(10000), "Collect payment (Stripe ~$3.20)");
  EXPECT_EQ(PricingConfig::collectPaymentButtonLabel(2414), "Collect payment (Stripe ~$1)");
  EXPECT_EQ(PricingConfig::collectPaymentButtonLabel(1), "Collect payment (Stripe ~$0.30)");
  EXPECT_EQ(PricingConfig::collectPaymentFeeHint(10000),
            "Stripe card processing is about $3.20 (2.9% + $0.30). The rest goes to your "
            "connected Stripe account.");
}

}  // namespace
}  // namespace app
