/*
 * Reads a latitude and longitude out of shared map text: plain pairs, compass or degree notation,
 * geo: links and Google or Apple map links. PinDrop::parse works on the text alone, trying one
 * reader after another, and every candidate passes through validPin. For a short link that holds
 * no pin itself, PinDrop::resolve follows the redirects, reading each new address and the last
 * page, and asks a server function if that yields nothing. Along the redirects an exact pin ends
 * the search at once, while the first looser one is only kept as a fallback.
 */
#include "app/services/clients/pin_drop.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/utils/text_format.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

constexpr std::size_t kBodyLimit = 80000;
constexpr int kMaxRequests = 6;
// Both numbers need a decimal point, so "39.5,-98.0" is a pair but "39, -98" is not; that keeps
// ordinary whole numbers in a text from passing as coordinates.
const char* const kPair = R"(([+-]?\d{1,3}\.\d+)\s*,\s*([+-]?\d{1,3}\.\d+))";

// The unsigned char parameter matters: tolower is undefined for the negative values that bytes of
// UTF-8 text can have as plain char.
std::string lower(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// Five decimals, so 39.5 gives "39.50000". The buffer holds even the largest double, which has 309
// digits before the point.
std::string fixed5(double d) {
  // to_chars, not printf: the decimal point must not follow the user's locale.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 5);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// Succeeds only when the whole text is a number. from_chars accepts a leading minus but no plus,
// hence the skipped first character.
std::optional<double> readNumber(const std::string& text) {
  double value = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The gate for every pin: both numbers present, latitude within ±90 and longitude within ±180,
// limits included. Exactly 0, 0 is refused, though a single zero is fine.
std::optional<PinDrop> validPin(std::optional<double> lat, std::optional<double> lng) {
  if (!lat || !lng) return std::nullopt;
  if (*lat < -90 || *lat > 90 || *lng < -180 || *lng > 180) return std::nullopt;
  if (*lat == 0 && *lng == 0) return std::nullopt;
  return PinDrop{.latitude = *lat, .longitude = *lng};
}

std::optional<PinDrop> pin(const std::string& latText, const std::string& lngText) {
  return validPin(readNumber(latText), readNumber(lngText));
}

// The key is the pointer and not the text, so a pattern must live as long as the program and keep
// its address; the c_str() of a temporary string would break the cache. References handed out stay
// valid, because a std::map doesn't move its entries when others are added.
const std::regex& re(const char* pattern, bool icase = false) {
  // One compiled pattern per text; patterns are string literals, so the pointer is the key.
  static std::map<std::pair<const char*, bool>, std::regex> cache;
  auto key = std::pair(pattern, icase);
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache
             .emplace(key, std::regex(pattern, icase ? std::regex::ECMAScript | std::regex::icase
                                                     : std::regex::ECMAScript))
             .first;
  return it->second;
}

// The groups of a match as texts of their own (the searched text may be a temporary).
using Groups = std::vector<std::string>;

// Copies each group, since an smatch only points into the searched text and callers often pass a
// temporary such as softDecode's result. Index 0 is the whole match, and a group that took no part
// becomes an empty string.
Groups groupsOf(const std::smatch& m) {
  Groups g;
  for (const auto& sub : m) g.push_back(sub);
  return g;
}

std::optional<Groups> firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return std::nullopt;
  return groupsOf(m);
}

std::vector<Groups> allMatches(const std::string& text, const std::regex& pattern) {
  std::vector<Groups> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    out.push_back(groupsOf(*it));
  return out;
}

// Takes the first pair anywhere in the text, so a value with a label after it, such as
// "39.5,-98.0(Roof)", still works. If that pair is out of range, no later one is tried.
std::optional<PinDrop> pairInside(const std::string& text) {
  const std::string t = trimmedText(text);
  auto m = firstMatch(t, re(kPair));
  if (!m) return std::nullopt;
  return pin((*m)[1], (*m)[2]);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes decoded; nullopt when an escape is broken.
std::optional<std::string> percentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // An escape needs two characters after the percent sign; a text ending in "%4" is broken.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For "%2C" this is 2 * 16 + 12 = 44, the comma.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Leaves "+" alone, as it may be a sign in front of a number, and returns the text undecoded if
// any escape in it is broken.
std::string softDecode(const std::string& text) {
  return percentDecode(text, false).value_or(text);
}

struct Link {
  std::string text, scheme, host, path, query;
  std::map<std::string, std::string> params;  // the first value of each name, decoded

  std::string param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  }
};

std::optional<Link> readLink(const std::string& text) {
  static const std::regex scheme(R"(^([A-Za-z][A-Za-z0-9+.\-]*):)");
  Link link{.text = text};
  std::smatch m;
  std::string rest = text;
  if (std::regex_search(text, m, scheme)) {
    link.scheme = lower(m[1].str());
    rest = text.substr(m[0].length());
  }
  // Whitespace rules a link out, which stops a note such as "Gate: ask at the office" from being
  // read as one with the scheme "gate".
  if (rest.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  // The fragment goes first, so a "?" or "&" inside it can't be mistaken for part of the query.
  if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
  if (rest.starts_with("//")) {
    rest.erase(0, 2);
    const auto end = rest.find_first_of("/?");
    std::string authority = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end);
    // User info and port are dropped so that the host checks compare the host name alone.
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) authority.erase(colon);
    link.host = lower(authority);
  }
  const auto q = rest.find('?');
  link.path = rest.substr(0, q);
  if (q != std::string::npos) {
    link.query = rest.substr(q + 1);
    std::size_t start = 0;
    while (start <= link.query.size()) {
      const auto amp = link.query.find('&', start);
      const std::string part = link.query.substr(start, amp - start);
      if (!part.empty()) {
        const auto eq = part.find('=');
        // In a query "+" means a space: "q=39.5,+-98.0" becomes "39.5, -98.0", which the pair
        // pattern accepts. A parameter with a broken escape is left out while the others are kept.
        auto name = percentDecode(part.substr(0, eq), true);
        auto value = percentDecode(eq == std::string::npos ? "" : part.substr(eq + 1), true);
        if (name && value) link.params.emplace(*name, *value);
      }
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  return link;
}

std::optional<Link> schemeLink(const std::string& text) {
  auto link = readLink(text);
  if (!link || link->scheme.empty()) return std::nullopt;
  return link;
}

bool under(const std::string& host, const std::string& name) {
  return host == name || host.ends_with("." + name);
}

bool isAppleHost(const std::string& host) {
  return under(host, "maps.apple.com") || under(host, "maps.apple");
}

bool isShortMapHost(const std::string& host) {
  return under(host, "maps.apple") || under(host, "app.goo.gl") || host == "goo.gl";
}

bool isGoogleHost(const std::string& host) {
  for (const char* d : {"google.com", "google.co.uk", "google.de", "google.fr", "google.ca",
                        "google.com.au", "google.co.jp", "google.com.br", "google.es", "google.it",
                        "google.nl", "google.co.in", "google.com.mx"})
    if (under(host, d)) return true;
  return false;
}

// Asked before each request of followRedirects, so a redirect that leaves the known map hosts is
// not fetched. It is wider than isShortMapHost because a short link leads on to the long hosts.
bool canFollow(const Link& link) {
  if (link.scheme != "https" && link.scheme != "http") return false;
  if (link.host.empty()) return false;
  return isShortMapHost(link.host) || under(link.host, "maps.apple.com") ||
         link.host == "maps.google.com" || isGoogleHost(link.host);
}

std::optional<std::string> embeddedShare(const std::string& text) {
  auto m = firstMatch(text, re(R"((https?://\S+|geo:[^\s]+|maps://\S+))", true));
  if (!m) return std::nullopt;
  std::string link = (*m)[1];
  while (!link.empty() && std::string(")].,>").find(link.back()) != std::string::npos)
    link.pop_back();
  return link;
}

std::optional<Link> shareLink(const std::string& text) {
  const std::string t = trimmedText(text);
  return readLink(embeddedShare(t).value_or(t));
}

// Looks for the markers !3d for latitude and !4d for longitude, first where !8m2 precedes them,
// then anywhere. The last match of a pattern counts; if its numbers are out of range, the next
// pattern gets its turn.
std::optional<PinDrop> fromPlaceMarker(const std::string& text) {
  const std::string t = softDecode(text);
  for (const char* p : {R"(!8m2!3d(-?\d{1,3}\.\d+)!4d(-?\d{1,3}\.\d+))",
                        R"(!3d(-?\d{1,3}\.\d+)!4d(-?\d{1,3}\.\d+))"}) {
    auto all = allMatches(t, re(p));
    if (all.empty()) continue;
    if (auto found = pin(all.back()[1], all.back()[2])) return found;
  }
  return std::nullopt;
}

std::optional<PinDrop> fromPlacePath(const std::string& text) {
  // Static because re() keeps the pointer as its key; a local string would leave a dangling one in
  // the cache.
  static const std::string pattern = std::string("/place/") + kPair;
  auto m = firstMatch(softDecode(text), re(pattern.c_str()));
  return m ? pin((*m)[1], (*m)[2]) : std::nullopt;
}

// Here the longitude comes first, after !2d, which is why the groups are passed to pin in reverse.
std::optional<PinDrop> fromEmbed(const std::string& text) {
  auto all = allMatches(softDecode(text), re(R"(!2d(-?\d{1,3}\.\d+)!3d(-?\d{1,3}\.\d+)(?!!4d))"));
  if (all.empty()) return std::nullopt;
  return pin(all.back()[2], all.back()[1]);
}

std::optional<PinDrop> fromAt(const std::string& text) {
  auto m = firstMatch(softDecode(text), re(R"(@(-?\d{1,3}\.\d+)\s*,\s*(-?\d{1,3}\.\d+))"));
  return m ? pin((*m)[1], (*m)[2]) : std::nullopt;
}

// The letter carries the sign: "S 33.9, E 151.2" gives -33.9 and 151.2. Unlike the plain pair,
// whole degrees are accepted, since the letters already mark them as coordinates.
std::optional<PinDrop> fromCardinal(const std::string& text) {
  auto m = firstMatch(
      text, re(R"(([NSns])\s*(\d{1,3}(?:\.\d+)?)\s*[, ]\s*([EWew])\s*(\d{1,3}(?:\.\d+)?))"));
  if (!m) return std::nullopt;
  auto lat = readNumber((*m)[2]), lng = readNumber((*m)[4]);
  if (lat && std::tolower((*m)[1][0]) == 's') *lat = -*lat;
  if (lng && std::tolower((*m)[3][0]) == 'w') *lng = -*lng;
  return validPin(lat, lng);
}

std::optional<PinDrop> fromDms(const std::string& text) {
  // The typographic primes are several bytes long in UTF-8 and this regex works on bytes, so they
  // are written as alternatives; inside square brackets each byte would count as a character of
  // its own.
  static const char* pattern =
      R"((\d{1,3})\s*°\s*(\d{1,2})\s*(?:'|′)\s*(\d{1,2}(?:\.\d+)?)\s*(?:"|″)?\s*([NSns]))"
      R"(\s*[, ]?\s*(\d{1,3})\s*°\s*(\d{1,2})\s*(?:'|′)\s*(\d{1,2}(?:\.\d+)?)\s*(?:"|″)?\s*([EWew]))";
  auto m = firstMatch(text, re(pattern));
  if (!m) return std::nullopt;
  // Reads four groups starting at the given one: degrees, minutes, seconds and the letter. For
  // 39°30'0"N that is 39 + 30/60 + 0/3600 = 39.5; a south or west letter makes it negative.
  auto coordinate = [&](int at) -> std::optional<double> {
    auto d = readNumber((*m)[at]), mi = readNumber((*m)[at + 1]), s = readNumber((*m)[at + 2]);
    if (!d || !mi || !s) return std::nullopt;
    double v = *d + *mi / 60 + *s / 3600;
    const char h = static_cast<char>(std::tolower((*m)[at + 3][0]));
    return h == 's' || h == 'w' ? -v : v;
  };
  return validPin(coordinate(1), coordinate(5));
}

