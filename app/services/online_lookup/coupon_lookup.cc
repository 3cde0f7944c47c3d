/*
 * Finds one coupon for a merchant and product. A lookup starts with a link to the coupon site's
 * search page, asks the coupon service when one is configured, puts its parsed offers ahead of
 * that link and lets best choose. Parsing, choosing and pricing are static functions without state
 * of their own, though siteSearch reads the site address from the shared service instance. Pricing
 * is a separate step on a chosen offer and plays no part in the lookup.
 */
#include "app/services/online_lookup/coupon_lookup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::Json;

constexpr auto kCouponTimeLimit = std::chrono::seconds(8);
constexpr std::size_t kCouponMaxBytes = 2 * 1024 * 1024;

// Works byte by byte; the unsigned char parameter matters because std::tolower is undefined for
// negative char values, which bytes above 127 can be.
std::string couponLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The member's text (numbers written out), from the first key that holds text or a number.
std::optional<std::string> memberText(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) continue;
    if (it->is_string()) return it->get<std::string>();
    // Integers are accepted because a service may send a code such as 1234 without quotes. A value
    // of another type, such as a boolean or a list, falls through to the next key.
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_number()) return it->dump();
  }
  return std::nullopt;
}

// Null counts as absent and lets the next key answer, but a value such as "10" in quotes throws
// instead of being skipped.
std::optional<double> memberNumber(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) continue;
    if (!it->is_number()) throw std::invalid_argument(std::string("\"") + key + "\" is no number");
    return it->get<double>();
  }
  return std::nullopt;
}

std::string settingOr(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  // A variable that is set but empty counts as unset, so it cannot blank out a shipped setting.
  return value && *value ? std::string(value) : std::move(fallback);
}

}  // namespace

bool CouponOffer::hasCode() const {
  return code && !trimText(*code).empty();
}

bool CouponLookup::isCode(const std::string& text) {
  // One leading letter or digit plus 1 to 40 further characters gives codes of 2 to 41 characters.
  // The pattern is static so that it is compiled only once.
  static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9_-]{1,40}$");
  return std::regex_match(text, pattern);
}

CouponOffer CouponLookup::siteSearch(const std::string& merchant, const std::string& query) {
  const std::string m = trimText(merchant), q = trimText(query);
  std::string joined = m;
  if (!q.empty()) joined += (joined.empty() ? "" : " ") + q;
  // With neither merchant nor query the offer has no url, and best passes over it.
  if (joined.empty()) return {};
  const std::string site = CouponLookupService::instance().settings().couponSiteUrl;
  return {.url = site + "/search?query=" + http::encodeComponent(joined)};
}

std::vector<CouponOffer> CouponLookup::parseServiceBody(const std::string& body,
                                                        const std::string& merchant) {
  std::vector<CouponOffer> out;
  const auto decoded = base::json::tryParse(body);
  if (!decoded) return out;
  const Json* list = nullptr;
  if (decoded->is_array()) {
    list = &*decoded;
  } else if (decoded->is_object()) {
    // The key "coupons" is tried only when "offers" is missing; an "offers" member that is not a
    // list ends in an empty result.
    if (const auto it = decoded->find("offers"); it != decoded->end()) {
      list = &*it;
    } else if (const auto c = decoded->find("coupons"); c != decoded->end()) {
      list = &*c;
    }
  }
  if (!list || !list->is_array()) return out;
  const std::string asked = couponLower(trimText(merchant));
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    const std::string theirs = couponLower(trimText(memberText(element, {"merchant", "store"}).value_or("")));
    // The amounts are read before the merchant is compared, so an amount of the wrong type rejects
    // the whole answer even when it sits in another store's offer.
    const auto percent = memberNumber(element, {"percent_off", "percentOff"});
    const auto amount = memberNumber(element, {"amount_off", "amountOff"});
    // Either name may contain the other: "depot" fits "the home depot". A blank name on either
    // side switches the filter off for that element.
    if (!asked.empty() && !theirs.empty() && asked.find(theirs) == std::string::npos &&
        theirs.find(asked) == std::string::npos)
      continue;
    const std::string code = trimText(memberText(element, {"code", "coupon"}).value_or(""));
    // A malformed code drops the offer together with its link, while an offer without a code stays
    // as a possible link.
    if (!code.empty() && !isCode(code)) continue;
    CouponOffer offer{.url = memberText(element, {"url", "link"}),
                      .percentOff = percent,
                      .amountOff = amount};
    if (!code.empty()) offer.code = code;
    out.push_back(std::move(offer));
  }
  return out;
}

