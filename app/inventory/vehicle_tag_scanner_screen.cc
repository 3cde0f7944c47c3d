#include "app/inventory/vehicle_tag_scanner_screen.h"

#include <exception>

#include "app/inventory/scan_flows.h"
#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"
#include "platform/camera/camera.h"

namespace app {

using namespace ui;

// Returned by reference so that a test can assign or clear it; the object is never deleted and so
// outlives other statics.
VehicleTagScannerScreen::StandIn& VehicleTagScannerScreen::standInForTesting() {
  static StandIn* standIn = new StandIn();
  return *standIn;
}

Task<std::optional<VehicleTagOcrResult>> VehicleTagScannerScreen::show(StateBase& page) {
  if (auto& standIn = standInForTesting()) co_return standIn();
  const ScannerPortraitPin pin;
  auto photo = co_await camera::takePhoto(
      {.title = "Photograph the tire and loading placard", .maxWidth = 2560, .jpegQuality = 95});
  if (!photo) co_return std::nullopt;
  ScanBusyCard busy(page.context(), "Reading tag…");
  std::optional<VehicleTagOcrResult> result;
  std::optional<std::string> error;
  try {
    result = VehicleTagOcrService::instance().parse(co_await recognizedText((*photo)->path()));
  } catch (const std::exception& e) {
    // Only the text is kept here, because a coroutine cannot co_await the alert inside a catch
    // handler.
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  // The photo and the busy card are let go before the alert, which waits for the user.
  photo->reset();
  busy.close();
  if (result && result->hasUsefulData()) co_return result;
  const std::string message =
      error ? "OCR failed (" + *error + "). Try again with more light and a flatter angle."
            : "No tire sizes, pressures, or weight limits found. Fill the frame with the placard "
              "and try again.";
  co_await showDialog<bool>(page.context(), {.builder = [message](BuildContext& dialog) -> Widget {
                              BuildContext* d = &dialog;
                              return AlertDialog({
                                  .title = Text("Could not read tag"),
                                  .content = Text(message),
                                  .actions = {TextButton({.key = ValueKey("tag-alert-ok"),
                                                          .onPressed = [d] { Navigator::pop(*d); },
                                                          .child = Text("OK")})},
                              });
                            }});
  co_return std::nullopt;
}

}  // namespace app
