/*
 * Carries the page a signed-out user wanted through the login page and back. loggedOutRedirect
 * packs the link into the "next" parameter; after sign-in, fromQuery has sanitize check that value
 * and turns to the "addon" parameter if it is refused. sanitize decodes before it checks, so its
 * rules apply to the text that is returned.
 */
#include "app/navigation/post_login_destination.h"

#include <cctype>

#include <glib.h>

namespace app {
namespace {

std::string_view trimmed(std::string_view s) {
  // The cast matters because isspace is undefined for negative char values, which bytes above 127
  // can be.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict: a broken escape or bytes that are not UTF-8 give none, so they cannot slip past the
// checks that follow.
std::optional<std::string> decodeComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two digits must follow the percent sign, so "/jobs%" ends here.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  // Escapes can spell any byte: "%ff" passes the digit test but is never valid UTF-8. With a
  // length given, the GLib check also refuses a zero byte from "%00".
  if (!g_utf8_validate(out.data(), gssize(out.size()), nullptr)) return std::nullopt;
  return out;
}

std::string_view pathPart(std::string_view s) {
  return s.substr(0, s.find('?'));
}

bool leadsToWelcome(std::string_view path) {
  return path.starts_with("/welcome") && path != "/welcome/labs";
}

}  // namespace

std::optional<std::string> PostLoginDestination::sanitize(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view raw = trimmed(*value);
  if (raw.empty()) return std::nullopt;
  const auto decoded = decodeComponent(raw);
  if (!decoded) return std::nullopt;
  // Trimmed again, because decoding can bring out new blanks, as in "%20/invoices%20".
  const std::string path(trimmed(*decoded));
  // Browsers read a leading "//" as the start of a host name, not a path.
  if (!path.starts_with("/") || path.starts_with("//")) return std::nullopt;
  if (path.find("://") != std::string::npos || path.find('\\') != std::string::npos)
    return std::nullopt;
  // Compared without the query, so "/LoginPage?next=/jobs" is caught too and cannot lead back to
  // the login page.
  const std::string_view before = pathPart(path);
  if (before == "/LoginPage" || before == "/login") return std::nullopt;
  return path;
}

std::optional<std::string> PostLoginDestination::fromQuery(
    const std::map<std::string, std::string>& query) {
  // A refused or welcome path does not end the search; the add-on still gets its turn.
  if (auto next = query.find("next"); next != query.end()) {
    auto path = sanitize(next->second);
    if (path && !leadsToWelcome(pathPart(*path))) return path;
  }
  if (auto addon = query.find("addon"); addon != query.end()) {
    const std::string name = lower(trimmed(addon->second));
    if (name == "show") return "/show";
    if (name == "site") return "/plan";
  }
  return std::nullopt;
}

std::string PostLoginDestination::loggedOutRedirect(const ui::Location& link) {
  if (link.path.empty() || link.path == "/") return "/LoginPage";
  std::string wanted = link.path;
  if (!link.query.empty()) wanted += "?" + link.query;
  // Encoding keeps the link's own "?" and "&" inside the one parameter.
  return "/LoginPage?next=" + ui::encodeQueryComponent(wanted);
}

bool PostLoginDestination::isLoginAlias(std::string_view path) {
  const std::string p = lower(path);
  return p == "/login" || p == "/signin" || p == "/sign-in";
}

}  // namespace app
