// The block of fields for a road vehicle's identity and details that vehicle forms embed. It
// edits the caller's controllers and hands every button to the caller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/clients/vin_decode_service.h"
#include "base/future.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

struct VehicleIntakeFieldsProps {
  std::shared_ptr<ui::TextEditingController> vinController, yearController, makeController,
      modelController, trimController, colorController, plateController, mileageController,
      nicknameController, notesController;
  bool busy = false;
  std::function<void()> onScanVin;
  std::function<void()> onLookUp;
  std::function<void(const std::string&)> onPlateScanned;
  std::function<void()> onScanSpecTag;
  std::optional<std::string> statusMessage;
  std::function<void()> onVinChanged;
  std::optional<std::string> historyLabel;
  std::function<void()> onOpenHistory;
  std::vector<ui::Widget> trailingChildren;
  std::optional<std::string> nicknameLabel;
};
ui::Widget VehicleIntakeFields(VehicleIntakeFieldsProps p);

// The look-up behind the fields' "Look up" button, shared by the vehicle editors: the decoder's
// answer, or the failure's text. Never fails.
struct VinLookup {
  std::optional<VinDecodeResult> result;
  std::string failure;
};
base::Future<VinLookup> lookUpVin(std::string vin);
// The answer's VIN, year, make, model and trim into their fields; a value the answer lacks, or
// gives empty, leaves what was typed.
void fillFromVinLookup(const VinDecodeResult& result, const VehicleIntakeFieldsProps& fields);
// The VIN in a scanned code: one found in it, else the code cleaned as a VIN, else trimmed.
std::string vinFromScan(const std::string& code);

// Opens the plate reader; a non-empty plate goes to onPlate.
ui::Widget ScanLicensePlateButton(std::function<void(const std::string&)> onPlate);

}  // namespace app
