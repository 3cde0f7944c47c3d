#include "app/services/online_lookup/product_lookup.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/services/online_lookup/store_links.h"
#include "app/services/scanning/part_label_reader.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::Json;
using Opt = std::optional<std::string>;

constexpr auto kTimeLimit = std::chrono::seconds(8);
constexpr auto kSuggestTimeLimit = std::chrono::seconds(6);

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A member of a type the lookup cannot use: the whole answer counts as none.
struct WrongType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool blank(const Opt& text) { return !text || trimText(*text).empty(); }

bool placeholderOrBlank(const Opt& text) {
  return blank(text) || PartLabelParser::isPlaceholderDescription(trimText(*text));
}

// Trimmed, white-space runs as one blank, empty as none.
Opt clean(const Opt& text) {
  if (!text) return std::nullopt;
  std::string out = collapseWhiteSpace(trimText(*text));
  if (out.empty()) return std::nullopt;
  return out;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A member read as text: a string as it is, a number or true/false as written.
Opt textOf(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  throw WrongType(std::string(key) + " is not text");
}

Opt cleanText(const Json& object, const char* key) { return clean(textOf(object, key)); }

std::optional<double> numberOf(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw WrongType(std::string(key) + " is not a number");
  return v->get<double>();
}

// A list price may come as text.
std::optional<double> looseNumberOf(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) return std::nullopt;
  const std::string text = trimText(v->get<std::string>());
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return d;
}

Opt firstPresent(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (member(object, key)) return cleanText(object, key);
  return std::nullopt;
}

Opt titleCased(const Opt& text) {
  if (!text) return std::nullopt;
  return clean(titleCaseWords(*text));
}

std::optional<Json> objectBody(const std::string& body) {
  Json decoded = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

std::string envOr(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::move(fallback);
}

// The link's host contains "upcitemdb.".
bool isUpcItemDbLink(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  const bool found = host && lowerCase(host).find("upcitemdb.") != std::string::npos;
  g_uri_unref(uri);
  return found;
}

// The upper middle of the prices in ascending order.
double middleOf(std::vector<double> prices) {
  std::sort(prices.begin(), prices.end());
  return prices[prices.size() / 2];
}

}  // namespace

bool ProductOffer::hasDeal() const { return !blank(couponCode) || !blank(deal); }

std::optional<std::string> ProductBarcodeHit::bestBrand() const {
  if (!blank(brand)) return trimText(*brand);
  if (!blank(manufacturer)) return trimText(*manufacturer);
  return std::nullopt;
}

bool ProductBarcodeHit::isPlaceholder() const {
  if (!title || !PartLabelParser::isPlaceholderDescription(trimText(*title))) return false;
  return placeholderOrBlank(brand) && placeholderOrBlank(manufacturer) &&
         placeholderOrBlank(model) && placeholderOrBlank(description);
}

std::optional<ProductOffer> ProductBarcodeHit::suggestedOffer() const {
  std::vector<double> prices;
  for (const ProductOffer& o : offers)
    if (o.price && *o.price > 0) prices.push_back(*o.price);
  if (prices.empty()) return std::nullopt;
  const double middle = middleOf(std::move(prices));
  for (const ProductOffer& o : offers)
    if (o.price && *o.price == middle) return o;
  return std::nullopt;
}

std::optional<double> ProductBarcodeHit::suggestedPrice() const {
  if (const auto offer = suggestedOffer()) return offer->price;
  std::vector<double> prices;
  for (const ProductOffer& o : offers)
    if (o.price) prices.push_back(*o.price);
  if (!prices.empty()) return middleOf(std::move(prices));
  return lowestRecordedPrice;
}

std::vector<ProductOffer> ProductBarcodeHit::rankedOffers() const {
  std::vector<ProductOffer> ranked = offers;
  std::stable_sort(ranked.begin(), ranked.end(), [](const ProductOffer& a, const ProductOffer& b) {
    if (a.hasDeal() != b.hasDeal()) return a.hasDeal();
    if (a.price.has_value() != b.price.has_value()) return a.price.has_value();
    return a.price && *a.price < *b.price;
  });
  return ranked;
}

