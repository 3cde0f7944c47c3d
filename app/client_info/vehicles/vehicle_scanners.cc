/*
 * Answers a request for a plate or tag read with a canned value when a test has set one. Otherwise
 * it shows a notice and returns nullopt, so a caller handles this like a read that gave nothing.
 */
#include "app/client_info/vehicles/vehicle_scanners.h"

#include "app/utils/text_format.h"
#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

base::Future<void> notAvailable(BuildContext& context) {
  // The await ends when the dialog closes, so the caller gets its nullopt only after the notice is
  // gone.
  co_await showDialog<bool>(context, {.builder = [](BuildContext& dialog) {
                              BuildContext* d = &dialog;
                              return AlertDialog({
                                  .title = Text("Scanner"),
                                  .content = Text(kScannerNotAvailable),
                                  .actions = {TextButton({.key = ValueKey("scanner-close"),
                                                          .onPressed = [d] { Navigator::pop(*d); },
                                                          .child = Text("Close")})},
                              });
                            }});
}

}  // namespace

// One instance is made on first use and never destroyed. A reader set on it serves later calls
// too, until it is replaced or cleared.
VehicleScannersForTesting& VehicleScannersForTesting::current() {
  static VehicleScannersForTesting* canned = new VehicleScannersForTesting();
  return *canned;
}

base::Future<std::optional<std::string>> LicensePlateScannerScreen::show(BuildContext& context) {
  if (auto& f = VehicleScannersForTesting::current().plate) co_return f();
  co_await notAvailable(context);
  co_return std::nullopt;
}

base::Future<std::optional<VehicleTagOcrResult>> VehicleTagScannerScreen::show(
    BuildContext& context) {
  if (auto& f = VehicleScannersForTesting::current().tag) co_return f();
  co_await notAvailable(context);
  co_return std::nullopt;
}

}  // namespace app
