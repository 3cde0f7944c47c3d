// The scan-plate flow of the vehicle intake fields: one photo, its text read on the device, the
// most plate-like string picked out, and a typing dialog when none is found.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

class LicensePlateScannerScreen {
 public:
  // The plate (upper-case letters and digits), or none when no photo was taken or the typing
  // dialog was cancelled. A task of the page that asks: it goes no further once that page is gone.
  static ui::Task<std::optional<std::string>> show(ui::StateBase& page);
  // The typing dialog; error is the recognizer's failure, when it failed.
  static base::Future<std::optional<std::string>> manualEntryDialog(
      ui::BuildContext& context, std::optional<std::string> error);

  // Tests answer here in place of the flow; unset, the flow runs.
  using StandIn = std::function<std::optional<std::string>()>;
  static StandIn& standInForTesting();
};

}  // namespace app