// The loosest reader, so it is anchored: apart from optional brackets the pair must be the entire
// text. It also takes a bare space as the separator, as in "39.5 -98.0".
std::optional<PinDrop> fromLoosePair(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.size() > 80 || t.find("://") != std::string::npos) return std::nullopt;
  auto m = firstMatch(t, re(R"(^\(?\s*([+-]?\d{1,3}\.\d+)\s*[, ]\s*([+-]?\d{1,3}\.\d+)\s*\)?$)"));
  return m ? pin((*m)[1], (*m)[2]) : std::nullopt;
}

// A directions path lists its stops in order, so the last pair is taken:
// "/dir/33.4,-111.8/39.5,-98.0" gives 39.5, -98.0.
std::optional<PinDrop> fromDirPath(const std::string& text) {
  auto m = firstMatch(text, re(R"(/dir/([^?]+))"));
  if (!m) return std::nullopt;
  auto all = allMatches((*m)[1], re(kPair));
  if (all.empty()) return std::nullopt;
  return pin(all.back()[1], all.back()[2]);
}

// Reads the parameters that name a place, in order of preference. A geo: link is asked for its q
// first, so "geo:0,0?q=39.5,-98.0" gives the pair in q. The parameter ll counts as the place only
// for Apple links; for others it waits for fallbackQueryPin.
std::optional<PinDrop> explicitQueryPin(const Link& link) {
  if (link.scheme == "geo") {
    if (auto found = pairInside(link.param("q"))) return found;
    return pairInside(link.path);
  }
  for (const char* name : {"coordinate", "destination", "daddr", "q", "query"})
    if (auto found = pairInside(link.param(name))) return found;
  const bool apple = isAppleHost(link.host) || link.scheme == "maps";
  if (!apple) return fromDirPath(link.text);
  if (auto found = pairInside(link.param("ll"))) return found;
  return fromDirPath(link.text);
}

