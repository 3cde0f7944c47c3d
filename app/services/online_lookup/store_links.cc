/*
 * Judges store links by host and path, builds and confirms product offers from them, and adds
 * tracking parameters to outgoing links. Most checks parse the link with GLib and compare
 * lower-case text, and a link that cannot be parsed usually counts as no match, while the two
 * functions that rewrite links throw instead. Offers read from a maker's product list and offers
 * found elsewhere share the same pack-size reading, and confirm applies the dead-link, search-page
 * and product-page checks before it lets an offer through. The dead-link settings are one shared
 * object, read from the environment on first use and replaceable afterwards. The tracking values
 * come from the service's own settings.
 */
#include "app/services/online_lookup/store_links.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/services/online_lookup/part_web_search.h"
#include "app/utils/unicode_text.h"
#include "engine/router/location.h"

namespace app {
namespace {

// Works byte by byte. The parameter is an unsigned char because std::tolower is undefined for
// negative values, which the bytes of UTF-8 text give where char is signed.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Owns one reference to a parsed link and gives it back on destruction. uri is null when the text
// does not parse, so callers test it before using a getter. The ENCODED flag keeps percent escapes
// as written, which lets a query be split before it is decoded.
struct ParsedUri {
  GUri* uri = nullptr;
  explicit ParsedUri(const std::string& text)
      : uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {}
  ~ParsedUri() {
    if (uri) g_uri_unref(uri);
  }
  // A copy would hold the same pointer and release the reference a second time.
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  // GLib returns null for a part the link does not have, and a std::string cannot be built from
  // null.
  static std::string text(const char* part) { return part ? part : ""; }
};

struct HostPath {
  bool parsed = false;
  std::string host, path;  // lower case
};

// On a failed parse both texts are empty, so a caller that reads only the host, as approvedStore
// does, finds no match there and needs no separate check.
HostPath hostPath(const std::string& text) {
  const ParsedUri parsed(text);
  if (!parsed.uri) return {};
  return {true, lower(ParsedUri::text(g_uri_get_host(parsed.uri))),
          lower(ParsedUri::text(g_uri_get_path(parsed.uri)))};
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A variable that is set but empty counts as not set and gives the fallback.
std::string deadLinkSettingOr(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::move(fallback);
}

// The environment is read once, on the first call; later changes to the variables have no effect.
// The reference is mutable so that setDeadLinks can replace the settings that isDead reads.
DeadLinkSettings& deadLinkSettings() {
  static DeadLinkSettings settings{
      .redirectHost = deadLinkSettingOr("BALTRUNE_DEAD_REDIRECT_HOST", DeadLinkSettings{}.redirectHost),
      .networkDomain = deadLinkSettingOr("BALTRUNE_DEAD_NETWORK_DOMAIN", DeadLinkSettings{}.networkDomain)};
  return settings;
}

using base::Json;

// Numbers and booleans come back as their JSON text, so an id of 42 and an id of "42" both give
// 42. A missing key, null, an array or an object gives an empty text, which callers treat as
// absent.
std::string textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return "";
}

// Splits at anything but ASCII letters and digits and keeps pieces of at least three characters,
// or shorter ones with a digit: "3/8 in hex bolt" gives 3, 8, bolt and hex. As a set it holds a
// repeated word once, so repetition cannot raise the match count in makerOffers.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::string piece;
  bool digit = false;
  const auto flush = [&] {
    if (piece.size() >= 3 || digit) out.insert(piece);
    piece.clear();
    digit = false;
  };
  for (const char raw : lower(text)) {
    const bool alnum = (raw >= 'a' && raw <= 'z') || (raw >= '0' && raw <= '9');
    if (!alnum) {
      if (!piece.empty()) flush();
      continue;
    }
    piece += raw;
    digit = digit || (raw >= '0' && raw <= '9');
  }
  // The last piece has no separator after it, so it must be stored here.
  if (!piece.empty()) flush();
  return out;
}

// Words too common to tell one product from another; makerOffers leaves them out of the words it
// looks for.
const std::set<std::string>& makerGeneric() {
  static const std::set<std::string> generic{"all", "natural", "the", "and", "for",
                                            "with", "new", "oz", "jar", "size"};
  return generic;
}

// The text must already be in lower case, because capitals are dropped like punctuation: "bob's
// mill" gives bobsmill.
std::string alnumKey(const std::string& text) {
  std::string out;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// The whole trimmed text has to be a number: "12.50" gives 12.5, while "12.50 USD" gives none
// because parsing stops before the end.
std::optional<double> decimalOf(const std::string& text) {
  const std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return d;
}

// Adding the slash before the prefix test keeps /s/ref under /s but leaves /shoes out.
bool pathIsOrUnder(const std::string& path, const char* root) {
  const std::string r = root;
  return path == r || path.rfind(r + "/", 0) == 0;
}

}  // namespace

// A missing, blank or unparsable link, or one without a host, is no search page. Store names are
// matched with their dot anywhere in the host, so subdomains and other country endings count too.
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

// Gives the trimmed link, or none when it is blank, a search page or does not begin with http.
std::optional<std::string> StoreProductLinks::linkToSave(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string text = trimText(*url);
  if (text.empty() || isSearchPage(text) || !text.starts_with("http")) return std::nullopt;
  return text;
}

const DeadLinkSettings& StoreProductLinks::deadLinks() { return deadLinkSettings(); }
void StoreProductLinks::setDeadLinks(DeadLinkSettings settings) {
  deadLinkSettings() = std::move(settings);
}

// The status is looked at first, so a 404 is dead even when the link cannot be parsed. Without
// such a status a link that has no host is not called dead, as there is nothing to compare.
bool StoreProductLinks::isDead(const std::string& url, std::optional<int> status) {
  if (status && (*status == 400 || *status == 404 || *status == 410)) return true;
  const HostPath link = hostPath(url);
  if (!link.parsed || link.host.empty()) return false;
  const DeadLinkSettings& dead = deadLinks();
  const std::string redirect = lower(dead.redirectHost), domain = lower(dead.networkDomain);
  if (!redirect.empty() && link.host == redirect) return true;
  // The added dot admits real subdomains only: with a domain of example.com, a.example.com matches
  // and notexample.com does not. The empty test matters, since an empty setting must switch this
  // check off.
  if (!domain.empty() && (link.host == domain || link.host.ends_with("." + domain))) return true;
  return contains(link.path, "not-found") || contains(link.path, "/blocked");
}

// Either the store's name or the link's host is enough. The stores are tried in a fixed order, so
// when name and host point to different stores the earlier test decides. The keys returned here
// are the ones storeName and isStoreProductPage understand.
std::optional<std::string> StoreProductLinks::approvedStore(const std::string& store,
                                                            const std::string& url) {
  const std::string name = lower(store);
  const std::string host = hostPath(url).host;
  if (contains(name, "home depot") || contains(name, "homedepot") || contains(host, "homedepot."))
    return "homeDepot";
  if (contains(name, "lowe's") || contains(name, "lowes") || contains(host, "lowes."))
    return "lowes";
  if (contains(name, "amazon") || contains(host, "amazon.")) return "amazon";
  return std::nullopt;
}

std::string StoreProductLinks::storeName(const std::string& storeKey) {
  if (storeKey == "homeDepot") return "Home Depot";
  if (storeKey == "lowes") return "Lowe's";
  if (storeKey == "amazon") return "Amazon";
  return storeKey;
}

// Each store has its own path mark for a product page; a key other than these three gives false.
bool StoreProductLinks::isStoreProductPage(const std::string& storeKey, const std::string& url) {
  if (isSearchPage(url) || isDead(url)) return false;
  const HostPath link = hostPath(trimText(url));
  if (!link.parsed || link.host.empty()) return false;
  if (storeKey == "homeDepot") return contains(link.path, "/p/");
  if (storeKey == "lowes") return contains(link.path, "/pd/");
  if (storeKey == "amazon") return contains(link.path, "/dp/") || contains(link.path, "/gp/product/");
  return false;
}

// Throws std::invalid_argument for text that does not parse. The joined text belongs to the caller
// and is copied before g_free releases it.
std::string StoreProductLinks::cleanProductUrl(const std::string& url) {
  const ParsedUri parsed(url);
  if (!parsed.uri) throw std::invalid_argument("Not a link: " + url);
  char* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed.uri),
                            g_uri_get_userinfo(parsed.uri), g_uri_get_host(parsed.uri),
                            g_uri_get_port(parsed.uri), g_uri_get_path(parsed.uri), "", "");
  std::string out = joined ? joined : url;
  g_free(joined);
  return out;
}

