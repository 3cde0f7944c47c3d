// The camera readers of plates and data tags that the vehicle forms open. Their scanning screens
// come later; until then each says it is not available yet and gives back nothing. Tests hand in
// canned reads. VINs are read by the barcode scanner page.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/services/scanning/vehicle_tag_ocr_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class LicensePlateScannerScreen {
 public:
  static base::Future<std::optional<std::string>> show(ui::BuildContext& context);
};
class VehicleTagScannerScreen {
 public:
  static base::Future<std::optional<VehicleTagOcrResult>> show(ui::BuildContext& context);
};

// Canned reads for tests; an unset reader falls back to the "not available yet" notice.
struct VehicleScannersForTesting {
  std::function<std::optional<std::string>()> plate;
  std::function<std::optional<VehicleTagOcrResult>()> tag;
  static VehicleScannersForTesting& current();
};

}  // namespace app