ProductBarcodeLookupService& ProductBarcodeLookupService::instance() {
  static ProductBarcodeLookupService* service = new ProductBarcodeLookupService();
  return *service;
}

ProductBarcodeLookupService::ProductBarcodeLookupService() {
  settings_.upcItemDbUrl = envOr("BALTRUNE_UPCITEMDB_URL", settings_.upcItemDbUrl);
  settings_.openProductsFactsUrl =
      envOr("BALTRUNE_OPEN_PRODUCTS_FACTS_URL", settings_.openProductsFactsUrl);
  settings_.openFoodFactsUrl = envOr("BALTRUNE_OPEN_FOOD_FACTS_URL", settings_.openFoodFactsUrl);
  settings_.companySuggestUrl =
      envOr("BALTRUNE_COMPANY_SUGGEST_URL", settings_.companySuggestUrl);
}

bool ProductBarcodeLookupService::isPublicShopDomain(const std::string& domain) {
  const std::string host = lowerCase(trimText(domain));
  if (host.empty() || host.size() > 253 || host.find('.') == std::string::npos) return false;
  bool letter = false;
  for (const char c : host) {
    if (c >= 'a' && c <= 'z') letter = true;
    else if (!(c >= '0' && c <= '9') && c != '.' && c != '-') return false;  // ":", "/", "@", "["
  }
  if (host.front() == '.' || host.front() == '-' || host.back() == '.' ||
      host.find("..") != std::string::npos)
    return false;
  // Only digits and dots: an address literal in one of its spellings.
  if (!letter) return false;
  if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local")) return false;
  // The last label of a public name is never all digits ("0x7f.1" and the like).
  const std::string last = host.substr(host.rfind('.') + 1);
  return std::any_of(last.begin(), last.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
         !last.starts_with("0x");
}

std::optional<std::string> ProductBarcodeLookupService::normalizeBarcode(const std::string& code) {
  const std::string trimmed = trimText(code);
  if (trimmed.empty()) return std::nullopt;
  std::string digits;
  for (char c : trimmed)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() >= 8 && digits.size() <= 14) return digits;
  return trimmed;
}

std::vector<std::string> ProductBarcodeLookupService::codesToTry(const std::string& code) {
  const auto normalized = normalizeBarcode(code);
  if (!normalized) return {};
  std::vector<std::string> codes{*normalized};
  std::string digits;
  for (char c : *normalized)
    if (c >= '0' && c <= '9') digits += c;
  std::optional<std::string> other;
  if (digits.size() == 12) other = "0" + digits;
  if (digits.size() == 13 && digits.front() == '0') other = digits.substr(1);
  if (other && *other != *normalized) codes.push_back(*other);
  return codes;
}

