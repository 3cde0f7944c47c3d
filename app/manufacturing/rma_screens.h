// Returns: the list ("/rmas") that moves a return to its next status, and the sheet that raises
// one with a warranty check of the machine the part came from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "rma-filter", "rma-refresh", "rma-new", "rma-loading", "rma-row-<id>", "rma-menu-<id>",
// "rma-dialog-field", "rma-dialog-cancel", "rma-dialog-save".
class RmaListScreen : public ui::StatefulWidget {
 public:
  explicit RmaListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "rma-direction", "rma-part", "rma-serial", "rma-machine", "rma-check", "rma-warranty",
// "rma-failure", "rma-detail", "rma-cancel", "rma-submit". Closes with true once a return was
// raised, false when cancelled.
class RaiseRmaSheet : public ui::StatefulWidget {
 public:
  explicit RaiseRmaSheet(std::optional<std::int64_t> buildOrderId = std::nullopt,
                         std::optional<std::string> machineSerial = std::nullopt, ui::Key key = {})
      : StatefulWidget(std::move(key)),
        buildOrderId(buildOrderId),
        machineSerial(std::move(machineSerial)) {}
  std::optional<std::int64_t> buildOrderId;
  std::optional<std::string> machineSerial;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Opens the sheet as a full-height modal; true when a return was raised.
base::Future<bool> showRaiseRmaSheet(ui::BuildContext& context,
                                     std::optional<std::int64_t> buildOrderId = std::nullopt,
                                     std::optional<std::string> machineSerial = std::nullopt);

}  // namespace app