// Reads sizes such as "case of 12", "12-pack" and "12 pk". Each form has its own group, and the
// first group that matched decides. A count of 1 or 0 gives none, because a single item is no
// pack.
std::optional<int> StoreProductLinks::packCount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  static const std::regex pattern(
      R"((?:case|pack|box|carton)\s+of\s+(\d+)|(\d+)\s*-\s*pack\b|(\d+)\s*pk\b)",
      std::regex::icase | std::regex::ECMAScript);
  std::smatch match;
  if (!std::regex_search(*text, match, pattern)) return std::nullopt;
  for (std::size_t group = 1; group <= 3; ++group) {
    if (!match[group].matched) continue;
    const std::string digits = match[group].str();
    // Nine digits is at most 999999999, which fits an int, so std::stoi below cannot throw for
    // being out of range.
    if (digits.size() > 9) return std::nullopt;
    const int count = std::stoi(digits);
    return count > 1 ? std::optional<int>(count) : std::nullopt;
  }
  return std::nullopt;
}

bool StoreProductLinks::isQuantityTitle(const std::optional<std::string>& text) {
  if (!text) return false;
  static const std::regex word(R"(\b(bundle|case)\b)", std::regex::icase);
  return std::regex_search(*text, word) || packCount(text).has_value();
}