std::optional<ProductBarcodeHit> ProductBarcodeLookupService::readUpcItemDb(
    const std::string& code, int status, const std::string& body) {
  if (status != 200) return std::nullopt;
  try {
    const auto answer = objectBody(body);
    if (!answer || textOf(*answer, "code") != Opt("OK")) return std::nullopt;
    const Json* items = member(*answer, "items");
    if (!items || !items->is_array() || items->empty() || !items->front().is_object())
      return std::nullopt;
    const Json& item = items->front();
    ProductBarcodeHit hit{.barcode = code, .source = "UPCitemdb"};
    hit.brand = titleCased(cleanText(item, "brand"));
    hit.manufacturer = hit.brand;
    hit.title = cleanText(item, "title");
    hit.description = cleanText(item, "description");
    hit.model = cleanText(item, "model");
    hit.category = cleanText(item, "category");
    hit.lowestRecordedPrice = numberOf(item, "lowest_recorded_price");
    hit.highestRecordedPrice = numberOf(item, "highest_recorded_price");
    if (const Json* images = member(item, "images"); images && images->is_array() &&
                                                     !images->empty() &&
                                                     images->front().is_string())
      hit.imageUrl = clean(images->front().get<std::string>());
    if (const Json* offers = member(item, "offers"); offers && offers->is_array()) {
      for (const Json& o : *offers) {
        if (!o.is_object()) continue;
        const Opt link = cleanText(o, "link");
        if (!link || !link->starts_with("http") || StoreProductLinks::isSearchPage(link)) continue;
        ProductOffer offer;
        offer.store = cleanText(o, "merchant").value_or("Store");
        offer.url = *link;
        offer.price = numberOf(o, "price");
        offer.listPrice = looseNumberOf(o, "list_price");
        offer.couponCode = firstPresent(o, {"promo_code", "coupon", "coupon_code"});
        offer.deal = firstPresent(o, {"deal", "availability", "condition"});
        offer.title = cleanText(o, "title");
        if (!offer.title) offer.title = hit.title;
        offer.domain = cleanText(o, "domain");
        hit.offers.push_back(std::move(offer));
      }
    }
    if (!hit.title && !hit.brand && !hit.description && hit.offers.empty()) return std::nullopt;
    return hit;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ProductBarcodeLookupService.upcItemDb: ") + e.what());
    return std::nullopt;
  }
}

std::optional<ProductBarcodeHit> ProductBarcodeLookupService::readOpenFacts(
    const std::string& code, int status, const std::string& body, const std::string& baseUrl,
    const std::string& label) {
  if (status != 200) return std::nullopt;
  try {
    const auto answer = objectBody(body);
    if (!answer) return std::nullopt;
    const Json* state = member(*answer, "status");
    if (!state || !state->is_number() || state->get<double>() != 1) return std::nullopt;
    const Json* product = member(*answer, "product");
    if (!product || !product->is_object()) return std::nullopt;
    ProductBarcodeHit hit{.barcode = code, .source = label};
    if (const Opt brands = textOf(*product, "brands"))
      hit.brand = titleCased(clean(brands->substr(0, brands->find(','))));
    hit.manufacturer = hit.brand;
    hit.title = member(*product, "product_name") ? cleanText(*product, "product_name")
                                                 : cleanText(*product, "product_name_en");
    hit.description = firstPresent(*product, {"generic_name", "generic_name_en", "categories"});
    hit.category = cleanText(*product, "categories");
    hit.imageUrl = cleanText(*product, "image_front_url");
    if (!hit.title && !hit.brand && !hit.description) return std::nullopt;
    hit.productUrl = baseUrl + "/product/" + code;
    return hit;
  } catch (const std::exception& e) {
    base::debugConsole("ProductBarcodeLookupService.openFacts: " + std::string(e.what()));
    return std::nullopt;
  }
}