std::optional<CouponOffer> CouponLookup::best(const std::vector<CouponOffer>& offers) {
  // Percentages rank by their size and a plain amount counts as 0.5, so 1 percent off beats 50 off
  // in money, since the price is not known here.
  const auto score = [](const CouponOffer& o) {
    if (o.percentOff && *o.percentOff > 0) return *o.percentOff;
    if (o.amountOff && *o.amountOff > 0) return 0.5;
    return 0.0;
  };
  const CouponOffer* leader = nullptr;
  const CouponOffer* fallback = nullptr;
  for (const auto& o : offers) {
    if (o.hasCode()) {
      // The strict comparison keeps the earlier offer on a tie, which makes the order of the list
      // matter.
      if (!leader || score(o) > score(*leader)) leader = &o;
    } else if (!fallback && o.url) {
      fallback = &o;
    }
  }
  if (leader) return *leader;
  if (fallback) return *fallback;
  return std::nullopt;
}

std::optional<double> CouponLookup::priceAfter(std::optional<double> price,
                                               const CouponOffer& offer) {
  if (!price) return std::nullopt;
  if (!offer.hasCode()) return price;
  double p = *price;
  // The percentage comes off first, then the amount: 80 with 25 percent and 10 off gives 60, then
  // 50. Percentages outside 0 to 100, and both ends, are ignored.
  if (offer.percentOff && *offer.percentOff > 0 && *offer.percentOff < 100)
    p *= 1 - *offer.percentOff / 100;
  if (offer.amountOff && *offer.amountOff > 0) p -= *offer.amountOff;
  return std::max(0.0, p);
}

// The environment is read once, on the first call of instance(). A later setSettings replaces both
// values, so passing {} brings back the shipped ones and not those of the environment.
CouponLookupService::CouponLookupService() {
  settings_.serviceUrl = settingOr("BALTRUNE_COUPON_SERVICE_URL", settings_.serviceUrl);
  settings_.couponSiteUrl = settingOr("BALTRUNE_COUPON_SITE_URL", settings_.couponSiteUrl);
}

CouponLookupService& CouponLookupService::instance() {
  static CouponLookupService service;
  return service;
}

// Both texts are taken by value because the coroutine still needs the merchant after it has been
// suspended for the request.
base::Future<std::optional<CouponOffer>> CouponLookupService::lookup(std::string merchant,
                                                                      std::string query) {
  std::vector<CouponOffer> candidates{CouponLookup::siteSearch(merchant, query)};
  std::string base = trimText(settings_.serviceUrl);
  if (!base.empty()) {
    try {
      // A query or fragment in the configured address is cut off, since the lookup appends its own
      // "?merchant=".
      if (const auto mark = base.find_first_of("?#"); mark != std::string::npos)
        base.resize(mark);
      http::HttpClient client({.userAgent = "Baltrune/1.0"});
      const http::Response r = co_await client.send(
          {.url = base + "?merchant=" + http::encodeComponent(trimText(merchant)) +
                  "&q=" + http::encodeComponent(trimText(query)),
           .headers = {{"Accept", "application/json"}},
           .timeLimit = kCouponTimeLimit,
           .maxBodyBytes = kCouponMaxBytes});
      if (r.status == 200) {
        auto found = CouponLookup::parseServiceBody(r.body, merchant);
        // The service's offers go in front because best takes the first link when no offer has a
        // code.
        candidates.insert(candidates.begin(), found.begin(), found.end());
      }
    } catch (...) {
      base::debugConsole("CouponLookupService.lookup: " +
                         base::describeError(std::current_exception()));
    }
  }
  co_return CouponLookup::best(candidates);
}

}  // namespace app
