/*
 * Parses links with GLib to decide whether they lead to a web host, and opens those that do. The
 * analytics record is awaited first, so it precedes the launch even when the launch then fails.
 */
#include "app/inventory/affiliate_link.h"

#include <glib.h>

#include <exception>

#include "app/services/foundation/analytics_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "base/debug_log.h"

namespace app {

std::optional<std::string> webLinkHost(const std::string& link) {
  const std::string trimmed = trimText(link);
  if (trimmed.empty()) return std::nullopt;
  // Percent escapes stay as written in the parsed parts.
  GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> host;
  const char* scheme = g_uri_get_scheme(uri);
  const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                              g_ascii_strcasecmp(scheme, "https") == 0);
  // Copied before the unref below, because the pointer belongs to the URI.
  if (const char* h = g_uri_get_host(uri); web && h && *h) host = h;
  g_uri_unref(uri);
  return host;
}

base::Future<void> openAffiliateLink(std::string link, std::string who) {
  const std::string trimmed = trimText(link);
  const auto host = webLinkHost(trimmed);
  if (!host) co_return;
  co_await AnalyticsService::instance().track("affiliate_link_opened", {{"url_host", *host}});
  try {
    co_await launchURL(trimmed);
  } catch (...) {
    base::debugConsole(who + ".openUrl: " + base::describeError(std::current_exception()));
  }
}

}  // namespace app
