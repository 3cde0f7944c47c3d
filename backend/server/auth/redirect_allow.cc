/*
 * Decides whether an address may receive a redirect by parsing it and the allowed entries into the
 * same form and comparing them part by part. An address that does not parse or carries user info
 * is refused before the list is looked at, an entry with either trait is passed over, and an empty
 * list allows nothing. splitList and isLoopbackHost stand apart from that path.
 */
#include "backend/server/auth/redirect_allow.h"

#include <glib.h>

#include <algorithm>
#include <optional>

namespace backend::auth {

namespace {

struct Address {
  std::string scheme, host, path;
  int port = -1;  // the scheme's default when none is given
  bool portGiven = false;
  bool hasUserInfo = false;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

int defaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

std::optional<Address> parse(const std::string& text) {
  // Browsers read a backslash as a slash and drop tabs and line breaks, so that such an address
  // may lead somewhere other than where it appears to.
  for (unsigned char ch : text) {
    if (ch <= 0x20 || ch == 0x7f || ch == '\\') return std::nullopt;
  }
  GError* error = nullptr;
  GUri* uri =
      g_uri_parse(text.c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                         G_URI_FLAGS_ENCODED_FRAGMENT),
                  &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  Address a;
  a.scheme = lower(g_uri_get_scheme(uri));
  if (const char* host = g_uri_get_host(uri)) a.host = lower(host);
  if (const char* path = g_uri_get_path(uri)) a.path = path;
  a.port = g_uri_get_port(uri);
  a.portGiven = a.port != -1;
  if (!a.portGiven) a.port = defaultPort(a.scheme);
  a.hasUserInfo = g_uri_get_userinfo(uri) != nullptr;
  g_uri_unref(uri);
  return a;
}

bool matches(const Address& wanted, const Address& entry) {
  if (wanted.scheme != entry.scheme) return false;
  if (!entry.host.empty() && wanted.host != entry.host) return false;
  if (entry.portGiven && wanted.port != entry.port) return false;
  if (entry.path.empty() || entry.path == "/") return true;
  if (wanted.path.rfind(entry.path, 0) != 0) return false;
  // A bare prefix is not enough: the entry path "/app" takes "/app" and "/app/x" but not "/apple".
  // An entry ending in a slash already marks the boundary.
  return wanted.path.size() == entry.path.size() || entry.path.back() == '/' ||
         wanted.path[entry.path.size()] == '/';
}

}  // namespace

bool redirectAllowed(const std::string& address, const std::vector<std::string>& allowed) {
  auto wanted = parse(address);
  if (!wanted || wanted->hasUserInfo) return false;
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& text) {
    auto entry = parse(text);
    return entry && !entry->hasUserInfo && matches(*wanted, *entry);
  });
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // When start equals the size, an empty last item is cut and dropped; the step after it moves
  // start past the end and stops the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    // For an item of blanks alone, npos erases everything here; in the next line npos + 1 wraps to
    // 0, which does nothing to an empty string.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
    start = comma + 1;
  }
  return out;
}

bool isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

}  // namespace backend::auth
