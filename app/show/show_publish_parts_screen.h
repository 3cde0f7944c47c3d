// "Add inventory to the store": the organization's active parts with the price each would get,
// picked by search, part type and select-all, and published as storefront listings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_pricing_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// One part offered for publishing.
struct ShowPublishCandidate {
  std::int64_t partId = 0;
  std::string partNumber, description;
  std::optional<std::string> partType;
  double onHand = 0;
  bool alreadyListed = false;
  std::optional<ShowPriceQuote> quote;

  std::string title() const;
  // "P-1 · fitting · 12 on hand".
  std::string detailLine() const;
  // "Already listed", "…", "$19.99" or "Needs a price".
  std::string priceText() const;
};

// Keys: "publish-search", "publish-hide-listed", "publish-type", "publish-right-away",
// "publish-buyable", "publish-select-all", "publish-row-" + id, "publish-price-" + id,
// "publish-add", "publish-rules", "publish-retry".
class ShowPublishPartsScreen : public ui::StatefulWidget {
 public:
  using PartsReader = std::function<base::Future<std::vector<base::Json>>(ShowPartsQuery)>;
  // Without a service the app's; without a reader the backend's parts.
  explicit ShowPublishPartsScreen(ShowPricingService* service = nullptr, PartsReader parts = {},
                                  ui::Key key = {});
  ShowPricingService* service;
  PartsReader parts;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr int kQuoteLimit = 60;
};

}  // namespace app
