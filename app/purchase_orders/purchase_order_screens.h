// Every purchase order of the organization ("/purchase-orders") and one order with the actions of
// its life ("/purchase-order-detail").
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class PurchaseOrderListWidget : public ui::StatefulWidget {
 public:
  explicit PurchaseOrderListWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

class PurchaseOrderDetailWidget : public ui::StatefulWidget {
 public:
  // 0 finds no order.
  explicit PurchaseOrderDetailWidget(std::int64_t purchaseOrderId, ui::Key key = {});
  std::int64_t purchaseOrderId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
