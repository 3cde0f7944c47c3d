#include "app/services/online_lookup/purchasing_list.h"

#include <cmath>
#include <utility>

#include "app/services/online_lookup/store_links.h"
#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"
#include "engine/router/location.h"

namespace app {
namespace {

const IcuRegex& asinPattern() {
  static const IcuRegex pattern("(?:/dp/|/gp/product/|[?&]asin=)([A-Z0-9]{10})",
                                {.ignoreCase = true});
  return pattern;
}

const IcuRegex& couponPattern() {
  static const IcuRegex pattern("Coupon\\s+([A-Za-z0-9][A-Za-z0-9_-]{1,40})");
  return pattern;
}

std::optional<std::string> firstGroup(const IcuRegex& pattern, const std::string& text) {
  const auto match = pattern.find(text);
  if (!match) return std::nullopt;
  return match->group(1);
}

StoreCartSettings& mutableCartSettings() {
  static StoreCartSettings settings;
  return settings;
}

}  // namespace

std::string PurchaseLine::lineDescription() const {
  const std::string code = couponCode ? trimText(*couponCode) : "";
  if (code.empty()) return description;
  return description + " · Coupon " + code;
}

const StoreCartSettings& PurchasingList::cartSettings() { return mutableCartSettings(); }

void PurchasingList::setCartSettings(StoreCartSettings settings) {
  mutableCartSettings() = std::move(settings);
}

std::optional<std::string> PurchasingList::amazonCartUrl(const std::vector<PurchaseLine>& lines) {
  ui::QueryParams query = {{"AssociateTag", cartSettings().associateTag}};
  int n = 0;
  for (const auto& line : lines) {
    if (!line.asin || line.asin->empty()) continue;
    ++n;
    // std::round takes halves away from zero; a cart needs at least one of each.
    const double rounded = std::isfinite(line.quantity) ? std::round(line.quantity) : 1;
    const long long quantity = rounded < 1 ? 1 : static_cast<long long>(rounded);
    query.emplace_back("ASIN." + std::to_string(n), *line.asin);
    query.emplace_back("Quantity." + std::to_string(n), std::to_string(quantity));
  }
  if (n == 0) return std::nullopt;
  return "https://" + cartSettings().host + "/gp/aws/cart/add.html?" + ui::buildQuery(query);
}

std::vector<std::string> PurchasingList::productLinks(const std::vector<PurchaseLine>& lines) {
  std::vector<std::string> links;
  for (const auto& line : lines) {
    if (!line.affiliateUrl || line.affiliateUrl->empty()) continue;
    if (line.asin && !line.asin->empty()) continue;
    if (StoreProductLinks::isSearchPage(line.affiliateUrl)) continue;
    links.push_back(*line.affiliateUrl);
  }
  return links;
}

std::optional<std::string> PurchasingList::asinIn(const std::optional<std::string>& url) {
  auto asin = firstGroup(asinPattern(), url.value_or(""));
  if (!asin) return std::nullopt;
  for (char& c : *asin)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return asin;
}

std::optional<std::string> PurchasingList::couponIn(
    const std::optional<std::string>& description) {
  return firstGroup(couponPattern(), description.value_or(""));
}

}  // namespace app
