// The public status page of one machine at /machine/<token>: the machine, its status and the
// updates the shop marked for the customer, with their photos. Signed in or not, the token alone
// decides.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

// Keys: "machine-status-loading", "machine-status-error", "machine-status-list",
// "machine-update-<index>", "machine-update-photo-<index>".
class MachineStatusPortalWidget : public ui::StatefulWidget {
 public:
  explicit MachineStatusPortalWidget(std::string token, ui::Key key = {});
  std::string token;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