std::optional<PinDrop> fallbackQueryPin(const Link& link) {
  for (const char* name : {"ll", "sll", "center"})
    if (auto found = pairInside(link.param(name))) return found;
  return std::nullopt;
}

// The order decides which pair wins when a link holds several: place markers and named places come
// before the ll and center parameters, and those before an "@" pair. Moving a loose reader up
// would let it hide a more exact pin. Query parameters are read only if the entire text is a link
// with a scheme.
std::optional<PinDrop> parseChunk(const std::string& text) {
  if (auto p = fromPlaceMarker(text)) return p;
  if (auto p = fromPlacePath(text)) return p;
  if (auto link = schemeLink(text)) {
    if (auto p = explicitQueryPin(*link)) return p;
    if (auto p = fromEmbed(text)) return p;
    if (auto p = fallbackQueryPin(*link)) return p;
  }
  if (auto p = fromEmbed(text)) return p;
  if (auto p = fromAt(text)) return p;
  if (auto p = fromCardinal(text)) return p;
  if (auto p = fromDms(text)) return p;
  return fromLoosePair(text);
}

// A chunk, else the link inside it.
std::optional<PinDrop> readChunkOrLink(const std::string& text) {
  const std::string t = trimmedText(text);
  if (auto p = parseChunk(t)) return p;
  if (auto link = embeddedShare(t)) return parseChunk(*link);
  return std::nullopt;
}

