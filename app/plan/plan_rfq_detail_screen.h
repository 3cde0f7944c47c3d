// "/baltrune-plan/rfq": one request for quotation with its lines, the suppliers asked and their
// NDA state, the quotes received with the recommended pick; queues the RFQ and NDA e-mails,
// records quotes and drafts purchase orders. Each action's button waits while it runs.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class PlanRfqDetailScreen : public ui::StatefulWidget {
 public:
  explicit PlanRfqDetailScreen(std::int64_t rfqId, ui::Key key = {});
  std::int64_t rfqId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "plan-rfq-loading", "plan-rfq-missing", "plan-rfq-queue", "plan-rfq-add-quote",
// "plan-rfq-pick"; per supplier id N "plan-rfq-nda-N"; per quote id N "plan-rfq-po-N"; in the
// quote dialog "plan-quote-supplier", "plan-quote-paste", per RFQ line index I "plan-quote-qty-I"
// and "plan-quote-price-I", "plan-quote-lead", "plan-quote-freight", "plan-quote-cancel",
// "plan-quote-save".

}  // namespace app
