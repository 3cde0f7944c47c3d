// What the public store pages receive: the storefront header, catalog pages, product cards and
// product pages, read tolerantly from the catalog procedures' maps or the demo catalog. A value of
// the wrong type where a text or a map belongs throws base::JsonTypeError; loaders fall back then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/show_camera_view.h"
#include "base/json.h"

namespace app {

struct ShowAvailability {
  bool tracked = false;
  std::optional<std::string> state;
  std::optional<double> available;
  std::optional<std::int64_t> leadTimeDays;

  static ShowAvailability fromJson(const base::Json& map);
  bool operator==(const ShowAvailability&) const = default;
};

struct ShowProduct {
  std::string id, slug, name = "Product";
  std::optional<std::string> modelNumber, sku, summary, description, heroImageUrl, glbUrl;
  std::string catalogKind = "equipment";
  std::string productKind = "machine";
  std::optional<std::string> category, unit;
  std::string displayMode = "auto";
  std::optional<std::int64_t> leadTimeDays, basePriceCents;
  std::string currency = "USD";
  std::int64_t minOrderQty = 1;
  std::optional<std::int64_t> maxOrderQty;
  bool buyable = false, quotable = true, configurable = true, showPartNumber = false;
  std::int64_t optionCount = 0;
  ShowAvailability availability;

  static ShowProduct fromJson(const base::Json& map);
  // A per-storefront overlay can switch buyable and the part number on, quotable and
  // configurable off, never the other way.
  ShowProduct withExtra(const base::Json* extra, const ShowAvailability* availability) const;
  bool operator==(const ShowProduct&) const = default;
};

struct ShowStorefront {
  std::string organizationId, organizationName = "Company", slug;
  std::optional<std::string> headline, welcome, logoUrl, accent, contactEmail;
  bool showPricing = true, requireContact = true, allowFeatureRequests = true, allowEmbed = true;
  std::vector<ShowProduct> machines;

  static ShowStorefront fromJson(const base::Json& map);
};

struct ShowCatalogPage {
  ShowStorefront storefront;
  std::vector<ShowProduct> items;
  std::vector<std::string> categories;
  std::int64_t total = 0;
  bool acceptsPayment = false;
  std::vector<std::string> visibleKinds;

  static ShowCatalogPage fromJson(const base::Json& map);
};

struct ShowOptionGroup {
  std::string key, name;
  std::optional<std::string> description;
  std::string selection = "single";
  bool required = false;
  std::int64_t sortOrder = 0;

  static ShowOptionGroup fromJson(const base::Json& map);
  bool operator==(const ShowOptionGroup&) const = default;
};

struct ShowOption {
  std::string id, name = "Option";
  std::optional<std::string> optionGroup, optionCode, description;
  std::optional<std::int64_t> priceCents;
  std::optional<std::string> imageUrl;
  std::vector<std::string> highlightViewIds;
  bool defaultSelected = false, groupRequired = false;
  std::optional<std::int64_t> leadTimeDays;
  std::int64_t sortOrder = 0;

  static ShowOption fromJson(const base::Json& map);
  bool operator==(const ShowOption&) const = default;
};

struct ShowProductImage {
  std::string url;
  std::optional<std::string> caption, altText;
};

struct ShowOptionBucket {
  std::optional<ShowOptionGroup> group;  // none for the ungrouped options
  std::vector<ShowOption> options;
};

struct ShowProductDetail {
  std::string organizationId, organizationName = "Company", slug;
  ShowProduct product;
  std::vector<ShowOption> options;
  std::vector<ShowOptionGroup> optionGroups;
  std::vector<ShowProductImage> images;
  std::vector<ShowCameraView> views;
  bool showPricing = true, requireContact = true, allowFeatureRequests = true, allowEmbed = true;
  bool acceptsPayment = false;
  std::optional<std::string> accent;

  static ShowProductDetail fromJson(const base::Json& map);
  ShowProductDetail withAvailability(const ShowAvailability& availability) const;
  const std::vector<ShowCameraView>& effectiveViews() const;
  std::vector<ShowOptionBucket> groupedOptions() const;
  // Option ids in the order met.
  std::vector<std::string> defaultSelection() const;
};

struct ShowPostalAddress {
  std::string line1, line2, city, region, postalCode, country;

  static ShowPostalAddress fromJson(const base::Json& value);
  // Only the non-blank parts, trimmed; null when all are blank.
  base::Json toJson() const;
};

std::string formatCents(std::optional<std::int64_t> cents, std::string_view currency = "USD");
std::string formatShowPostalAddress(const base::Json& value);

}  // namespace app