// Turns a maker's product list into offers, one for each variant of a product that fits. A product
// fits when a variant's SKU equals the model, or when its title and text share at least two words
// with the wanted title and model. Anything of an unexpected JSON type is skipped, and a list of
// the wrong shape gives no offers.
std::vector<ProductOffer> StoreProductLinks::makerOffers(const std::optional<std::string>& brand,
                                                         const Json& products,
                                                         const std::string& domain,
                                                         const std::optional<std::string>& model,
                                                         const std::optional<std::string>& title) {
  std::vector<ProductOffer> offers;
  if (!products.is_object()) return offers;
  const auto list = products.find("products");
  if (list == products.end() || !list->is_array()) return offers;

  const std::set<std::string> brandWords = words(brand.value_or(""));
  std::set<std::string> wanted;
  // Brand words are left out because a maker's own products would nearly all share them. For brand
  // "Acme" and title "Acme Ceramic Hinge 40mm" the words left are ceramic, hinge and 40mm.
  for (const std::string& w : words(title.value_or("") + " " + model.value_or("")))
    if (!brandWords.contains(w) && !makerGeneric().contains(w)) wanted.insert(w);
  const std::string modelKey = lower(trimText(model.value_or("")));
  if (wanted.empty() && modelKey.empty()) return offers;

  static const std::regex tag("<[^>]+>");
  static const std::regex quantityWord(R"(\b(bundle|case)\b)", std::regex::icase);
  const std::string store = brand ? trimText(*brand) : domain;
  for (const Json& product : *list) {
    if (!product.is_object()) continue;
    const std::string productTitle = textMember(product, "title");
    const std::string handle = trimText(textMember(product, "handle"));
    if (handle.empty()) continue;
    // Tags become spaces instead of nothing, so the last word of one paragraph and the first of
    // the next stay apart.
    std::string body = std::regex_replace(textMember(product, "body_html"), tag, " ");
    // Ends because each replacement shortens the text by four characters.
    for (std::size_t at; (at = body.find("&amp;")) != std::string::npos;) body.replace(at, 5, "&");
    body = collapseWhiteSpace(trimText(body));
    const auto variants = product.find("variants");
    if (variants == product.end() || !variants->is_array()) continue;
    std::set<std::string> skus;
    for (const Json& v : *variants)
      if (v.is_object())
        if (std::string sku = lower(trimText(textMember(v, "sku"))); !sku.empty())
          skus.insert(std::move(sku));
    const bool skuMatch = !modelKey.empty() && skus.contains(modelKey);
    int shared = 0;
    for (const std::string& w : words(productTitle + " " + body)) shared += wanted.contains(w);
    // With ceramic, hinge and 40mm wanted, a product called "Hinge 40mm" shares two and stays,
    // while "Brass hinge" shares one and needs a SKU match.
    if (!skuMatch && shared < 2) continue;
    const bool quantity = std::regex_search(productTitle, quantityWord) ||
                          packCount(productTitle).has_value();
    for (const Json& v : *variants) {
      // The limit of eight covers the whole list, not one product, so it is tested before each
      // variant and ends the search at once.
      if (offers.size() >= 8) return offers;
      if (!v.is_object()) continue;
      ProductOffer offer{.store = store};
      offer.url = "https://" + domain + "/products/" + handle;
      if (const std::string id = textMember(v, "id"); !id.empty()) offer.url += "?variant=" + id;
      offer.price = decimalOf(textMember(v, "price"));
      const std::string variantTitle = trimText(textMember(v, "title"));
      offer.title = variantTitle.empty() || variantTitle == "Default Title"
                        ? productTitle
                        : productTitle + " · " + variantTitle;
      offer.kind = quantity ? "quantity" : "maker";
      // Reads the variant's title as well, unlike the kind above: "Seal" with a variant "Pack of
      // 6" is of kind maker and has a pack count of 6.
      offer.packCount = packCount(productTitle + " " + variantTitle);
      offers.push_back(std::move(offer));
    }
  }
  return offers;
}