base::Future<std::optional<ProductBarcodeHit>> ProductBarcodeLookupService::askUpcItemDb(
    std::string code) {
  try {
    http::HttpClient client({.userAgent = "Baltrune/1.0"});
    const http::Response r = co_await client.send(
        {.url = settings_.upcItemDbUrl + "/prod/trial/lookup?upc=" + http::encodeComponent(code),
         .headers = {{"Accept", "application/json"}, {"User-Agent", "Baltrune/1.0"}},
         .timeLimit = kTimeLimit,
         .maxBodyBytes = kMaxAnswerBytes});
    co_return readUpcItemDb(code, r.status, r.body);
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.upcItemDb: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<std::optional<ProductBarcodeHit>> ProductBarcodeLookupService::askOpenFacts(
    std::string code, std::string baseUrl, std::string label) {
  try {
    const std::string agent = "Baltrune/1.0 (field-service inventory)";
    http::HttpClient client({.userAgent = agent});
    const http::Response r = co_await client.send(
        {.url = baseUrl + "/api/v2/product/" + http::encodeComponent(code) + ".json",
         .headers = {{"Accept", "application/json"}, {"User-Agent", agent}},
         .timeLimit = kTimeLimit,
         .maxBodyBytes = kMaxAnswerBytes});
    co_return readOpenFacts(code, r.status, r.body, baseUrl, label);
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.openFacts: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<OfferPageCheck> ProductBarcodeLookupService::resolveOffer(ProductOffer offer) {
  try {
    http::HttpClient client({.userAgent = "Mozilla/5.0"});
    const http::Response r = co_await client.send(
        {.url = offer.url,
         .headers = {{"User-Agent", "Mozilla/5.0"}, {"Accept", "text/html"}},
         .timeLimit = kTimeLimit,
         .followRedirects = false,
         .headersOnly = true});
    co_return OfferPageCheck{.finalUrl = offer.url, .offer = offer, .status = r.status};
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.resolveOffer: " +
                       base::describeError(std::current_exception()));
  }
  co_return OfferPageCheck{.offer = std::move(offer)};
}

base::Future<std::vector<ProductOffer>> ProductBarcodeLookupService::confirmStores(
    std::vector<ProductOffer> offers) {
  std::vector<ProductOffer> candidates;
  for (ProductOffer& o : offers)
    if (StoreProductLinks::approvedStore(o.store, o.url) ||
        StoreProductLinks::isQuantityTitle(o.title))
      candidates.push_back(std::move(o));
  if (candidates.empty()) co_return std::vector<ProductOffer>{};

  // A few workers take the candidates in turn, so no more than kMaxPageChecks pages are asked
  // at once however many offers an answer lists.
  struct Shared {
    std::vector<ProductOffer> candidates;
    std::vector<OfferPageCheck> checks;
    std::size_t next = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->checks.resize(candidates.size());
  shared->candidates = std::move(candidates);
  const auto worker = [this](std::shared_ptr<Shared> s) -> base::Future<void> {
    while (s->next < s->candidates.size()) {
      const std::size_t i = s->next++;
      s->checks[i] = co_await resolveOffer(s->candidates[i]);
    }
  };
  std::vector<base::Future<void>> workers;
  for (std::size_t i = 0; i < std::min(kMaxPageChecks, shared->candidates.size()); ++i)
    workers.push_back(worker(shared));
  co_await base::whenAll(std::move(workers));

  std::vector<ProductOffer> confirmed;
  for (const OfferPageCheck& check : shared->checks) {
    try {
      if (auto kept = StoreProductLinks::confirm(check.offer, check.finalUrl, check.status))
        confirmed.push_back(std::move(*kept));
    } catch (const std::exception& e) {
      base::debugConsole(std::string("ProductBarcodeLookupService.confirm: ") + e.what());
    }
  }
  std::stable_sort(confirmed.begin(), confirmed.end(),
                   [](const ProductOffer& a, const ProductOffer& b) {
                     return a.price.value_or(1e9) < b.price.value_or(1e9);
                   });
  co_return confirmed;
}

base::Future<std::optional<std::string>> ProductBarcodeLookupService::companyDomain(
    std::string brand) {
  const std::string trimmed = trimText(brand);
  if (trimmed.size() < 3) co_return std::nullopt;
  const std::string base = settings_.companySuggestUrl;
  try {
    http::HttpClient client({.userAgent = "Baltrune/1.0"});
    const http::Response r = co_await client.send(
        {.url = base + "/v1/companies/suggest?query=" + http::encodeComponent(trimmed),
         .headers = {{"Accept", "application/json"}, {"User-Agent", "Baltrune/1.0"}},
         .timeLimit = kSuggestTimeLimit,
         .maxBodyBytes = kMaxAnswerBytes});
    if (r.status != 200) co_return std::nullopt;
    const Json list = Json::parse(r.body, nullptr, /*allow_exceptions=*/false);
    if (!list.is_array()) co_return std::nullopt;
    std::vector<CompanySuggestion> suggestions;
    for (const Json& s : list) {
      const Json* domain = member(s, "domain");
      if (!domain) continue;
      suggestions.push_back(
          {.name = textOf(s, "name").value_or(""),
           .domain = domain->is_string() ? domain->get<std::string>() : domain->dump()});
    }
    co_return StoreProductLinks::pickCompanyDomain(trimmed, suggestions);
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.companyDomain: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<std::vector<ProductOffer>> ProductBarcodeLookupService::makerOffers(
    std::string brand, std::optional<std::string> model, std::optional<std::string> title) {
  if (brand.empty()) co_return std::vector<ProductOffer>{};
  const std::optional<std::string> domain = co_await companyDomain(brand);
  if (!domain) co_return std::vector<ProductOffer>{};
  // The domain comes from an outside answer: only a public name is asked, over https.
  if (!isPublicShopDomain(*domain)) {
    base::debugConsole("ProductBarcodeLookupService.makerOffers: not a public shop host: " +
                       *domain);
    co_return std::vector<ProductOffer>{};
  }
  const std::string host = lowerCase(trimText(*domain));
  const std::string base = settings_.makerShopBaseOverride.empty()
                               ? "https://" + host
                               : settings_.makerShopBaseOverride + "/" + host;
  try {
    http::HttpClient client({.userAgent = "Baltrune/1.0"});
    const http::Response r = co_await client.send(
        {.url = base + "/products.json?limit=250",
         .headers = {{"Accept", "application/json"}, {"User-Agent", "Baltrune/1.0"}},
         .timeLimit = kTimeLimit,
         .followRedirects = false,
         .maxBodyBytes = kMaxAnswerBytes});
    if (r.status != 200) co_return std::vector<ProductOffer>{};
    const Json products = Json::parse(r.body, nullptr, /*allow_exceptions=*/false);
    co_return StoreProductLinks::makerOffers(brand, products, *domain, model, title);
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.makerOffers: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::vector<ProductOffer>{};
}

base::Future<ProductBarcodeHit> ProductBarcodeLookupService::withStoresAndMaker(
    ProductBarcodeHit hit, std::optional<std::string> brandHint) {
  std::string brand = trimText(hit.bestBrand().value_or(brandHint.value_or("")));
  // Both start before either is awaited.
  base::Future<std::vector<ProductOffer>> stores = confirmStores(hit.offers);
  base::Future<std::vector<ProductOffer>> maker = makerOffers(brand, hit.model, hit.title);
  std::vector<ProductOffer> offers = co_await stores;
  std::vector<ProductOffer> makers;
  try {
    makers = co_await maker;
  } catch (...) {
    base::debugConsole("ProductBarcodeLookupService.makerOffers: " +
                       base::describeError(std::current_exception()));
  }
  offers.insert(offers.end(), std::make_move_iterator(makers.begin()),
                std::make_move_iterator(makers.end()));
  hit.offers.clear();
  for (ProductOffer& offer : offers) {
    // Search pages and UPCitemdb's own links go out as they are.
    if (!StoreProductLinks::isSearchPage(offer.url) && !isUpcItemDbLink(offer.url)) {
      try {
        offer.url = IndustrialPartsService::instance().appendAffiliateParams(offer.url);
      } catch (const std::exception& e) {
        // A link that cannot carry the tracking values loses only its own offer.
        base::debugConsole(std::string("ProductBarcodeLookupService.tagged: ") + e.what());
        continue;
      }
    }
    hit.offers.push_back(std::move(offer));
  }
  co_return hit;
}

base::Future<std::optional<ProductBarcodeHit>> ProductBarcodeLookupService::lookup(
    std::string code, std::optional<std::string> brandHint) {
  const std::vector<std::string> codes = codesToTry(code);
  for (const std::string& c : codes)
    if (auto hit = co_await askUpcItemDb(c))
      co_return co_await withStoresAndMaker(std::move(*hit), std::move(brandHint));
  const ProductLookupSettings s = settings_;
  for (const std::string& c : codes)
    if (auto hit = co_await askOpenFacts(c, s.openProductsFactsUrl, "Open Products Facts"))
      co_return hit;
  for (const std::string& c : codes)
    if (auto hit = co_await askOpenFacts(c, s.openFoodFactsUrl, "Open Food Facts")) co_return hit;
  co_return std::nullopt;
}

}  // namespace app
