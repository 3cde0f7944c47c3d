// The app's one camera scanner page: every feature that wants a code opens it and awaits the
// code. Three modes: barcode (the first code seen), VIN (a VIN found in a code, with a photo and
// text-recognition fallback) and part label (a code, or the part number and description read from
// a photo of a printed label). A keyboard-wedge scanner's code, or one typed by hand, is taken in
// every mode; without a camera, photos come from the file chooser.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/scanning/part_label_reader.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace camera {
class CameraController;
}

namespace app {

struct BarcodeScanOptions {
  bool expectVin = false;
  std::optional<std::string> hint;  // none: the mode's own instruction
  bool partLabelMode = false;       // set by showPartLabel only
};

// What part-label mode gives back: a code, or else what the printed label says.
struct PartLabelCapture {
  std::optional<std::string> code;
  std::optional<PartLabelReading> reading;
  bool hasBarcode() const;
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
  // Part-label mode, titled "Scan part".
  static base::Future<std::optional<PartLabelCapture>> showPartLabel(ui::BuildContext& context);
  // The typing dialog: the trimmed text (in VIN mode the VIN found in it, else the trimmed text),
  // or none when cancelled.
  static base::Future<std::optional<std::string>> manualEntryDialog(ui::BuildContext& context,
                                                                    bool expectVin,
                                                                    std::string title);

  // Tests answer here in place of the page; unset, the page opens. Part-label mode wraps the
  // answer as a code.
  using StandIn = std::function<std::optional<std::string>(const std::string& title,
                                                           const BarcodeScanOptions&)>;
  static StandIn& standInForTesting();
  // Part-label mode's answer in tests, a printed label's reading included; checked first.
  using PartLabelStandIn = std::function<std::optional<PartLabelCapture>()>;
  static PartLabelStandIn& partLabelStandInForTesting();
  // The camera of the page open now, so tests can hand it detection reports.
  static std::shared_ptr<camera::CameraController> cameraForTesting();
};

// Said over the preview where the app reaches no camera.
inline constexpr const char* kLiveScanUnavailable =
    "Live scanning is not available: no camera found. Take a photo or enter the code.";

}  // namespace app
