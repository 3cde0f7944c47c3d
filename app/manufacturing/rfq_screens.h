// Supplier requests for quotation: the list ("/purchase-rfqs") with its new-request dialog, and
// one request ("/purchase-rfqs/:id") with its lines, quoted prices, status and award.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

// A line's subtitle: "Qty 4.0 · target $2.50 · quoted $12.50", the prices only when known.
std::string rfqLineSubtitle(double quantity, std::optional<double> target,
                            std::optional<double> quoted);

// Keys: "rfq-refresh", "rfq-add", "rfq-loading", "rfq-retry", "rfq-row-<id>"; the dialog's
// "rfq-supplier", "rfq-description", "rfq-qty", "rfq-cancel", "rfq-create".
class RfqListScreen : public ui::StatefulWidget {
 public:
  explicit RfqListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "rfq-menu", "rfq-detail-loading", "rfq-detail-retry", "rfq-line-<id>",
// "rfq-quote-<id>"; the price dialog's "rfq-price", "rfq-price-cancel", "rfq-price-save".
class RfqDetailScreen : public ui::StatefulWidget {
 public:
  explicit RfqDetailScreen(std::int64_t rfqId, ui::Key key = {})
      : StatefulWidget(std::move(key)), rfqId(rfqId) {}
  std::int64_t rfqId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