// The strict subset of the readers, without fallbackQueryPin, fromAt and the plain notations.
// Redirect steps use it to decide whether to stop, so adding a loose reader here would end the
// search too early.
std::optional<PinDrop> precisePin(const std::string& text) {
  if (auto p = fromPlaceMarker(text)) return p;
  if (auto p = fromPlacePath(text)) return p;
  const std::string t = trimmedText(text);
  if (auto link = schemeLink(embeddedShare(t).value_or(t)))
    if (auto p = explicitQueryPin(*link)) return p;
  return fromEmbed(text);
}

std::optional<PinDrop> fromPage(const std::string& body) {
  if (auto p = precisePin(body)) return p;
  return PinDrop::parse(body);
}

// `location` against `base`, as a browser would.
std::string resolveAgainst(const Link& base, const std::string& location) {
  if (schemeLink(location)) return location;
  const std::string origin = base.scheme + "://" + base.host;
  if (location.starts_with("//")) return base.scheme + ":" + location;
  if (location.starts_with("/")) return origin + location;
  if (location.starts_with("?")) return origin + base.path + location;
  const auto slash = base.path.rfind('/');
  return origin + (slash == std::string::npos ? "/" : base.path.substr(0, slash + 1)) + location;
}

// Makes one request and reports either the redirect target or the page, never both. The client is
// held by reference across the await and has to outlive the returned future.
base::Future<PinHop> httpHop(http::HttpClient& client, std::string link) {
  std::string url = link;
  if (auto parsed = readLink(link)) {
    const auto& addresses = PinDrop::hostAddresses();
    if (auto it = addresses.find(parsed->host); it != addresses.end()) {
      const auto hostAt = link.find(parsed->host);
      auto end = link.find_first_of("/?#", hostAt);
      // An entry replaces everything up to the end of the host part; path, query and fragment of
      // the link are appended to it unchanged.
      url = it->second + (end == std::string::npos ? "" : link.substr(end));
    }
  }
  http::Request request{
      .url = url,
      .headers = {{"User-Agent",
                   "Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS X) AppleWebKit/605.1.15 "
                   "(KHTML, like Gecko) Version/18.5 Mobile/15E148 Safari/604.1"}},
      .timeLimit = std::chrono::seconds(8),
      .followRedirects = false};
  auto response = co_await client.send(std::move(request));
  PinHop hop;
  // Any response with a location header counts as a redirect, whatever its status code.
  if (auto location = response.header("location"); location && !location->empty()) {
    hop.location = *location;
    co_return hop;
  }
  hop.body = response.text();
  if (hop.body.size() > kBodyLimit) hop.body.resize(kBodyLimit);
  co_return hop;
}

