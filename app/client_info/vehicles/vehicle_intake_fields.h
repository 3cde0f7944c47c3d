// The block of fields for a road vehicle's identity and details that vehicle forms embed. It
// edits the caller's controllers and hands every button to the caller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Opens the plate reader; a non-empty plate goes to onPlate.
ui::Widget ScanLicensePlateButton(std::function<void(const std::string&)> onPlate);

}  // namespace app
