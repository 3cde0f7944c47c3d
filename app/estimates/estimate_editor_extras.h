// The smaller pieces of the estimate editor: the deposit box, the quick-pick strip, the photos
// picked before the estimate has a job, the host-vehicle card and the take-off dialogs. Each is
// drawn from the screen's state and reports back through callbacks; the screen keeps the state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/csv_import/estimate_takeoff_import_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/text_input.h"

namespace app {

// "$250.00 due up front, $750.00 on completion."; none without a deposit. A fixed amount is held
// to the range from 0 to the total, so a negative total has nothing due up front.
std::optional<std::string> depositSplitText(Money total, const std::string& type, double percent,
                                            double amount);

struct EstimateDepositBoxProps {
  std::string type;  // "none", "percent", "amount"
  double percent = 25;
  std::shared_ptr<ui::TextEditingController> amountController;
  std::optional<std::string> splitText;
  std::function<void(std::string)> onType;
  std::function<void(double)> onPercent;
  std::function<void(const std::string&)> onAmount;
};
ui::Widget EstimateDepositBox(EstimateDepositBoxProps p);

struct EstimateQuickPickStripProps {
  std::vector<std::string> picks;
  std::optional<std::string> selected;
  std::function<void(std::string)> onPick;
  std::function<void()> onEdit;
};
ui::Widget EstimateQuickPickStrip(EstimateQuickPickStripProps p);

// A photo held until the estimate has a job; the preview is the same bytes, shared.
struct EstimatePendingPhotoView {
  std::shared_ptr<const std::vector<std::uint8_t>> preview;
};
struct EstimatePendingPhotosProps {
  std::vector<EstimatePendingPhotoView> photos;
  std::function<void(std::size_t)> onRemove;
  std::function<void()> onAdd;
};
ui::Widget EstimatePendingPhotos(EstimatePendingPhotosProps p);

struct EstimateHostVehicleCardProps {
  std::optional<HostVehicleSpec> block;
  HostVehiclePolicy policy;
  std::vector<AssemblyBom> boms;
  std::function<void(bool)> onSwitch;
  // None: "This quote only".
  std::function<void(std::optional<std::int64_t>)> onBom;
  std::function<void(HostSupplyChoice)> onSupply;
};
ui::Widget EstimateHostVehicleCard(EstimateHostVehicleCardProps p);

// The pasted text on "Import", none on "Cancel".
base::Future<std::optional<std::string>> showTakeoffDialog(ui::BuildContext& context);
// The rows a take-off could not use, under its summary.
base::Future<void> showTakeoffSkippedDialog(ui::BuildContext& context, std::string summary,
                                            std::vector<TakeoffImportLine> skipped);

}  // namespace app
