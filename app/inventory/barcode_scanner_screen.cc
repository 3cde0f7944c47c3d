#include "app/inventory/barcode_scanner_screen.h"

#include <memory>

#include "app/services/clients/vin_decode_service.h"
#include "app/utils/scanner_orientation_lock.h"
#include "app/utils/text_format.h"
#include "app/widgets/wedge_barcode_field.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

const IconData kCameraIcon{0xe3b0}, kKeyboardIcon{0xe312}, kFlashOffIcon{0xe3e6};
constexpr Color kAmber{0xffffc107};

// The VIN a typed text holds, else the text trimmed.
std::string typedCode(const std::string& text, bool expectVin) {
  const std::string trimmed = trimmedText(text);
  if (!expectVin) return trimmed;
  return VinDecodeService::extractVin(trimmed).value_or(trimmed);
}

class BarcodeScannerState : public State<BarcodeScannerScreen> {
 public:
  void initState() override { base::unawaited(ScannerOrientationLock::lockPortrait()); }
  void dispose() override { base::unawaited(ScannerOrientationLock::unlock()); }

  Widget build(BuildContext& context) override {
    const auto& w = widget();
    const bool vin = w.options.expectVin;
    const Size size = MediaQuery::sizeOf(context);
    const Color white = Colors::white;
    TextStyle line{.color = white, .fontSize = 15};
    TextStyle small{.color = white.withOpacity(0.7), .fontSize = 12};

    std::vector<Widget> panel = {
        Text(w.options.hint.value_or(vin ? "Center the VIN barcode in the frame (torch on for "
                                           "door jambs)"
                                         : "Align the barcode within the frame"),
             {.style = line, .textAlign = TextAlign::center}),
    };
    if (vin)
      panel.push_back(Text(
          "Barcode can be above or below the VIN. If live scan stalls, tap the camera icon for "
          "Photo OCR.",
          {.style = small, .textAlign = TextAlign::center}));
    if (message_)
      panel.push_back(Text(*message_, {.key = ValueKey("scanner-message"),
                                       .style = TextStyle{.color = kAmber, .fontSize = 12},
                                       .textAlign = TextAlign::center}));
    // Where a keyboard-wedge scanner types its code.
    panel.push_back(make<WedgeBarcodeField>(
        WedgeBarcodeFieldProps{.key = ValueKey("scanner-wedge"),
                               .onScanned =
                                   [this](const std::string& code) {
                                     accept(typedCode(code, widget().options.expectVin));
                                   },
                               .label = "Scan barcode",
                               .hint = "Scanner, or type + Enter"}));

    return Scaffold(
        {
            .appBar = AppBar({
                .title = Text(w.title),
                .actions =
                    {
                        IconButton({.key = ValueKey("scanner-photo"),
                                    .onPressed = [this] { cameraUnavailable(); },
                                    .tooltip = vin ? "Photo OCR" : "Scan from photo",
                                    .child = Icon(kCameraIcon)}),
                        IconButton({.key = ValueKey("scanner-manual"),
                                    .onPressed = [this] { manualEntry(); },
                                    .tooltip = "Enter manually",
                                    .child = Icon(kKeyboardIcon)}),
                        // No camera, so no torch to switch.
                        IconButton({.key = ValueKey("scanner-torch"),
                                    .child = Icon(kFlashOffIcon, {.color = white})}),
                    },
                .backgroundColor = Colors::black.withOpacity(0.87),
                .foregroundColor = white,
            }),
            .body =
                Stack(
                    {
                        .fit = StackFit::expand,
                        .children =
                            {
                                Container({.color = Colors::black}),
                                IgnorePointer({.child =
                                                   Center(
                                                       Container(
                                                           {
                                                               .decoration = BoxDecoration{.border =
                                                                                               Border::all({.color =
                                                                                                                white
                                                                                                                    .withOpacity(
                                                                                                                        0.7),
                                                                                                            .width =
                                                                                                                2}),
                                                                                           .borderRadius = BorderRadius::circular(
                                                                                               12)},
                                                               .width =
                                                                   size.width * (vin ? 0.72 : 0.9),
                                                               .height = size.height * (vin ? 0.42
                                                                                            : 0.35),
                                                           }))}),
                                Positioned(
                                    {.left = 24,
                                     .right = 24,
                                     .bottom = 48,
                                     .child = Container(
                                         {
                                             .padding =
                                                 EdgeInsets::all(16),
                                             .decoration = BoxDecoration{.color = Colors::black54,
                                                                         .borderRadius = BorderRadius::circular(
                                                                             12)},
                                             .child = Column({.mainAxisSize = MainAxisSize::min,
                                                              .spacing =
                                                                  8,
                                                              .children = std::move(panel)}),
                                         })}),
                            },
                    }),
            .backgroundColor = Colors::black,
        });
  }

