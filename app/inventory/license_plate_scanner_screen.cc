/*
 * Turns one photo into a plate string, and asks for typing when the photo gives none. show() runs
 * in a fixed order: photo, text recognition, extraction, release of the photo and the busy card,
 * then the dialog if it is needed. A failure in recognition or extraction is not thrown to the
 * caller; its text goes to manualEntryDialog, which words its message by it. Typed text passes
 * through the same service's normalizer before it is returned.
 */
#include "app/inventory/license_plate_scanner_screen.h"

#include <exception>

#include "app/inventory/scan_flows.h"
#include "app/services/scanning/license_plate_ocr_service.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/camera.h"

namespace app {

using namespace ui;

namespace {

// An exception_ptr cannot be read directly, so it is thrown again to reach what(). e must not be
// null; show() calls this inside a catch block, where there is a current exception.
std::string errorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

LicensePlateScannerScreen::StandIn& LicensePlateScannerScreen::standInForTesting() {
  // Made on first use and not deleted, so the reference stays valid until the process ends. An
  // empty function tests false, which lets show() go on to the camera.
  static StandIn* standIn = new StandIn();
  return *standIn;
}

Task<std::optional<std::string>> LicensePlateScannerScreen::show(StateBase& page) {
  if (auto& standIn = standInForTesting()) co_return standIn();
  const ScannerPortraitPin pin;
  auto photo = co_await camera::takePhoto(
      {.title = "Photograph the plate", .maxWidth = 1920, .jpegQuality = 92});
  // No photo ends the flow here, without the typing dialog.
  if (!photo) co_return std::nullopt;
  ScanBusyCard busy(page.context(), "Reading plate…");
  // Both stay empty when the text was read but held no plate; the dialog then uses its second
  // message.
  std::optional<std::string> plate, error;
  try {
    plate =
        LicensePlateOcrService::instance().extractPlate(co_await recognizedText((*photo)->path()));
  } catch (...) {
    // co_await is not allowed inside a catch block, so the text is kept and the dialog awaited
    // further down.
    error = errorText(std::current_exception());
  }
  photo->reset();
  busy.close();
  if (plate && !plate->empty()) co_return plate;
  co_return co_await manualEntryDialog(page.context(), error);
}

base::Future<std::optional<std::string>> LicensePlateScannerScreen::manualEntryDialog(
    BuildContext& context, std::optional<std::string> error) {
  auto text = TextEditingController::create();
  // With the error "timeout" this starts "Could not read the plate (timeout)".
  const std::string message =
      error ? "Could not read the plate (" + *error + "). Enter it manually:"
            : "Could not find a plate number in the photo. Enter it manually, or try again with a "
              "closer shot:";
  const auto typed = co_await showDialog<std::string>(
      context, {.builder = [text, message](BuildContext& dialog) -> Widget {
        BuildContext* d = &dialog;
        return AlertDialog({
            .title = Text("Plate not read"),
            .content =
                Column({.crossAxisAlignment = CrossAxisAlignment::start,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 12,
                        .children = {Text(message),
                                     TextField({.key = ValueKey("plate-manual-field"),
                                                .controller = text,
                                                .decoration = {.labelText = "License plate"},
                                                .autofocus = true,
                                                .inputFormatters = {formatters::upperCase()}})}}),
            .actions = {TextButton({.key = ValueKey("plate-manual-cancel"),
                                    .onPressed = [d] { Navigator::pop(*d); },
                                    .child = Text("Cancel")}),
                        TextButton({.key = ValueKey("plate-manual-use"),
                                    .onPressed =
                                        [d, text] {
                                          auto plate =
                                              LicensePlateOcrService::instance().normalizePlate(
                                                  text->text());
                                          // Text that does not normalize closes the dialog without
                                          // a value, the same result as Cancel.
                                          if (plate)
                                            Navigator::pop(*d, *plate);
                                          else
                                            Navigator::pop(*d);
                                        },
                                    .child = Text("Use")})},
        });
      }});
  co_return typed;
}

}  // namespace app
