// What the stock is worth ("/inventory-valuation"): per part, its stock and the units and value
// left in its open first-in, first-out layers, with the total of the layer values on top.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/services/inventory/inventory_costing_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct InventoryValuationActions {
  // Empty: the costing service's valuation.
  std::function<base::Future<std::vector<InventoryValuationLine>>()> compute;
};

// The line's subtitle: description (when any), on hand, layers @ average cost, catalog cost.
std::string valuationSubtitle(const InventoryValuationLine& line);

class InventoryValuationScreen : public ui::StatefulWidget {
 public:
  explicit InventoryValuationScreen(InventoryValuationActions actions = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), actions(std::move(actions)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  InventoryValuationActions actions;
};

// Keys: "valuation-refresh", "valuation-total", "valuation-list", per row "valuation-" + part id.

}  // namespace app
