// "/memberships": the business's membership plans and its members, with the recurring value, the
// memberships due to renew, and the actions to renew, pause, reactivate or cancel one.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class MembershipsScreen : public ui::StatefulWidget {
 public:
  explicit MembershipsScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "memberships-loading", "memberships-refresh", "memberships-fab", "memberships-tabs", "memberships-summary",
// "plans-new"; per membership id N "member-N" and "member-N-menu" (twice for a due one: its
// first tile is "due-member-N"); per plan id N "plan-N" and "plan-N-menu". The plan dialog:
// "plan-name", "plan-price", "plan-billing", "plan-discount", "plan-visits", "plan-benefits",
// "plan-active", "plan-cancel", "plan-save"; the delete dialog "plan-delete-confirm"; the enrol
// dialog "enroll-customer", "enroll-plan", "enroll-cancel", "enroll-confirm".

}  // namespace app