 private:
  // The first accepted code closes the page; later ones are dropped.
  void accept(const std::string& code) {
    if (handled_ || code.empty()) return;
    handled_ = true;
    Navigator::pop(context(), code);
  }

  void cameraUnavailable() {
    setState([&] { message_ = kScannerNotAvailable; });
  }

  Task<> manualEntry() {
    const auto typed = co_await BarcodeScannerScreen::manualEntryDialog(
        context(), widget().options.expectVin,
        widget().options.expectVin ? "Enter VIN manually" : "Enter barcode manually");
    if (!typed || typed->empty()) co_return;
    Navigator::pop(context(), *typed);
  }

  bool handled_ = false;
  std::optional<std::string> message_;
};

}  // namespace

std::shared_ptr<StateBase> BarcodeScannerScreen::createState() const {
  return std::make_shared<BarcodeScannerState>();
}

BarcodeScannerScreen::StandIn& BarcodeScannerScreen::standInForTesting() {
  static StandIn* standIn = new StandIn();
  return *standIn;
}

base::Future<std::optional<std::string>> BarcodeScannerScreen::show(BuildContext& context,
                                                                    std::string title,
                                                                    BarcodeScanOptions options) {
  if (auto& standIn = standInForTesting()) co_return standIn(title, options);
  co_return co_await Navigator::push<std::string>(
      context, PageRoute([title, options](BuildContext&) -> Widget {
        return std::make_shared<BarcodeScannerScreen>(title, options);
      }));
}

base::Future<std::optional<std::string>> BarcodeScannerScreen::manualEntryDialog(
    BuildContext& context, bool expectVin, std::string title) {
  auto text = TextEditingController::create();
  const auto typed = co_await showDialog<std::string>(
      context, {.builder = [text, expectVin, title](BuildContext& dialog) -> Widget {
        BuildContext* d = &dialog;
        auto confirm = [d, text, expectVin] {
          Navigator::pop(*d, typedCode(text->text(), expectVin));
        };
        std::vector<TextInputFormatter> formatters;
        if (expectVin) formatters.push_back(formatters::upperCase());
        return AlertDialog({
            .title = Text(title),
            .content = TextField(
                {.key = ValueKey("scanner-manual-field"),
                 .controller = text,
                 .decoration = {.labelText = expectVin ? "VIN (17 characters)" : "Barcode",
                                .borderRadius = BorderRadius::circular(8)},
                 .autofocus = true,
                 .inputFormatters = std::move(formatters),
                 .onSubmitted = [confirm](const std::string&) { confirm(); }}),
            .actions = {TextButton({.key = ValueKey("scanner-manual-cancel"),
                                    .onPressed = [d] { Navigator::pop(*d); },
                                    .child = Text("Cancel")}),
                        TextButton({.key = ValueKey("scanner-manual-ok"),
                                    .onPressed = confirm,
                                    .child = Text("OK")})},
        });
      }});
  co_return typed;
}

}  // namespace app
