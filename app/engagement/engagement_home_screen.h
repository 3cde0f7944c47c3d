// The machine R&D engagements of the organization ("/engagements"), the sheet that starts one and
// its manufacturer picker.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

// The contract field read as dollars: every character but digits, "." and "-" dropped; none when
// the rest is no number.
std::optional<double> engagementContractAmount(const std::string& text);

// Keys: "engagements-new", "engagements-start", "engagements-retry", "engagements-loading",
// "engagement-card-<id>"; in the sheet "engagement-machine", "engagement-customer",
// "engagement-package", "engagement-contract", "engagement-error", "engagement-create"; in the
// picker "customer-search", "customer-<client id>".
class EngagementHomeScreen : public ui::StatefulWidget {
 public:
  explicit EngagementHomeScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
