/*
 * Turns vendor prices and web listings into purchase lines, and purchase lines into shopping
 * links. Vendor prices without a positive amount are dropped, the rest are ranked by what a member
 * would pay, and a chosen one goes through fromVendor. Listings take a parallel path: applyCoupon
 * and applyMembership adjust the price after coupon, which fromWebListing then reads. Finished
 * lines divide by ASIN: those with one go into a single Amazon cart link, the others give their
 * own product links. The cart settings are the one piece of changeable state, shared by the whole
 * process.
 */
#include "app/services/online_lookup/purchasing_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/services/online_lookup/store_links.h"
#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"
#include "engine/router/location.h"

namespace app {
namespace {

// Takes the ten characters after "/dp/", "/gp/product/" or an asin query value. Case is ignored,
// so a match may be in lower case and asinIn raises it.
const IcuRegex& asinPattern() {
  static const IcuRegex pattern("(?:/dp/|/gp/product/|[?&]asin=)([A-Z0-9]{10})",
                                {.ignoreCase = true});
  return pattern;
}

// Reads back what lineDescription writes: "Valve · Coupon SAVE5" gives SAVE5. The two must change
// together. The word "Coupon" is matched with its capital, and a code has 2 to 41 characters.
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

// Returns a reference to the shared settings, so a later setCartSettings shows through it.
const StoreCartSettings& PurchasingList::cartSettings() { return mutableCartSettings(); }

void PurchasingList::setCartSettings(StoreCartSettings settings) {
  mutableCartSettings() = std::move(settings);
}

// An unpriced entry compares as infinity and so sorts last. A confirmed price is taken as it is,
// with no member discount on top. The final dereference relies on memberPrice giving a value
// whenever it is given a price.
double PurchasingList::comparablePrice(const VendorPrice& price,
                                       const std::vector<ShopMembership>& memberships) {
  if (!price.unitPrice) return std::numeric_limits<double>::infinity();
  if (price.confirmedPrice) return *price.unitPrice;
  return *StoreMemberships::memberPrice(price.unitPrice, price.supplierName, memberships);
}

std::vector<VendorPrice> PurchasingList::ranked(const std::vector<VendorPrice>& prices,
                                                const std::vector<ShopMembership>& memberships) {
  std::vector<std::pair<double, VendorPrice>> kept;
  for (const auto& p : prices)
    if (p.unitPrice && *p.unitPrice > 0) kept.emplace_back(comparablePrice(p, memberships), p);
  // Equal prices are settled by the shorter lead time, and an unknown lead time counts as 9999
  // days, so it loses to any ordinary one. The sort is stable, so full ties keep their input
  // order. The member price serves only for comparing; the returned entries keep their own unit
  // price.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.leadTimeDays.value_or(9999) < b.second.leadTimeDays.value_or(9999);
  });
  std::vector<VendorPrice> out;
  for (auto& [comparable, p] : kept) out.push_back(std::move(p));
  return out;
}

std::vector<VendorPrice> PurchasingList::approvedVendors(const std::vector<VendorPrice>& prices) {
  std::vector<VendorPrice> out;
  for (const auto& p : prices)
    if ((p.approvedForPart || p.preferred) && p.unitPrice && *p.unitPrice > 0) out.push_back(p);
  return out;
}

// Takes the first preferred entry in list order, not the cheapest.
std::optional<VendorPrice> PurchasingList::savedVendor(const std::vector<VendorPrice>& prices) {
  for (const auto& p : prices)
    if (p.preferred && p.unitPrice && *p.unitPrice > 0) return p;
  return std::nullopt;
}

