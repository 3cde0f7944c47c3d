#include "app/services/online_lookup/product_lookup.h"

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
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::Json;
using Opt = std::optional<std::string>;

constexpr auto kTimeLimit = std::chrono::seconds(8);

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

base::Future<std::optional<ProductBarcodeHit>> ProductBarcodeLookupService::lookup(
    std::string code, std::optional<std::string> /*brandHint: for the maker's shop*/) {
  const std::vector<std::string> codes = codesToTry(code);
  for (const std::string& c : codes)
    if (auto hit = co_await askUpcItemDb(c)) co_return hit;
  const ProductLookupSettings s = settings_;
  for (const std::string& c : codes)
    if (auto hit = co_await askOpenFacts(c, s.openProductsFactsUrl, "Open Products Facts"))
      co_return hit;
  for (const std::string& c : codes)
    if (auto hit = co_await askOpenFacts(c, s.openFoodFactsUrl, "Open Food Facts")) co_return hit;
  co_return std::nullopt;
}

}  // namespace app
