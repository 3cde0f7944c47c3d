// What a barcode lookup found, with its store offers, in a sheet: the user picks an offer, or the
// product information only, to fill a new part.
#pragma once

#include <optional>

#include "app/services/online_lookup/product_lookup.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct ProductOfferSelection {
  ProductBarcodeHit hit;
  std::optional<ProductOffer> offer;  // none: the product information only
};

class ProductOffersSheet : public ui::StatelessWidget {
 public:
  explicit ProductOffersSheet(ProductBarcodeHit hit) : hit(std::move(hit)) {}
  ProductBarcodeHit hit;
  ui::Widget build(ui::BuildContext& context) const override;

  // 92 % of the window high; none when dismissed.
  static base::Future<std::optional<ProductOfferSelection>> show(ui::BuildContext& context,
                                                                 ProductBarcodeHit hit);
};

// Keys: "offers-sheet", "offers-none", "offers-product-only", "offers-section-" + maker, store
// or quantity, "offer-" + index in the ranked list, "offer-open-" + index.

}  // namespace app
