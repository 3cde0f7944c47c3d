#include "app/services/online_lookup/store_links.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/utils/unicode_text.h"
#include "engine/router/location.h"

namespace app {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct ParsedUri {
  GUri* uri = nullptr;
  explicit ParsedUri(const std::string& text)
      : uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {}
  ~ParsedUri() {
    if (uri) g_uri_unref(uri);
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  static std::string text(const char* part) { return part ? part : ""; }
};

bool pathIsOrUnder(const std::string& path, const char* root) {
  const std::string r = root;
  return path == r || path.rfind(r + "/", 0) == 0;
}

}  // namespace

bool StoreProductLinks::isSearchPage(const std::optional<std::string>& url) {
  if (!url) return false;
  const std::string text = trimText(*url);
  if (text.empty()) return false;
  const ParsedUri parsed(text);
  if (!parsed.uri) return false;
  const std::string host = lower(ParsedUri::text(g_uri_get_host(parsed.uri)));
  if (host.empty()) return false;
  const std::string path = lower(ParsedUri::text(g_uri_get_path(parsed.uri)));
  const auto has = [&host](const char* name) { return host.find(name) != std::string::npos; };
  const auto pathHas = [&path](const char* part) { return path.find(part) != std::string::npos; };
  if (has("google.") && pathHas("/search")) return true;
  if (has("amazon.") && pathIsOrUnder(path, "/s")) return true;
  if (has("walmart.") && pathHas("/search")) return true;
  if (has("homedepot.") && pathIsOrUnder(path, "/s")) return true;
  if (has("lowes.") && (pathHas("/search") || path.rfind("/pl", 0) == 0)) return true;
  return false;
}

std::optional<std::string> StoreProductLinks::linkToSave(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string text = trimText(*url);
  if (text.empty() || isSearchPage(text) || !text.starts_with("http")) return std::nullopt;
  return text;
}

IndustrialPartsService& IndustrialPartsService::instance() {
  static IndustrialPartsService service;
  return service;
}

std::string IndustrialPartsService::appendAffiliateParams(
    const std::optional<std::string>& url) const {
  if (!url || url->empty()) return "";
  if (StoreProductLinks::isSearchPage(url)) return *url;
  const ParsedUri parsed(*url);
  if (!parsed.uri) throw std::invalid_argument("Not a link: " + *url);

  std::vector<std::pair<std::string, std::string>> params;
  const auto set = [&params](std::string key, std::string value) {
    for (auto& [k, v] : params)
      if (k == key) {
        v = std::move(value);
        return;
      }
    params.emplace_back(std::move(key), std::move(value));
  };
  const std::string query = ParsedUri::text(g_uri_get_query(parsed.uri));
  std::size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      set(ui::decodeQueryComponent(pair.substr(0, eq)),
          eq == std::string::npos ? "" : ui::decodeQueryComponent(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  set("utm_source", settings_.source);
  set("utm_medium", "affiliate");
  set("utm_campaign", settings_.campaign);
  set("ref", settings_.ref);

  ui::QueryParams rebuilt;
  for (auto& [key, value] : params) rebuilt.emplace_back(key, value);
  const std::string newQuery = ui::buildQuery(rebuilt);
  char* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed.uri),
                            g_uri_get_userinfo(parsed.uri), g_uri_get_host(parsed.uri),
                            g_uri_get_port(parsed.uri), g_uri_get_path(parsed.uri),
                            newQuery.c_str(), g_uri_get_fragment(parsed.uri));
  std::string out = joined ? joined : *url;
  g_free(joined);
  return out;
}

}  // namespace app
