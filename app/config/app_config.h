// Values fixed when the application is built: OAuth client ids, return addresses on the app's own
// URL scheme and the web origins of links that customers open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

class AppConfig {
 public:
  static std::optional<std::string> googleSignInServerClientId();
  // The desktop build has no platform-specific Google client id.
  static std::optional<std::string> googleSignInClientId() { return std::nullopt; }
  static bool isGoogleOAuthConfigured();
  static bool isGoogleNativeSignInConfigured() { return false; }
  // Tests stand in another web client id; nullopt goes back to the build's.
  static void overrideGoogleWebClientId(std::optional<std::string> id);
  static bool isMicrosoftOAuthConfigured();
  static std::string microsoftClientId();

  // The origin of the links customers open (portal, quote, booking, machine status):
  // $BALTRUNE_WEB_ORIGIN when set, else the hosted web app's.
  static std::string shareableAppOrigin();
  // Where users write for help, and the product's public web site that holds the help guides.
  static std::string supportEmail();
  // The root address of an outside service: the environment variable when set (tests point it at
  // a local fake), else the fallback; without a trailing "/", since paths are appended to it.
  static std::string serviceAddress(const char* variable, const char* fallback);
  static std::string helpSiteUrl();
  // The page that offers the app for other devices (BALTRUNE_DOWNLOADS_URL at build time).
  static std::string downloadsPageUrl();

  static std::string oauthRedirectTo() { return "baltrune://auth/callback"; }
  static std::string stripeConnectReturnUrl() { return "baltrune://stripe/connect-return"; }
  static std::string stripeConnectRefreshUrl() { return "baltrune://stripe/connect-refresh"; }
  static std::string stripeInvoiceSuccessUrl() { return "baltrune://stripe/invoice-paid"; }
  static std::string stripeInvoiceCancelUrl() { return "baltrune://stripe/invoice-cancel"; }
  static std::string portalCheckoutSuccessUrl(std::string_view token);
  static std::string portalCheckoutCancelUrl(std::string_view token);

  // The checks behind the members above, open to tests with other build values.
  static bool isRealGoogleClientId(std::string_view id);
  static bool isMicrosoftClientIdConfigured(std::string_view id);
  // The origin of the address the app was loaded from when it is http(s) with a host, else the
  // hosted web-app origin.
  static std::string shareableOriginFor(std::string_view loadedFrom);
};

}  // namespace app
