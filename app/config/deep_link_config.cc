/*
 * Turns the text of an outside link into a DeepLink and decides which router path it opens.
 * DeepLink::parse lower-cases scheme and host once, so later comparisons are plain string
 * equality. routerPathFor tries web hosts first, then payment returns, then the auth host, then
 * ordinary app paths. It yields none for a sign-in callback, so a caller asks
 * isSupabaseAuthCallback before it. Apart from the cached host list, nothing is kept between
 * calls.
 */
#include "app/config/deep_link_config.h"

#include <glib.h>

namespace app {
namespace {

std::string lower(const char* text) {
  if (!text) return "";
  g_autofree gchar* down = g_ascii_strdown(text, -1);
  return down;
}

// g_uri_unescape_string gives null for an escaped NUL such as %00; the segment then stays as
// written instead of being lost.
std::string decoded(std::string_view segment) {
  const std::string s(segment);
  g_autofree gchar* out = g_uri_unescape_string(s.c_str(), nullptr);
  return out ? std::string(out) : s;
}

std::vector<std::string> segmentsOf(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string> out;
  if (path.empty()) return out;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    // Splitting comes before decoding, so an escaped slash stays inside its segment. With no
    // further slash the count is npos - start, which substr cuts to the end of the path.
    out.push_back(decoded(path.substr(start, slash - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::string hostOf(const char* origin) {
  g_autoptr(GUri) uri = g_uri_parse(origin, G_URI_FLAGS_NONE, nullptr);
  return uri ? lower(g_uri_get_host(uri)) : "";
}

}  // namespace

std::optional<DeepLink> DeepLink::parse(std::string_view text) {
  const std::string s(text);
  g_autofree gchar* scheme = nullptr;
  g_autofree gchar* host = nullptr;
  g_autofree gchar* path = nullptr;
  g_autofree gchar* query = nullptr;
  if (!g_uri_split(s.c_str(), G_URI_FLAGS_ENCODED, &scheme, nullptr, &host, nullptr, &path, &query,
                   nullptr, nullptr)) {
    return std::nullopt;
  }
  DeepLink link;
  link.scheme = lower(scheme);
  link.host = lower(host);
  link.path = path ? path : "";
  link.query = query ? query : "";
  link.pathSegments = segmentsOf(link.path);
  return link;
}

bool StripeReturnAction::isKnown(std::string_view action) {
  return action == kConnectReturn || action == kConnectRefresh || action == kInvoicePaid ||
         action == kInvoiceCancel;
}

bool DeepLinkConfig::isAppUrlScheme(std::string_view scheme) {
  return scheme == "baltrune" || scheme == "oskendel";
}

const std::vector<std::string>& DeepLinkConfig::webHosts() {
  // Built once on first use and never deleted, so the returned reference stays good until the
  // process ends.
  static const auto* hosts = new std::vector<std::string>{hostOf(BALTRUNE_HOSTED_WEB_ORIGIN),
                                                          hostOf(BALTRUNE_PUBLIC_WEB_ORIGIN)};
  return *hosts;
}

bool DeepLinkConfig::isWebHost(std::string_view host) {
  // An origin that does not parse leaves an empty entry in webHosts; this check keeps a link
  // without a host from matching it.
  if (host.empty()) return false;
  for (const auto& h : webHosts())
    if (h == host) return true;
  return false;
}

bool DeepLinkConfig::isSupabaseAuthCallback(const DeepLink& link) {
  return isAppUrlScheme(link.scheme) && link.host == "auth" &&
         (link.pathSegments.empty() || link.pathSegments.front() == "callback");
}

std::optional<std::string> DeepLinkConfig::stripeActionFrom(const DeepLink& link) {
  if (!isAppUrlScheme(link.scheme)) return std::nullopt;
  const auto& segments = link.pathSegments;
  if (link.host == "stripe") {
    if (!segments.empty() && StripeReturnAction::isKnown(segments[0])) return segments[0];
    return std::nullopt;
  }
  if (segments.size() >= 2 && segments[0] == "stripe") {
    if (StripeReturnAction::isKnown(segments[1])) return segments[1];
    return std::nullopt;
  }
  if (segments.size() == 1 && link.host.empty() && StripeReturnAction::isKnown(segments[0]))
    return segments[0];
  return std::nullopt;
}

std::optional<std::string> DeepLinkConfig::routerPathFor(const DeepLink& link) {
  const std::string query = link.hasQuery() ? "?" + link.query : "";
  if (link.scheme == "https" || link.scheme == "http") {
    if (!isWebHost(link.host)) return std::nullopt;
    return (link.path.empty() ? "/" : link.path) + query;
  }
  if (!isAppUrlScheme(link.scheme)) return std::nullopt;
  // The provider's return carries its own parameters; the page needs only the action.
  if (auto action = stripeActionFrom(link)) return "/stripe/" + *action;
  // The sign-in callback also ends here with none; only the onedrive return has a page, and its
  // query is left out of the path.
  if (link.host == "auth") {
    if (!link.pathSegments.empty() && link.pathSegments.front() == "onedrive")
      return std::string("/onedrive-connect");
    return std::nullopt;
  }
  std::string path = link.path;
  if (path.empty() && !link.host.empty()) path = isWebHost(link.host) ? "/" : "/" + link.host;
  if (path.empty()) path = "/";
  return path + query;
}

std::optional<std::string> DeepLinkConfig::messageForStripeAction(std::string_view action) {
  if (action == StripeReturnAction::kConnectReturn)
    return "Returned from Stripe. Refreshing Connect status…";
  if (action == StripeReturnAction::kConnectRefresh)
    return "Stripe onboarding needs another step. Refreshing status…";
  if (action == StripeReturnAction::kInvoicePaid)
    return "Payment submitted. Stripe will confirm it in a moment.";
  if (action == StripeReturnAction::kInvoiceCancel)
    return "Checkout canceled. No payment was taken.";
  return std::nullopt;
}

std::string DeepLinkConfig::destinationForStripeAction(std::string_view action) {
  if (action == StripeReturnAction::kConnectReturn || action == StripeReturnAction::kConnectRefresh)
    return "/stripe-connect";
  if (action == StripeReturnAction::kInvoicePaid || action == StripeReturnAction::kInvoiceCancel)
    return "/finance";
  return "/";
}

}  // namespace app