std::optional<VendorPrice> PurchasingList::bestPrice(
    const std::vector<VendorPrice>& prices, const std::vector<ShopMembership>& memberships) {
  auto all = ranked(prices, memberships);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// A saved vendor wins at any price: saved at 12 beats approved at 9. Next comes the cheapest
// approved vendor, then the cheapest of all, and none if no entry has a price above 0.
std::optional<VendorPrice> PurchasingList::defaultChoice(
    const std::vector<VendorPrice>& prices, const std::vector<ShopMembership>& memberships) {
  if (auto saved = savedVendor(prices)) return saved;
  if (auto approved = bestPrice(approvedVendors(prices), memberships)) return approved;
  return bestPrice(prices, memberships);
}

std::vector<VendorPrice> PurchasingList::alternatives(
    const std::vector<VendorPrice>& prices, const std::vector<ShopMembership>& memberships,
    std::optional<std::int64_t> chosenSupplierId) {
  std::vector<VendorPrice> out;
  // Leaves out every price from the chosen supplier, not just one entry. With no supplier chosen
  // the whole ranking is returned.
  for (auto& p : ranked(prices, memberships))
    if (!chosenSupplierId || p.supplierId != *chosenSupplierId) out.push_back(std::move(p));
  return out;
}

std::string PurchasingList::vendorLabel(const VendorPrice& price,
                                        const std::vector<ShopMembership>& memberships) {
  std::string label = price.choiceLabel();
  const auto member = StoreMemberships::memberPrice(price.unitPrice, price.supplierName, memberships);
  // Differences below a cent are not shown, since both prices would look much the same at two
  // decimals.
  if (member && price.unitPrice && std::abs(*member - *price.unitPrice) > 0.009) {
    char text[48];
    std::snprintf(text, sizeof text, "Member $%.2f", *member);
    label += std::string(" · ") + text;
  }
  if (StoreMemberships::freeShipping(price.supplierName, memberships))
    label += " · Member free shipping";
  if (price.preferred)
    label += " · Saved for this part";
  else if (price.approvedForPart)
    label += " · Approved for this part";
  return label;
}

std::optional<std::string> PurchasingList::shippingHint(const std::optional<std::string>& notes) {
  std::string flat;
  bool space = false;
  for (const char c : trimText(notes.value_or(""))) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    // A blank is written only once another character follows, so runs become one space and none is
    // left at either end.
    if (space && !flat.empty()) flat += ' ';
    space = false;
    flat += c;
  }
  if (flat.empty()) return std::nullopt;
  // The search runs on a lower-case copy so that the hint keeps its original capitals.
  std::string lower = flat;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool mentions = false;
  for (const char* phrase : {"free shipping", "membership", "member", "freight"})
    mentions = mentions || lower.find(phrase) != std::string::npos;
  if (!mentions) return std::nullopt;
  // Length is counted in code points, so a multi-byte character is never cut in half. A longer
  // text keeps 77 of them plus three dots, 80 in all.
  const auto points = codePoints(flat);
  if (points.size() <= 80) return flat;
  std::string cut;
  for (std::size_t i = 0; i < 77; ++i) cut += points[i];
  return cut + "...";
}

std::optional<PurchaseLine> PurchasingList::fromVendor(
    const VendorPrice& price, const std::string& description, std::optional<double> typedPrice,
    const std::vector<ShopMembership>& memberships, std::optional<std::int64_t> partId,
    std::optional<std::string> partNumber) {
  // Written as a negated comparison so that NaN is refused along with 0 and negative prices.
  if (!price.unitPrice || !(*price.unitPrice > 0)) return std::nullopt;
  double unit = *price.unitPrice;
  // A typed price above 0 comes first, then a confirmed price unchanged, and only otherwise the
  // member price.
  if (typedPrice && *typedPrice > 0)
    unit = *typedPrice;
  else if (!price.confirmedPrice)
    unit = *StoreMemberships::memberPrice(price.unitPrice, price.supplierName, memberships);
  const std::string given = trimText(description);
  return PurchaseLine{.description = given.empty() ? price.supplierName : given,
                      .quantity = 1,
                      .unitPrice = Money::fromDouble(unit),
                      .partId = partId,
                      .partNumber = std::move(partNumber),
                      .supplierId = price.supplierId};
}

