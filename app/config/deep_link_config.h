// Which links from outside the app opens, and where each one leads: the app's two URL schemes,
// web links on the app's own hosts, the sign-in return and the payment provider's returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A link taken apart. Scheme and host are lower-cased; path and query stay percent-encoded.
struct DeepLink {
  std::string scheme;                     // empty for a relative reference ("/jobs?x=1")
  std::string host;                       // empty when the link names none
  std::string path;                       // empty when the link has none
  std::string query;                      // the text after "?"; empty when there is none
  std::vector<std::string> pathSegments;  // decoded; a leading "/" starts no segment

  // None for a text that is not a URI reference (a bad escape, a space, a bad port...).
  static std::optional<DeepLink> parse(std::string_view text);
  bool hasQuery() const { return !query.empty(); }
};

// The pages of the payment provider send the user back with one of these.
struct StripeReturnAction {
  static constexpr const char* kConnectReturn = "connect-return";
  static constexpr const char* kConnectRefresh = "connect-refresh";
  static constexpr const char* kInvoicePaid = "invoice-paid";
  static constexpr const char* kInvoiceCancel = "invoice-cancel";
  static bool isKnown(std::string_view action);
};

class DeepLinkConfig {
 public:
  static bool isAppUrlScheme(std::string_view scheme);
  // The hosts of the hosted web app and of the public web site, as the build sets them.
  static const std::vector<std::string>& webHosts();
  static bool isWebHost(std::string_view host);

  // An app-scheme link to the host "auth" with no path or a path under "callback".
  static bool isSupabaseAuthCallback(const DeepLink& link);
  static std::optional<std::string> stripeActionFrom(const DeepLink& link);
  // The router location a link opens, or none when the app ignores the link.
  static std::optional<std::string> routerPathFor(const DeepLink& link);

  // What the payment-return page says on leaving, and where it goes.
  static std::optional<std::string> messageForStripeAction(std::string_view action);
  static std::string destinationForStripeAction(std::string_view action);
};

}  // namespace app