// Reads the server's list of addresses in order and then the page body, under the same rule as
// followRedirects: an exact pin returns at once, the first loose one waits until the body has been
// tried too. Every failure, including an answer of another shape, comes out as none.
base::Future<std::optional<PinDrop>> resolveOnServer(std::string link) {
  try {
    const base::Json answer =
        (co_await SupaLoom::client()->functions().invoke("resolve-pin-drop", {{"url", link}})).data;
    if (!answer.is_object()) co_return std::nullopt;
    std::optional<PinDrop> fallback;
    if (answer.contains("urls") && answer["urls"].is_array()) {
      for (const auto& entry : answer["urls"]) {
        if (!entry.is_string() || entry.get<std::string>().empty()) continue;
        const std::string text = entry.get<std::string>();
        if (auto p = precisePin(text)) co_return p;
        if (!fallback) fallback = readChunkOrLink(text);
      }
    }
    if (answer.contains("body") && answer["body"].is_string() &&
        !answer["body"].get<std::string>().empty()) {
      if (auto p = fromPage(answer["body"].get<std::string>())) co_return p;
    }
    co_return fallback;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

// Allocated once and never freed, so the map stays usable while other statics are destroyed at
// exit. Callers get the map itself and can change it; while it is empty, httpHop requests links as
// they are.
std::map<std::string, std::string>& PinDrop::hostAddresses() {
  static auto* addresses = new std::map<std::string, std::string>();
  return *addresses;
}

std::string PinDrop::coordinateText() const {
  return fixed5(latitude) + ", " + fixed5(longitude);
}

std::optional<PinDrop> PinDrop::parse(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  return readChunkOrLink(trimmed);
}

// A test by words only, independent of parse: "waze" alone passes without holding a pin, while the
// plain pair "39.5, -98.0" fails although parse can read it.
bool PinDrop::looksLikeShare(const std::string& text) {
  const std::string t = lower(trimmedText(text));
  if (t.empty()) return false;
  return t.find("://") != std::string::npos || t.starts_with("geo:") ||
         t.find("maps") != std::string::npos || t.find("goo.gl") != std::string::npos ||
         t.find("waze") != std::string::npos;
}

// True only for short links. A long map link without a readable pin gives false, and so does
// "maps.app.goo.gl/abc" without a scheme, because readLink then finds no host.
bool PinDrop::needsResolve(const std::string& text) {
  if (parse(text)) return false;
  auto link = shareLink(text);
  return link && isShortMapHost(link->host);
}

// Asks hop for one link at a time and reads every redirect target before requesting it, so a
// target with an exact pin costs no further request. Exceptions from hop pass through to the
// caller.
base::Future<std::optional<PinDrop>> PinDrop::followRedirects(std::string link, Hop hop) {
  std::set<std::string> requested;
  std::optional<PinDrop> fallback;
  for (int request = 0; request < kMaxRequests; ++request) {
    auto current = readLink(link);
    // Ends the chain at an unreadable link, at a host that may not be followed and at a link
    // already requested, which breaks redirect loops.
    if (!current || !canFollow(*current) || !requested.insert(link).second) break;
    const PinHop got = co_await hop(link);
    const std::string location = trimmedText(got.location.value_or(""));
    if (location.empty()) {
      if (auto p = fromPage(got.body)) co_return p;
      co_return fallback;
    }
    std::string next = resolveAgainst(*current, location);
    if (auto parsed = readLink(next)) {
      for (const char* name : {"continue", "url"}) {
        const std::string inner = parsed->param(name);
        if (inner.empty()) continue;
        // An intermediate page may carry the real target as a parameter; the chain then goes on
        // with that target directly. Only the first non-empty name is considered, so "url" is
        // ignored when "continue" has a value, even an unsuitable one.
        if (lower(inner).find("map") != std::string::npos && schemeLink(inner)) next = inner;
        break;
      }
    }
    if (auto p = precisePin(next)) co_return p;
    // Keeps the first loose pin, such as an "@" pair, and goes on looking for an exact one; later
    // loose pins don't replace it.
    if (!fallback) fallback = readChunkOrLink(next);
    link = next;
  }
  co_return fallback;
}

// Goes from cheap to costly: the text itself, then the redirects, then the server. Text that is
// neither readable nor a short link ends here without any network use.
base::Future<std::optional<PinDrop>> PinDrop::resolve(std::string text) {
  if (auto p = parse(text)) co_return p;
  if (!needsResolve(text)) co_return std::nullopt;
  auto link = shareLink(text);
  std::optional<PinDrop> found;
  try {
    http::HttpClient client;
    found = co_await followRedirects(
        link->text, [&client](const std::string& l) { return httpHop(client, l); });
  } catch (...) {
    // A failed request is treated like a chain without a pin. The server is asked after the
    // handler because co_await isn't allowed inside a catch block.
    found.reset();
  }
  if (found) co_return found;
  co_return co_await resolveOnServer(link->text);
}

}  // namespace app
