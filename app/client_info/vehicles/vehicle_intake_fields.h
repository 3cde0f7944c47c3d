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
// The "Look up" step of a vehicle editor's state: a `problem` (the VIN checker's message) is only
// shown; otherwise the state is busy while the decoder runs, then takes the answer into its
// identity fields with statusOf's line, or shows the failure. The state has the controllers vin,
// year, make, model and trim, the members busy, status and open, and update(f), which redraws.
template <typename State>
base::Future<void> lookUpVinInto(std::shared_ptr<State> s, std::optional<std::string> problem,
                                 std::function<std::string(const VinDecodeResult&)> statusOf) {
  if (problem) {
    s->update([&] { s->status = *problem; });
    co_return;
  }
  s->update([&] {
    s->busy = true;
    s->status.reset();
  });
  const VinLookup lookup = co_await lookUpVin(s->vin->text());
  if (!s->open) co_return;
  s->update([&] {
    s->busy = false;
    if (!lookup.result) {
      s->status = lookup.failure;
      return;
    }
    fillFromVinLookup(*lookup.result, {.vinController = s->vin,
                                       .yearController = s->year,
                                       .makeController = s->make,
                                       .modelController = s->model,
                                       .trimController = s->trim});
    s->status = statusOf(*lookup.result);
  });
}
// The VIN in a scanned code: one found in it, else the code cleaned as a VIN, else trimmed.
std::string vinFromScan(const std::string& code);

// Opens the plate reader; a non-empty plate goes to onPlate.
ui::Widget ScanLicensePlateButton(std::function<void(const std::string&)> onPlate);

}  // namespace app
