// The app's one barcode scanner page: every feature that wants a scanned code opens it and awaits
// the code. A keyboard-wedge scanner's code, or one typed by hand, is taken at once; in VIN mode a
// typed text gives the VIN it holds.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct BarcodeScanOptions {
  bool expectVin = false;
  std::optional<std::string> hint;  // none: the mode's own instruction
};

class BarcodeScannerScreen : public ui::StatefulWidget {
 public:
  BarcodeScannerScreen(std::string title, BarcodeScanOptions options)
      : title(std::move(title)), options(std::move(options)) {}
  std::string title;
  BarcodeScanOptions options;
  std::shared_ptr<ui::StateBase> createState() const override;

  // Pushes the page; the accepted code (trimmed, never empty), or none when the user goes back.
  static base::Future<std::optional<std::string>> show(ui::BuildContext& context, std::string title,
                                                       BarcodeScanOptions options = {});
  // The typing dialog: the trimmed text (in VIN mode the VIN found in it, else the trimmed text),
  // or none when cancelled.
  static base::Future<std::optional<std::string>> manualEntryDialog(ui::BuildContext& context,
                                                                    bool expectVin,
                                                                    std::string title);

  // Tests answer here in place of the page; unset, the page opens.
  using StandIn = std::function<std::optional<std::string>(const std::string& title,
                                                           const BarcodeScanOptions&)>;
  static StandIn& standInForTesting();
};

// What the camera actions say on a machine where the app reaches no camera.
inline constexpr const char* kScannerNotAvailable = "Camera scanning is not available yet.";

}  // namespace app
