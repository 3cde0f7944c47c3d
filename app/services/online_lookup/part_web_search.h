// Finding where to buy a part: the text of a web search, how alike two descriptions are, and
// store offers, catalog parts and remote listings turned into findings to compare.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/online_lookup/product_lookup.h"

namespace app {

// One finding shown when comparing where to buy a part; lists show the highest score first.
struct InvestigatedPart {
  std::string source;
  std::string title;
  std::string reason;
  int score = 0;
  std::optional<std::string> url;
  std::optional<std::string> affiliateUrl;
  bool isListing = false;
  bool inCatalog = false;
  std::optional<double> price;
  std::optional<double> priceAfterCoupon;
  std::optional<std::string> couponCode;
  std::optional<std::string> couponUrl;

  std::optional<std::string> openUrl() const;
  bool hasCouponCode() const;
  // A copy with each given value in place of the current one.
  struct CouponChange {
    std::optional<std::optional<std::string>> couponCode;
    std::optional<std::optional<std::string>> couponUrl;
    std::optional<std::optional<double>> priceAfterCoupon;
  };
  InvestigatedPart withCoupon(const CouponChange& change) const;
  bool operator==(const InvestigatedPart&) const = default;
};

// What is compared of a part already in the catalog.
struct CatalogPartSnapshot {
  std::string partNumber;
  std::optional<std::string> mfgPartNumber, description, partType, websiteUrl;
};

// One listing of a remote industrial-parts catalog.
struct IndustrialPartResult {
  std::string partNumber;
  std::string title;
  std::optional<std::string> manufacturer;
  std::optional<double> price;
  std::string url;
  std::optional<std::string> vendor;
};

class PartWebSearch {
 public:
  // The maker's part number and the part number (each once, whatever their separators), the
  // brand unless it is one of them, then up to six distinctive words of the description that are
  // not inside a number; joined by single spaces, empty when there is nothing to search for.
  static std::string searchQuery(const std::optional<std::string>& partNumber,
                                 const std::optional<std::string>& description,
                                 const std::optional<std::string>& brand = std::nullopt,
                                 const std::optional<std::string>& mfgPartNumber = std::nullopt);
  // The description's words that tell one part from another: no generic words, at least three
  // characters or a digit, each once, in their order.
  static std::vector<std::string> distinctiveTokens(const std::optional<std::string>& text);
  // 200 to 800 by the share of the description's distinctive words found in the other text; 0
  // when nothing or only one short word is shared.
  static int compareDescriptions(const std::optional<std::string>& description,
                                 const std::optional<std::string>& other);
  static InvestigatedPart webInvestigation(const std::string& query);
  static std::vector<InvestigatedPart> fromStoreOffers(const std::vector<ProductOffer>& offers);
  static std::vector<InvestigatedPart> comparableInCatalog(
      const std::vector<CatalogPartSnapshot>& parts, const std::optional<std::string>& mfgPartNumber,
      const std::optional<std::string>& partNumber, const std::optional<std::string>& description);
  static std::vector<InvestigatedPart> confirmedRemote(
      const std::optional<std::string>& mfgPartNumber,
      const std::optional<std::string>& partNumber,
      const std::vector<IndustrialPartResult>& listings,
      const std::optional<std::string>& description);

  // Scheme and host of the web search engine; "/search?q=" follows.
  static const std::string& searchEngineUrl();
  static void setSearchEngineUrl(std::string url);
};

}  // namespace app
