// Make-to-order sales orders: the list with its margin view and the new-order dialog
// ("/sales-orders"), and one order with its lines, their builds and the shipment of what is open
// ("/sales-orders/:id").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/services/sales_orders/sales_order_records.h"
#include "engine/core/widget.h"

namespace app {

// "Shipped " and the shipment's number, then each stock issue it recorded on a line of its own.
std::string shipmentMessage(const Shipment& shipment);

// Keys: "so-mode", "so-refresh", "so-new", "so-loading", "so-retry", "so-order-<id>",
// "so-margin-<n>", "so-new-description", "so-new-bom", "so-new-qty", "so-new-price",
// "so-new-cancel", "so-new-create".
class SalesOrderListScreen : public ui::StatefulWidget {
 public:
  explicit SalesOrderListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "so-ship", "so-detail-loading", "so-detail-retry", "so-status", "so-line-<id>",
// "so-build-<id>", "so-tracking", "so-ship-cancel", "so-ship-confirm".
class SalesOrderDetailScreen : public ui::StatefulWidget {
 public:
  explicit SalesOrderDetailScreen(std::int64_t orderId, ui::Key key = {})
      : StatefulWidget(std::move(key)), orderId(orderId) {}
  std::int64_t orderId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