std::optional<PurchaseLine> PurchasingList::fromWebListing(
    const InvestigatedPart& listing, std::optional<std::string> partNumber,
    std::optional<std::int64_t> partId, std::optional<double> memberPriceOverride) {
  if (!listing.isListing) return std::nullopt;
  const std::string link =
      listing.affiliateUrl && !listing.affiliateUrl->empty() ? *listing.affiliateUrl
                                                             : listing.url.value_or("");
  if (link.empty() || StoreProductLinks::isSearchPage(link)) return std::nullopt;
  // If none of the three prices is present, the line is still made, at a price of 0.
  double unit = 0;
  if (memberPriceOverride && *memberPriceOverride > 0)
    unit = *memberPriceOverride;
  else if (listing.priceAfterCoupon)
    unit = *listing.priceAfterCoupon;
  else if (listing.price)
    unit = *listing.price;
  const std::string title = trimText(listing.title);
  PurchaseLine line{.description = title.empty() ? listing.source : listing.title,
                    .quantity = 1,
                    .unitPrice = Money::fromDouble(unit),
                    .partId = partId,
                    .partNumber = std::move(partNumber),
                    .affiliateUrl = link,
                    .asin = asinIn(link)};
  if (listing.hasCouponCode()) line.couponCode = listing.couponCode;
  return line;
}

InvestigatedPart PurchasingList::applyMembership(const InvestigatedPart& listing,
                                                 const std::vector<ShopMembership>& memberships) {
  const auto member = StoreMemberships::memberPrice(listing.price, listing.source, memberships);
  if (!listing.price || !member) return listing;
  if (std::abs(*member - *listing.price) < 0.009) return listing;
  // The member discount is carried over to the coupon price: with 100 listed, 90 for members and
  // 80 after coupon, the result is 80 × 0.9 = 72. A listed price of 0 uses a ratio of 1 to avoid
  // dividing by zero. The listed price itself is not changed, so a second call would discount the
  // coupon price again.
  const double ratio = *listing.price == 0 ? 1 : *member / *listing.price;
  const double after = listing.priceAfterCoupon ? *listing.priceAfterCoupon * ratio : *member;
  return listing.withCoupon({.priceAfterCoupon = std::optional<double>(after)});
}

InvestigatedPart PurchasingList::applyCoupon(const InvestigatedPart& listing,
                                             const std::optional<CouponOffer>& offer) {
  if (!offer) return listing;
  if (offer->hasCode()) {
    InvestigatedPart::CouponChange change{.couponCode = offer->code,
                                          .couponUrl = offer->url ? offer->url : listing.couponUrl};
    // Worked out from the listed price, so it replaces a member price set earlier by
    // applyMembership. Applying the coupon first and the membership second combines the two.
    if (listing.price) change.priceAfterCoupon = CouponLookup::priceAfter(listing.price, *offer);
    return listing.withCoupon(change);
  }
  // An offer without a code only fills in a missing coupon link and never replaces one.
  if (!listing.couponUrl || listing.couponUrl->empty())
    return listing.withCoupon({.couponUrl = offer->url});
  return listing;
}

std::optional<std::string> PurchasingList::amazonCartUrl(const std::vector<PurchaseLine>& lines) {
  ui::QueryParams query = {{"AssociateTag", cartSettings().associateTag}};
  int n = 0;
  for (const auto& line : lines) {
    if (!line.asin || line.asin->empty()) continue;
    // Counts only lines with an ASIN, so the numbering has no gaps: if the second of three lines
    // lacks one, the first and third become ASIN.1 and ASIN.2.
    ++n;
    // std::round takes halves away from zero; a cart needs at least one of each.
    const double rounded = std::isfinite(line.quantity) ? std::round(line.quantity) : 1;
    // A quantity of 2.5 becomes 3, while 0.2, negative values and NaN become 1.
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
    // Lines with an ASIN are already covered by amazonCartUrl, so listing them here would offer
    // them twice.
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
