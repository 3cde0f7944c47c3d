// A coupon for a store listing: codes from an optional coupon service, and always the coupon
// site's search page for the store and product, which the user can open by hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"

namespace app {

struct CouponOffer {
  std::optional<std::string> code;
  std::optional<std::string> url;
  std::optional<double> percentOff;
  std::optional<double> amountOff;

  bool hasCode() const;
  bool operator==(const CouponOffer&) const = default;
};

// Where coupons are looked for: scheme and host (and path, for the service).
struct CouponLookupSettings {
  std::string serviceUrl;  // ships empty: no coupon service is asked
  std::string couponSiteUrl = "https://www.retailmenot.com";
};

class CouponLookup {
 public:
  static CouponOffer siteSearch(const std::string& merchant, const std::string& query);
  // The service's offers for the merchant, in its order. Throws std::invalid_argument when an
  // amount is neither a number nor null: such an answer is not used at all.
  static std::vector<CouponOffer> parseServiceBody(const std::string& body,
                                                   const std::string& merchant);
  static std::optional<CouponOffer> best(const std::vector<CouponOffer>& offers);
  static std::optional<double> priceAfter(std::optional<double> price, const CouponOffer& offer);
  static bool isCode(const std::string& text);
};

class CouponLookupService {
 public:
  static CouponLookupService& instance();

  // BALTRUNE_COUPON_SERVICE_URL and BALTRUNE_COUPON_SITE_URL replace the shipped settings.
  const CouponLookupSettings& settings() const { return settings_; }
  void setSettings(CouponLookupSettings settings) { settings_ = std::move(settings); }

  // Never fails, and waits at most 8 seconds on the service.
  base::Future<std::optional<CouponOffer>> lookup(std::string merchant, std::string query);

 private:
  CouponLookupService();
  CouponLookupSettings settings_;
};

}  // namespace app