// Scores each suggestion and returns the best domain as the suggestion spells it, or none. A brand
// with fewer than three letters and digits is too short to match on and is refused at once.
std::optional<std::string> StoreProductLinks::pickCompanyDomain(
    const std::string& brand, const std::vector<CompanySuggestion>& suggestions) {
  const std::string brandLower = lower(trimText(brand));
  const std::string brandKey = alnumKey(brandLower);
  if (brandKey.size() < 3) return std::nullopt;
  int bestScore = 0;
  const CompanySuggestion* best = nullptr;
  for (const CompanySuggestion& s : suggestions) {
    const std::string name = lower(trimText(s.name));
    const std::string domain = lower(trimText(s.domain));
    if (domain.empty() || contains(domain, " ")) continue;
    const std::string firstLabel = domain.substr(0, domain.find('.'));
    int score = 0;
    if (name == brandLower) score += 10;
    if (alnumKey(name) == brandKey) score += 6;
    if (firstLabel == brandKey) score += 8;
    if (domain.ends_with(".com")) score += 1;
    // Strictly greater, so the first of equal scores wins.
    if (score > bestScore) {
      bestScore = score;
      best = &s;
    }
  }
  // Ten points need the exact name, or both the reduced name and the first domain label. For "Acme
  // Tools", a company "Acme Tools Inc" at acmetools.com gets 8 + 1 = 9 and is refused; named
  // "Acme-Tools" it gets 6 + 8 + 1 = 15.
  if (!best || bestScore < 10) return std::nullopt;
  return best->domain;
}

