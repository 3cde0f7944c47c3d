// Lines of the purchasing list and the store links a purchase request carries: product pages,
// and one add-to-cart link for every line the online store numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/online_lookup/coupon_lookup.h"
#include "app/services/online_lookup/part_web_search.h"
#include "app/services/online_lookup/store_memberships.h"
#include "app/services/online_lookup/vendor_price.h"
#include "app/utils/money.h"

namespace app {

struct PurchaseLine {
  std::string description;
  double quantity = 1;
  Money unitPrice;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::int64_t> supplierId;
  std::optional<std::string> affiliateUrl;
  std::optional<std::string> couponCode;
  std::optional<std::string> asin;

  // The description, then " · Coupon " and the code when there is one; stored on the request's
  // line, so couponIn reads the code back.
  std::string lineDescription() const;
};

// Where the store's cart lives and the associate tag its links carry.
struct StoreCartSettings {
  std::string host = "www.amazon.com";
  std::string associateTag = "baltrune";
};

class PurchasingList {
 public:
  // Vendor prices worth showing (a price above 0), best comparable price first, then the
  // shorter lead time (none counts as 9999 days).
  static std::vector<VendorPrice> ranked(const std::vector<VendorPrice>& prices,
                                         const std::vector<ShopMembership>& memberships = {});
  // A confirmed price as it stands; any other less the membership discount. None is highest.
  static double comparablePrice(const VendorPrice& price,
                                const std::vector<ShopMembership>& memberships);
  static std::vector<VendorPrice> approvedVendors(const std::vector<VendorPrice>& prices);
  static std::optional<VendorPrice> savedVendor(const std::vector<VendorPrice>& prices);
  static std::optional<VendorPrice> bestPrice(const std::vector<VendorPrice>& prices,
                                              const std::vector<ShopMembership>& memberships);
  // The saved vendor, else the best approved one, else the best of all.
  static std::optional<VendorPrice> defaultChoice(const std::vector<VendorPrice>& prices,
                                                  const std::vector<ShopMembership>& memberships);
  static std::vector<VendorPrice> alternatives(const std::vector<VendorPrice>& prices,
                                               const std::vector<ShopMembership>& memberships,
                                               std::optional<std::int64_t> chosenSupplierId);
  static std::string vendorLabel(const VendorPrice& price,
                                 const std::vector<ShopMembership>& memberships);
  // The supplier's note when it speaks of shipping or membership, at most 80 characters.
  static std::optional<std::string> shippingHint(const std::optional<std::string>& notes);
  static std::optional<PurchaseLine> fromVendor(const VendorPrice& price,
                                                const std::string& description,
                                                std::optional<double> typedPrice,
                                                const std::vector<ShopMembership>& memberships,
                                                std::optional<std::int64_t> partId,
                                                std::optional<std::string> partNumber);

  static const StoreCartSettings& cartSettings();
  static void setCartSettings(StoreCartSettings settings);

  // A buyable listing with a product page as a line; none for a search or a search page.
  static std::optional<PurchaseLine> fromWebListing(const InvestigatedPart& listing,
                                                    std::optional<std::string> partNumber,
                                                    std::optional<std::int64_t> partId = {},
                                                    std::optional<double> memberPriceOverride = {});
  // The listing's price after coupon lowered by the store membership; its own price kept.
  static InvestigatedPart applyMembership(const InvestigatedPart& listing,
                                          const std::vector<ShopMembership>& memberships);
  static InvestigatedPart applyCoupon(const InvestigatedPart& listing,
                                      const std::optional<CouponOffer>& offer);
  // One add-to-cart link for the lines with a store item number, none when no line has one.
  static std::optional<std::string> amazonCartUrl(const std::vector<PurchaseLine>& lines);
  // The product links of lines without a store item number, search pages left out.
  static std::vector<std::string> productLinks(const std::vector<PurchaseLine>& lines);
  // The store item number in a link, in capitals.
  static std::optional<std::string> asinIn(const std::optional<std::string>& url);
  // The coupon code written in a line's description.
  static std::optional<std::string> couponIn(const std::optional<std::string>& description);
};

}  // namespace app
