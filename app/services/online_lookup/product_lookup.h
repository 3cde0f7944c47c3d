// A scanned or typed barcode looked up in the public product databases (UPCitemdb, then Open
// Products Facts, then Open Food Facts): the product's names, picture, recorded prices and the
// store offers UPCitemdb lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/online_lookup/store_links.h"
#include "base/future.h"

namespace app {

struct ProductBarcodeHit {
  std::string barcode;  // the code that answered
  std::string source;   // "UPCitemdb", "Open Products Facts", "Open Food Facts"
  std::optional<std::string> title, description, brand, manufacturer, model, category;
  std::optional<std::string> imageUrl, productUrl;
  std::optional<double> lowestRecordedPrice, highestRecordedPrice;
  std::vector<ProductOffer> offers;

  std::optional<std::string> bestBrand() const;
  // Only names made from the bare barcode, no product information.
  bool isPlaceholder() const;
  // The first offer at the middle (upper middle) of the prices above 0.
  std::optional<ProductOffer> suggestedOffer() const;
  std::optional<double> suggestedPrice() const;
  // Offers with a deal first, then cheapest, unpriced last; ties keep their order.
  std::vector<ProductOffer> rankedOffers() const;
};

// Where the databases answer: scheme and host, no trailing slash.
struct ProductLookupSettings {
  std::string upcItemDbUrl = "https://api.upcitemdb.com";
  std::string openProductsFactsUrl = "https://world.openproductsfacts.org";
  std::string openFoodFactsUrl = "https://world.openfoodfacts.org";
  std::string companySuggestUrl = "https://autocomplete.clearbit.com";
  // Tests only: a maker shop at domain D is asked at this base + "/" + D rather than at
  // "https://" + D, after D passed the same checks.
  std::string makerShopBaseOverride;
};

// The answer of one offer page check: the requested address and status, both none when the
// request failed or timed out.
struct OfferPageCheck {
  std::optional<std::string> finalUrl;
  ProductOffer offer;
  std::optional<int> status;
};

class ProductBarcodeLookupService {
 public:
  static ProductBarcodeLookupService& instance();

  // BALTRUNE_UPCITEMDB_URL, BALTRUNE_OPEN_PRODUCTS_FACTS_URL and BALTRUNE_OPEN_FOOD_FACTS_URL
  // replace the built-in hosts.
  const ProductLookupSettings& settings() const { return settings_; }
  void setSettings(ProductLookupSettings settings) { settings_ = std::move(settings); }

  // The first database's hit for the code or its other form; none when no database knows it.
  // Never fails: an unreachable, slow or garbled database counts as not knowing the code.
  base::Future<std::optional<ProductBarcodeHit>> lookup(
      std::string code, std::optional<std::string> brandHint = std::nullopt);

  // The 8 to 14 digits of the code, else the code trimmed; none for a blank code.
  static std::optional<std::string> normalizeBarcode(const std::string& code);
  // The normalized code, then "0" + 12 digits, or 13 digits without their leading "0".
  static std::vector<std::string> codesToTry(const std::string& code);

  // The reading of one database answer (status and body); none when it is no answer.
  static std::optional<ProductBarcodeHit> readUpcItemDb(const std::string& code, int status,
                                                        const std::string& body);
  static std::optional<ProductBarcodeHit> readOpenFacts(const std::string& code, int status,
                                                        const std::string& body,
                                                        const std::string& baseUrl,
                                                        const std::string& label);

  // A maker shop's host as the company-name suggestions name it: a public host name, no address
  // literal, "localhost", ".local" name or port.
  static bool isPublicShopDomain(const std::string& domain);

  // An answer longer than this is no answer.
  static constexpr std::size_t kMaxAnswerBytes = 2 * 1024 * 1024;
  // Offer pages checked at the same time.
  static constexpr std::size_t kMaxPageChecks = 6;

 private:
  ProductBarcodeLookupService();
  base::Future<std::optional<ProductBarcodeHit>> askUpcItemDb(std::string code);
  base::Future<std::optional<ProductBarcodeHit>> askOpenFacts(std::string code,
                                                              std::string baseUrl,
                                                              std::string label);
  base::Future<ProductBarcodeHit> withStoresAndMaker(ProductBarcodeHit hit,
                                                     std::optional<std::string> brandHint);
  base::Future<std::vector<ProductOffer>> confirmStores(std::vector<ProductOffer> offers);
  base::Future<OfferPageCheck> resolveOffer(ProductOffer offer);
  base::Future<std::vector<ProductOffer>> makerOffers(std::string brand,
                                                      std::optional<std::string> model,
                                                      std::optional<std::string> title);
  base::Future<std::optional<std::string>> companyDomain(std::string brand);

  ProductLookupSettings settings_;
};

}  // namespace app
