// The change orders of one job: the list with status chips, a sheet to create one, and the status
// actions that the user's role, the job's client and the cost allow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/widget.h"

namespace app {

class ChangeOrderService;

class ChangeOrdersScreen : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null; `canApprove` reads the signed-in user's role when empty.
  ChangeOrdersScreen(std::int64_t jobId, std::optional<std::int64_t> clientId,
                     ChangeOrderService* service = nullptr,
                     std::function<bool()> canApprove = {}, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t jobId;
  std::optional<std::int64_t> clientId;
  ChangeOrderService* service;
  std::function<bool()> canApprove;
};

// Keys: the add button "change-orders-add", the sheet's fields "change-order-description",
// "change-order-cost", "change-order-notes" and its button "change-order-create"; per card
// "change-order-" + id, its buttons "change-order-submit-", "-approve-", "-decline-",
// "-invoice-" + id; the load error's "change-orders-retry".

}  // namespace app
