// Follows a short map link for the app when the device could not: {"url": link} gives
// {"urls": every link it was sent to, in order, "body": the last page}. Only the map services'
// own hosts are ever requested, so a user's link cannot make the server fetch anything else.
// Setting "functions-map-host-addresses" ("host=http://addr:port,...") sends a map host's
// requests elsewhere, for tests.
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

// Counts the first link too, so at most six addresses are added to the answer.
constexpr int kMaxRequests = 6;
// In bytes; a longer last page is cut here.
constexpr std::size_t kBodyLimit = 80000;
// Applies to each wait on the network, not to the whole chain of links.
constexpr unsigned kTimeoutSeconds = 8;

bool under(const std::string& host, const std::string& name) {
  return host == name || (host.size() > name.size() && host.ends_with("." + name));
}

// Some names count with their subdomains and some only as they stand: "maps.app.goo.gl" passes
// through "app.goo.gl", while "x.goo.gl" does not.
bool isMapHost(const std::string& host) {
  if (under(host, "maps.apple") || under(host, "app.goo.gl") || host == "goo.gl" ||
      under(host, "maps.apple.com") || host == "maps.google.com")
    return true;
  for (const char* d : {"google.com", "google.co.uk", "google.de", "google.fr", "google.ca",
                        "google.com.au", "google.co.jp", "google.com.br", "google.es", "google.it",
                        "google.nl", "google.co.in", "google.com.mx"})
    if (under(host, d)) return true;
  return false;
}

// One answer: either where it leads or its page. The body stays empty when there is a location.
struct Hop {
  std::optional<std::string> location;
  std::string body;
};

class Follower {
 public:
  explicit Follower(const Settings& settings) {
    session_ = soup_session_new_with_options("timeout", kTimeoutSeconds, "user-agent",
                                             "Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS "
                                             "X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                                             "Version/18.5 Mobile/15E148 Safari/604.1",
                                             nullptr);
    const std::string pairs = settings.value("functions-map-host-addresses").value_or("");
    std::size_t start = 0;
    while (start < pairs.size()) {
      auto comma = pairs.find(',', start);
      const std::string item = pairs.substr(start, comma - start);
      if (auto eq = item.find('='); eq != std::string::npos)
        addresses_.emplace_back(item.substr(0, eq), item.substr(eq + 1));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  ~Follower() { g_object_unref(session_); }
  // A copy would release the same session twice.
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Null when the link is no http(s) link to a map host.
  GUri* mapLink(const std::string& link) {
    // The flag keeps percent escapes as they were written. The caller owns the result and must
    // unref it.
    GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return nullptr;
    const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if ((scheme != "https" && scheme != "http") || !isMapHost(host)) {
      g_uri_unref(uri);
      return nullptr;
    }
    return uri;
  }

  // Empty only when no answer came. An error page is an answer like any other and ends the chain
  // with its body.
  std::optional<Hop> request(GUri* uri) {
    char* text = g_uri_to_string(uri);
    std::string url = text;
    g_free(text);
    const std::string host = g_uri_get_host(uri);
    for (const auto& [name, address] : addresses_) {
      if (name != host) continue;
      const char* path = g_uri_get_path(uri);
      const char* query = g_uri_get_query(uri);
      // Only the address to connect to changes; uri keeps the map host, so the host check and
      // relative links work as they would without the setting.
      url = address + (path ? path : "") + (query ? std::string("?") + query : "");
    }
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    if (!msg) return std::nullopt;
    // The library would otherwise follow redirects itself, past the check in mapLink.
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session_, msg, nullptr, &error);
    Hop hop;
    if (const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
        location && *location)
      hop.location = location;
    if (answer) {
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      // The body of a redirect is dropped, as only the last page is wanted.
      if (!hop.location) hop.body.assign(data ? data : "", std::min<std::size_t>(size, kBodyLimit));
      g_bytes_unref(answer);
    }
    g_object_unref(msg);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    return hop;
  }

 private:
  SoupSession* session_;
  std::vector<std::pair<std::string, std::string>> addresses_;
};

Response resolvePinDrop(FunctionCall& call) {
  if (call.request.method != "POST") return Response::json(405, {{"error", "Method not allowed"}});
  if (call.caller.subject.empty()) return Response::json(401, {{"error", "Sign-in required"}});
  if (!call.body.is_object() || !call.body.contains("url") || !call.body["url"].is_string())
    return Response::json(400, {{"error", "The body must be {\"url\": a map link}"}});
  Follower follower(call.settings);
  base::Json urls = base::Json::array();
  std::string body;
  std::set<std::string> requested;
  std::string link = call.body["url"].get<std::string>();
  // Every way out of the loop leads to the 200 below with whatever was gathered so far. Each round
  // owns uri and has to release it on each path.
  for (int i = 0; i < kMaxRequests; ++i) {
    // Each link is checked here before it is requested, the user's own and those from redirects
    // alike. If A leads to B and B to a host outside the list, urls holds both B and that last
    // link, which is not fetched, and body stays empty.
    GUri* uri = follower.mapLink(link);
    if (!uri) break;
    // Stops circles: with A to B and back to A, the two are requested once each and urls is B, A.
    if (!requested.insert(link).second) {
      g_uri_unref(uri);
      break;
    }
    auto hop = follower.request(uri);
    if (!hop) {
      g_uri_unref(uri);
      break;
    }
    if (!hop->location) {
      body = std::move(hop->body);
      g_uri_unref(uri);
      break;
    }
    // A location may be relative, such as "/maps/x", and is then resolved against the link that
    // sent it.
    GUri* next = g_uri_parse_relative(uri, hop->location->c_str(), G_URI_FLAGS_ENCODED, nullptr);
    g_uri_unref(uri);
    if (!next) break;
    char* text = g_uri_to_string(next);
    link = text;
    g_free(text);
    g_uri_unref(next);
    urls.push_back(link);
  }
  return Response::json(200, {{"urls", urls}, {"body", body}});
}

const FunctionRegistration resolvePinDropRegistration("resolve-pin-drop", &resolvePinDrop);

}  // namespace
}  // namespace backend::functions
