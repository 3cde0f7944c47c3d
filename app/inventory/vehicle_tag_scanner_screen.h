// The tag flow of the vehicle editors: one photo of the tyre-and-loading placard, its text
// read on the device and parsed; an alert when nothing useful was read.
#pragma once

#include <functional>
#include <optional>

#include "app/services/scanning/vehicle_tag_ocr_service.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

class VehicleTagScannerScreen {
 public:
  // A result with useful data, or none (no photo, nothing useful, or recognition failed after
  // the alert said so). A task of the page that asks: it goes no further once that page is gone.
  static ui::Task<std::optional<VehicleTagOcrResult>> show(ui::StateBase& page);

  // Tests answer here in place of the flow; unset, the flow runs.
  using StandIn = std::function<std::optional<VehicleTagOcrResult>()>;
  static StandIn& standInForTesting();
};

}  // namespace app
