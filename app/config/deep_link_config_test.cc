/*
 * Runs example links through parsing and routing and compares each result with an expected router
 * path or marker. The first two tests share outcome, which folds parsing, the sign-in check and
 * routing into one string. Return addresses come from AppConfig, so its values and the link rules
 * are checked against each other. The other tests call the payment-return functions and the parser
 * directly.
 */
#include "app/config/deep_link_config.h"

#include <gtest/gtest.h>

#include "app/config/app_config.h"

namespace app {
namespace {

// Words in place of paths, so one string comparison covers every kind of result.
constexpr char kSignInReturn[] = "sign-in return";
constexpr char kIgnored[] = "ignored";

// What the app makes of a link: a sign-in return is finished, never routed.
std::string outcome(const std::string& text) {
  auto link = DeepLink::parse(text);
  if (!link) return "unparsable";
  // This check has to come first: routerPathFor returns none for a sign-in return, which would
  // then read as ignored.
  if (DeepLinkConfig::isSupabaseAuthCallback(*link)) return kSignInReturn;
  return DeepLinkConfig::routerPathFor(*link).value_or(kIgnored);
}

// Appended queries, a trailing slash and a fragment must not change where an address leads.
TEST(DeepLinkConfigTest, TheReturnAddressesHandedToOutsideServices) {
  const struct {
    std::string address;
    const char* want;
  } cases[] = {
      {AppConfig::oauthRedirectTo(), kSignInReturn},
      {AppConfig::oauthRedirectTo() + "?code=4f1a", kSignInReturn},
      {AppConfig::oauthRedirectTo() + "/", kSignInReturn},
      {"baltrune://auth", kSignInReturn},
      {"oskendel://auth/callback#access_token=x", kSignInReturn},
      {"baltrune://auth/onedrive", "/onedrive-connect"},
      {"baltrune://auth/onedrive?code=M.C5&state=9", "/onedrive-connect"},
      {"baltrune://auth/other", kIgnored},
      {AppConfig::stripeConnectReturnUrl(), "/stripe/connect-return"},
      {AppConfig::stripeConnectReturnUrl() + "?x=1", "/stripe/connect-return"},
      {AppConfig::stripeConnectRefreshUrl(), "/stripe/connect-refresh"},
      {AppConfig::stripeInvoiceSuccessUrl(), "/stripe/invoice-paid"},
      {AppConfig::stripeInvoiceCancelUrl(), "/stripe/invoice-cancel"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.address), c.want) << c.address;
}

TEST(DeepLinkConfigTest, SchemesAndHostsMapToRouterPaths) {
  // The cases below rely on these two hosts, so the test stops here if the build sets others. The
  // order is checked too: hosted app first, public site second.
  ASSERT_EQ(DeepLinkConfig::webHosts(),
            (std::vector<std::string>{"app.baltrune.com", "baltrune.com"}));
  const struct {
    const char* link;
    const char* want;
  } cases[] = {
      // Payment returns in their other spellings, and an action the app does not know.
      {"oskendel:///stripe/invoice-paid", "/stripe/invoice-paid"},
      {"baltrune:invoice-cancel", "/stripe/invoice-cancel"},
      {"baltrune://pay/stripe/connect-refresh?acct=1", "/stripe/connect-refresh"},
      {"baltrune://stripe/refund", "/refund"},
      // The host stands in for a missing path; with both, the path wins.
      {"baltrune://finance", "/finance"},
      {"oskendel://Finance?tab=2", "/finance?tab=2"},
      {"baltrune://baltrune.com", "/"},
      {"baltrune://app.baltrune.com?x=1", "/?x=1"},
      {"baltrune://jobs/123?x=1", "/123?x=1"},
      {"baltrune:///ClientList", "/ClientList"},
      {"baltrune:", "/"},
      {"baltrune:?tab=2", "/?tab=2"},
      {"BALTRUNE://finance", "/finance"},
      // Web links count on the two hosts only, matched exactly.
      {"https://baltrune.com/portal/ab%20c?pay=1", "/portal/ab%20c?pay=1"},
      {"https://app.baltrune.com", "/"},
      {"http://BALTRUNE.com/quote/7", "/quote/7"},
      {"https://shop.baltrune.com/s/1", kIgnored},
      {"https://baltrune.com.evil.example/s/1", kIgnored},
      {"https://example.com/jobs", kIgnored},
      // Other schemes and texts that are no link.
      {"mailto:office@baltrune.com", kIgnored},
      {"file:///etc/passwd", kIgnored},
      {"/jobs", kIgnored},
      {"baltrune://auth/%zz", "unparsable"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.link), c.want) << c.link;
}

TEST(DeepLinkConfigTest, EachPaymentReturnHasItsPageAndMessage) {
  const struct {
    const char* action;
    bool known;
    const char* route;
    // std::nullopt goes with known == false: an unknown action has no message but still a
    // destination, "/".
    std::optional<std::string> message;
  } cases[] = {
      {"connect-return", true, "/stripe-connect",
       "Returned from Stripe. Refreshing Connect status…"},
      {"connect-refresh", true, "/stripe-connect",
       "Stripe onboarding needs another step. Refreshing status…"},
      {"invoice-paid", true, "/finance", "Payment submitted. Stripe will confirm it in a moment."},
      {"invoice-cancel", true, "/finance", "Checkout canceled. No payment was taken."},
      {"refund", false, "/", std::nullopt},
      {"", false, "/", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the action in a failure, as the three checks below do not print its value.
    SCOPED_TRACE(c.action);
    EXPECT_EQ(StripeReturnAction::isKnown(c.action), c.known);
    EXPECT_EQ(DeepLinkConfig::destinationForStripeAction(c.action), c.route);
    EXPECT_EQ(DeepLinkConfig::messageForStripeAction(c.action), c.message);
  }
}

TEST(DeepLinkConfigTest, ARelativeLocationParsesIntoPathAndQuery) {
  auto link = DeepLink::parse("/clientOskendelWithMaterials?clientID=3&jobTitle=Roof%20fix");
  // Dereferencing an empty optional is undefined, so the test stops here if parsing failed.
  ASSERT_TRUE(link);
  EXPECT_EQ(link->scheme, "");
  EXPECT_EQ(link->path, "/clientOskendelWithMaterials");
  EXPECT_EQ(link->query, "clientID=3&jobTitle=Roof%20fix");
  // The path "/a%2Fb/" is cut at its literal slashes before decoding, so %2F ends up inside "a/b"
  // and the closing slash yields an empty last segment.
  auto segments = DeepLink::parse("baltrune://x/a%2Fb/")->pathSegments;
  EXPECT_EQ(segments, (std::vector<std::string>{"a/b", ""}));
}

}  // namespace
}  // namespace app