// Checks an offer against what fetching its link gave, and returns a rebuilt offer or none. Known
// stores are tried first; any other page passes only when the title names a pack size.
std::optional<ProductOffer> StoreProductLinks::confirm(const ProductOffer& offer,
                                                       const std::optional<std::string>& fetchedUrl,
                                                       std::optional<int> status) {
  const std::string fetched = fetchedUrl ? trimText(*fetchedUrl) : "";
  if (!fetched.empty() && isDead(fetched, status)) return std::nullopt;
  // Needed beside the check above, which is skipped when no fetched link is given.
  if (status && (*status == 400 || *status == 404 || *status == 410)) return std::nullopt;
  if (!fetched.empty() && isSearchPage(fetched)) return std::nullopt;
  if (isSearchPage(offer.url)) return std::nullopt;

  ProductOffer out{.price = offer.price,
                   .listPrice = offer.listPrice,
                   .currency = "USD",
                   .title = offer.title,
                   .domain = offer.domain,
                   .couponCode = offer.couponCode,
                   .deal = offer.deal};
  const auto key = approvedStore(offer.store, fetched.empty() ? offer.url : fetched);
  if (key) {
    std::optional<std::string> url;
    // With neither a fetched link nor a status, the offer's own link is taken as it is. Once a
    // status is known without a link, no link is chosen here and the pack check below turns the
    // offer down too.
    if (fetched.empty() && !status) url = offer.url;
    else if (!fetched.empty() && isStoreProductPage(*key, fetched)) url = cleanProductUrl(fetched);
    if (url) {
      out.store = storeName(*key);
      out.url = *url;
      out.kind = isQuantityTitle(offer.title) ? "quantity" : "store";
      out.packCount = packCount(offer.title);
      return out;
    }
  }
  // Also reached by a known store whose fetched page is not a product page. The offer then keeps
  // its own store name instead of the standard one.
  const auto pack = packCount(offer.title);
  if (!pack || fetched.empty() || !fetched.starts_with("http") || isSearchPage(fetched) ||
      isDead(fetched))
    return std::nullopt;
  out.store = offer.store;
  out.url = cleanProductUrl(fetched);
  out.kind = "quantity";
  out.packCount = pack;
  return out;
}

base::Future<std::vector<IndustrialPartResult>> IndustrialPartsService::searchParts(
    std::string /*query*/) const {
  co_return std::vector<IndustrialPartResult>{};
}

IndustrialPartsService& IndustrialPartsService::instance() {
  static IndustrialPartsService service;
  return service;
}

// An empty or missing link gives an empty text and a search page comes back unchanged; other text
// that does not parse throws std::invalid_argument.
std::string IndustrialPartsService::appendAffiliateParams(
    const std::optional<std::string>& url) const {
  if (!url || url->empty()) return "";
  if (StoreProductLinks::isSearchPage(url)) return *url;
  const ParsedUri parsed(*url);
  if (!parsed.uri) throw std::invalid_argument("Not a link: " + *url);

  std::vector<std::pair<std::string, std::string>> params;
  // Overwrites a key where it stands and appends a new one, so the link's own parameters keep
  // their order and a repeated key ends up once, with its last value.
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
  // Splits before decoding, so an escaped %26 inside a value does not start a new pair. For
  // a=1&a=2, of length 7, start goes 0, 4, 8 and the loop ends. Empty pairs are passed over, and a
  // key without = gets an empty value.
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
  // The fragment is passed on as GLib gave it, null when absent, so no # is added to a link that
  // had none.
  char* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed.uri),
                            g_uri_get_userinfo(parsed.uri), g_uri_get_host(parsed.uri),
                            g_uri_get_port(parsed.uri), g_uri_get_path(parsed.uri),
                            newQuery.c_str(), g_uri_get_fragment(parsed.uri));
  std::string out = joined ? joined : *url;
  g_free(joined);
  return out;
}

}  // namespace app
