// Store links: telling a store's search page from a product page, and the tracking parameters
// every outgoing product link carries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

#include "base/future.h"

namespace app {

struct IndustrialPartResult;

// One place to buy a product.
struct ProductOffer {
  std::string store = "Store";
  std::string url;
  std::optional<double> price;
  std::optional<double> listPrice;
  std::string currency = "USD";
  std::optional<std::string> title;
  std::optional<std::string> domain;
  std::optional<std::string> couponCode;
  std::optional<std::string> deal;
  std::string kind = "store";  // "store", "maker" or "quantity"
  std::optional<int> packCount;

  bool hasDeal() const;
  bool operator==(const ProductOffer&) const = default;
};

// One answer of the company-name suggestion service.
struct CompanySuggestion {
  std::string name;
  std::string domain;
};

// The affiliate network whose redirect links lead nowhere: its public redirect host and every
// host under its domain count as dead.
struct DeadLinkSettings {
  std::string redirectHost = "go.redirectingat.com";
  std::string networkDomain = "redirectingat.com";
};

class StoreProductLinks {
 public:
  // A store's or search engine's results page rather than a product page; text that is not a
  // link with a host is none.
  static bool isSearchPage(const std::optional<std::string>& url);
  // The trimmed link when it may be stored on a part: a web link ("http…") that is no search
  // page; else none.
  static std::optional<std::string> linkToSave(const std::optional<std::string>& url);
  // 400, 404 or 410, whatever the text; else the dead network's hosts or a "not-found" or
  // "/blocked" path.
  static bool isDead(const std::string& url, std::optional<int> status = std::nullopt);
  // "homeDepot", "lowes" or "amazon" by the store's name or the link's host, in that order.
  static std::optional<std::string> approvedStore(const std::string& store, const std::string& url);
  static bool isStoreProductPage(const std::string& storeKey, const std::string& url);
  // Scheme, authority and path with an empty query and fragment ("…/p/1?#"). Throws
  // std::invalid_argument for text that is not a link.
  static std::string cleanProductUrl(const std::string& url);
  // The units of the first pack phrase ("case of 12", "6-pack", "4 pk") when above 1.
  static std::optional<int> packCount(const std::optional<std::string>& text);
  static bool isQuantityTitle(const std::optional<std::string>& text);
  // At most 8 offers from a maker shop's decoded product list that match the product by SKU or
  // by two shared words.
  static std::vector<ProductOffer> makerOffers(const std::optional<std::string>& brand,
                                               const base::Json& products,
                                               const std::string& domain,
                                               const std::optional<std::string>& model,
                                               const std::optional<std::string>& title);
  // The suggestion's domain (as received) whose name or name and first label match the brand.
  static std::optional<std::string> pickCompanyDomain(const std::string& brand,
                                                      const std::vector<CompanySuggestion>& suggestions);
  // The store offer after its page was fetched (address and status none when the fetch failed);
  // none when it is dropped.
  static std::optional<ProductOffer> confirm(const ProductOffer& offer,
                                             const std::optional<std::string>& fetchedUrl,
                                             std::optional<int> status);
  // "Home Depot", "Lowe's", "Amazon".
  static std::string storeName(const std::string& storeKey);

  static const DeadLinkSettings& deadLinks();
  static void setDeadLinks(DeadLinkSettings settings);
};

struct AffiliateSettings {
  std::string source = "baltrune_app";
  std::string campaign = "baltrune";
  std::string ref = "baltrune";
};

class IndustrialPartsService {
 public:
  static IndustrialPartsService& instance();

  const AffiliateSettings& settings() const { return settings_; }
  void setSettings(AffiliateSettings settings) { settings_ = std::move(settings); }

  // Empty for an empty link, a search page unchanged, any other link with utm_source,
  // utm_medium, utm_campaign and ref set (a key already there keeps its place). Throws
  // std::invalid_argument for text that is not a link.
  std::string appendAffiliateParams(const std::optional<std::string>& url) const;
  // No remote industrial-parts catalog is asked: always empty.
  base::Future<std::vector<IndustrialPartResult>> searchParts(std::string query) const;

 private:
  AffiliateSettings settings_;
};

}  // namespace app
