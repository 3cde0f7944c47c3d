#include "app/inventory/barcode_scanner_screen.h"

#include <memory>

#include "app/inventory/scan_flows.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/utils/haptic_feedback.h"
#include "app/utils/scanner_orientation_lock.h"
#include "app/utils/text_format.h"
#include "app/widgets/wedge_barcode_field.h"
#include "base/clock.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/frame_view.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/camera.h"

namespace app {

using namespace ui;

namespace {

const IconData kCameraIcon{0xe3b0}, kKeyboardIcon{0xe312}, kFlashOnIcon{0xe3e7},
    kFlashOffIcon{0xe3e6};
constexpr Color kAmber{0xffffc107};
// Shortest time between two "no VIN yet" messages: 0.9 seconds.
constexpr std::int64_t kNoiseIntervalMicros = 900'000;
// Formats a VIN is printed in on door jambs, windshields and papers.
constexpr const char* kVinFormats =
    "Code39|Code128|Code93|Codabar|ITF|QRCode|DataMatrix|PDF417|Aztec";
constexpr const char* kNoVinYet = "No VIN yet — hold steady on the barcode (or tap Photo OCR).";

images::PhotoOptions photoOptions() {
  return {.maxWidth = 2560, .jpegQuality = 95};
}

// The VIN a typed text holds, else the text trimmed.
std::string typedCode(const std::string& text, bool expectVin) {
  // Even with expectVin the result may be no VIN: when none can be extracted, the trimmed text
  // passes as typed. Blank input gives an empty string, which accept and manualEntry both turn
  // away.
  const std::string trimmed = trimmedText(text);
  if (!expectVin) return trimmed;
  return VinDecodeService::extractVin(trimmed).value_or(trimmed);
}

// Weak, so that looking the camera up never keeps it alive after its page has let go. The holder
// is allocated once and not destroyed at exit.
std::weak_ptr<camera::CameraController>& openCamera() {
  static auto* open = new std::weak_ptr<camera::CameraController>();
  return *open;
}

// Each way in ends in a pop of this page with a capture. The camera's callbacks point back at this
// object, so they live exactly from initState to dispose.
class BarcodeScannerState : public State<BarcodeScannerScreen> {
 public:
  void initState() override {
    base::unawaited(ScannerOrientationLock::lockPortrait());
    const bool vin = widget().options.expectVin;
    // VIN mode asks for unrestricted detection, a 1920 by 1080 picture, the torch on from the
    // start and only the formats listed above. The other modes take the camera's defaults.
    camera_ = camera::CameraController::create(
        vin ? camera::ScannerSettings{.detectionSpeed = camera::DetectionSpeed::unrestricted,
                                      .width = 1920,
                                      .height = 1080,
                                      .torchEnabled = true,
                                      .formats = kVinFormats}
            : camera::ScannerSettings{});
    // Both callbacks are in place before start, so the first report and the first state change are
    // not missed.
    camera_->onDetect = [this](const camera::BarcodeCapture& c) { onDetect(c); };
    // Nothing is stored here: build reads the state and the torch from the camera, so an empty
    // setState is enough to redraw them.
    camera_->onStateChanged = [this] { setState([] {}); };
    openCamera() = camera_;
    camera_->start();
  }
  void dispose() override {
    // Cleared before stop, so that nothing reported during or after it reaches a state that is
    // being taken down.
    camera_->onDetect = nullptr;
    camera_->onStateChanged = nullptr;
    camera_->stop();
    base::unawaited(ScannerOrientationLock::unlock());
  }

  Widget build(BuildContext& context) override {
    const auto& w = widget();
    const bool vin = w.options.expectVin, partLabel = w.options.partLabelMode;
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
    if (partLabel)
      panel.push_back(
          Text("No barcode on the label? Tap the camera icon and we will read the part number and "
               "description.",
               {.style = small, .textAlign = TextAlign::center}));
    if (vin)
      panel.push_back(Text(
          "Barcode can be above or below the VIN. If live scan stalls, tap the camera icon for "
          "Photo OCR.",
          {.style = small, .textAlign = TextAlign::center}));
    // Stays until another message replaces it; nothing sets it back to empty.
    if (message_)
      panel.push_back(Text(*message_, {.key = ValueKey("scanner-message"),
                                       .style = TextStyle{.color = kAmber, .fontSize = 12},
                                       .textAlign = TextAlign::center}));
    // Where a keyboard-wedge scanner types its code.
    panel.push_back(make<WedgeBarcodeField>(
        WedgeBarcodeFieldProps{.key = ValueKey("scanner-wedge"),
                               .onScanned =
                                   [this](const std::string& code) {
                                     // Treated like typed text, so in VIN mode a VIN is picked out
                                     // of a longer code. accept then drops an empty one.
                                     accept(typedCode(code, widget().options.expectVin));
                                   },
                               .label = "Scan barcode",
                               .hint = "Scanner, or type + Enter"}));

    const bool torchOn = camera_->torchState() == camera::TorchState::on;
    std::vector<Widget> layers = {Container({.color = Colors::black})};
    // Only the preview gives way to the notice. The wedge field, the photo button and manual entry
    // work without a live camera.
    if (camera_->state() == camera::CameraState::unavailable)
      layers.push_back(Align(
          {.alignment = Alignments::topCenter,
           .child =
               Padding({.padding = EdgeInsets::all(24),
                        .child = Text(kLiveScanUnavailable, {.key = ValueKey("scanner-no-camera"),
                                                             .style = line,
                                                             .textAlign = TextAlign::center})})}));
    else
      layers.push_back(FrameView({.key = ValueKey("scanner-preview"), .source = camera_}));
    // A guide for the eye that lets touches through; onDetect does not check where in the picture
    // a code lies. On a 480 by 860 screen it measures 432 by 301, or about 346 by 361 in VIN mode.
    layers.push_back(IgnorePointer(
        {.child = Center(Container({
             .decoration =
                 BoxDecoration{.border = Border::all({.color = white.withOpacity(0.7), .width = 2}),
                               .borderRadius = BorderRadius::circular(12)},
             .width = size.width * (vin ? 0.72 : 0.9),
             .height = size.height * (vin ? 0.42 : 0.35),
         }))}));
    layers.push_back(Positioned(
        {.left = 24,
         .right = 24,
         .bottom = 48,
         .child = Container({
             .padding = EdgeInsets::all(16),
             .decoration = BoxDecoration{.color = Colors::black54,
                                         .borderRadius = BorderRadius::circular(12)},
             .child = Column(
                 {.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(panel)}),
         })}));

    return Scaffold({
        .appBar = AppBar({
            .title = Text(w.title),
            .actions =
                {
                    IconButton({.key = ValueKey("scanner-photo"),
                                .onPressed =
                                    busy_ ? std::function<void()>() : std::function<void()>([this] {
                                      // While busy_ is set the button gets an empty callback, and
                                      // photoAction checks the flag again itself.
                                      base::unawaited(photoAction().future());
                                    }),
                                .tooltip = partLabel ? "Read printed label"
                                           : vin     ? "Photo OCR"
                                                     : "Scan from photo",
                                .child = Icon(kCameraIcon)}),
                    IconButton({.key = ValueKey("scanner-manual"),
                                .onPressed = [this] { base::unawaited(manualEntry().future()); },
                                .tooltip = "Enter manually",
                                .child = Icon(kKeyboardIcon)}),
                    IconButton({.key = ValueKey("scanner-torch"),
                                .onPressed =
                                    [this] {
                                      camera_->toggleTorch();
                                      // Rebuilds at once so that the icon follows torchState.
                                      setState([] {});
                                    },
                                .child = Icon(torchOn ? kFlashOnIcon : kFlashOffIcon,
                                              {.color = torchOn ? kAmber : white})}),
                },
            .backgroundColor = Colors::black.withOpacity(0.87),
            .foregroundColor = white,
        }),
        .body = Stack({.fit = StackFit::expand, .children = std::move(layers)}),
        .backgroundColor = Colors::black,
    });
  }

 private:
  void onDetect(const camera::BarcodeCapture& capture) {
    // Live codes are ignored while a photo is being read, so the two cannot both deliver a result.
    if (handled_ || busy_ || capture.barcodes.empty()) return;
    if (!widget().options.expectVin) {
      // Only the first code of a report counts, even when it is blank.
      const std::string first = trimmedText(capture.barcodes.front().rawValue);
      // A blank first code leaves the page open for the next report.
      if (!first.empty()) accept(first);
      return;
    }
    // Looks through the whole report, since a part number may be listed ahead of the VIN. The
    // first code that yields a VIN wins.
    for (const auto& barcode : capture.barcodes) {
      if (trimmedText(barcode.rawValue).empty()) continue;
      if (auto found = VinDecodeService::extractVin(barcode.rawValue)) {
        accept(*found);
        return;
      }
    }
    const std::int64_t now = base::Clock::current().utcMicros();
    // With a message at 0 s, a report at 0.5 s is passed over and one at 0.9 s shows it again.
    // Skipped reports do not move the time, so a steady stream cannot hold the message back.
    if (lastNoiseAt_ && now - *lastNoiseAt_ < kNoiseIntervalMicros) return;
    lastNoiseAt_ = now;
    setState([&] { message_ = kNoVinYet; });
  }

  // The first accepted result closes the page; later ones are dropped.
  void accept(const std::string& code) {
    if (handled_ || code.empty()) return;
    close(PartLabelCapture{.code = code, .reading = std::nullopt});
  }
  void acceptReading(PartLabelReading reading) {
    if (handled_) return;
    close(PartLabelCapture{.code = std::nullopt, .reading = std::move(reading)});
  }
  void close(PartLabelCapture capture) {
    // Set before the pop, so a report that arrives while the page is closing finds it already
    // handled.
    handled_ = true;
    HapticFeedback::lightImpact();
    // Completes the future that pushScanner returned.
    Navigator::pop(context(), std::move(capture));
  }

  void setMessage(const char* text) {
    setState([&] { message_ = text; });
  }
  void setBusy(bool busy) {
    setState([&] { busy_ = busy; });
  }

  Task<> manualEntry() {
    const bool vin = widget().options.expectVin;
    const auto typed = co_await BarcodeScannerScreen::manualEntryDialog(
        context(), vin, vin ? "Enter VIN manually" : "Enter barcode manually");
    // Cancel gives no value and a blank entry gives an empty one; either way the scanner stays
    // open.
    if (!typed || typed->empty()) co_return;
    Navigator::pop(context(), PartLabelCapture{.code = *typed, .reading = std::nullopt});
  }

  // The camera action: one photo (a still of the stream, else from the file chooser), read for a
  // code, or in part-label mode for a code or else the printed label.
  Task<> photoAction() {
    if (handled_ || busy_) co_return;
    // Stays set through the whole read, including the manual entry that readCode may end in.
    setBusy(true);
    try {
      // Without a photo, for instance when the chooser is cancelled, the page just becomes usable
      // again.
      auto photo = co_await camera::takePhoto(photoOptions(), camera_);
      if (photo) {
        if (widget().options.partLabelMode)
          co_await readLabel(std::move(*photo));
        else
          co_await readCode(std::move(*photo));
      }
      // After an accepted result the page is on its way out and needs no redraw.
      if (!handled_) setBusy(false);
    } catch (...) {
      // Frees the button and the live scan again before the error goes on to the caller.
      setBusy(false);
      throw;
    }
  }

  Task<> readCode(std::shared_ptr<images::TempPhoto> photo) {
    const bool vin = widget().options.expectVin;
    auto closeBusy = showScanBusyDialog(
        context(), vin ? "Reading VIN from photo…" : "Reading barcode from photo…");
    ScannedLabel label;
    try {
      label = co_await LabelOcrService::instance().readFile(photo->path());
    } catch (...) {
      // The busy dialog must go on the failing path too, or it would stay over the page.
      closeBusy();
      throw;
    }
    // Closed before accept pops, so that the pop meets the scanner page and not the dialog.
    closeBusy();
    // Gives up this task's share of the picture now, since the manual entry below may stay open
    // for long.
    photo.reset();
    if (vin) {
      std::optional<std::string> found;
      // The barcode goes first and the printed text is the fallback: a photo whose barcode holds
      // only a part number can still give the VIN printed beside it.
      if (label.hasBarcode()) found = VinDecodeService::extractVin(*label.barcode);
      if (!found) found = VinDecodeService::extractVinFromOcr(label.text.value_or(""));
      if (found && !found->empty()) {
        accept(*found);
        co_return;
      }
      setMessage("Photo did not find a VIN — try closer, or enter it manually.");
    } else if (label.hasBarcode()) {
      accept(trimmedText(*label.barcode));
      co_return;
    } else {
      setMessage("No barcode in that photo — try closer, or type it in.");
    }
    // Reached only when the photo gave nothing. The message is already on the page behind the
    // dialog.
    co_await manualEntry();
  }

  Task<> readLabel(std::shared_ptr<images::TempPhoto> photo) {
    auto closeBusy = showScanBusyDialog(context(), "Reading label…");
    std::optional<std::string> code;
    std::optional<PartLabelReading> reading;
    try {
      // The first code that is not blank wins, and the printed text is then not read at all.
      for (const auto& b : (co_await camera_->analyzeImage(photo->path())).barcodes) {
        if (trimmedText(b.rawValue).empty()) continue;
        code = trimmedText(b.rawValue);
        break;
      }
      if (!code) {
        auto parsed = PartLabelReader::parse(co_await recognizedText(photo->path()));
        // A reading counts if it identifies a part or is a drop-off label. Any other text is
        // treated like an unreadable photo and leads to the message at the end.
        if (parsed.hasPartIdentity() || parsed.isDropOffLabel) reading = std::move(parsed);
      }
    } catch (...) {
      closeBusy();
      throw;
    }
    closeBusy();
    photo.reset();
    if (code)
      accept(*code);
    else if (reading)
      acceptReading(std::move(*reading));
    else
      setMessage("No part number or description in that photo. Move closer and try again.");
  }

  // Shared with the preview and with takePhoto, which is handed the same camera for its still.
  std::shared_ptr<camera::CameraController> camera_;
  // Goes from false to true once, in close, and is never reset.
  bool handled_ = false;
  bool busy_ = false;
  std::optional<std::string> message_;
  // Empty until the first message, which is therefore shown without a wait.
  std::optional<std::int64_t> lastNoiseAt_;
};

}  // namespace

bool PartLabelCapture::hasBarcode() const {
  // A code of nothing but blanks counts as no barcode.
  return !trimmedText(code).empty();
}

std::shared_ptr<StateBase> BarcodeScannerScreen::createState() const {
  return std::make_shared<BarcodeScannerState>();
}

BarcodeScannerScreen::StandIn& BarcodeScannerScreen::standInForTesting() {
  static StandIn* standIn = new StandIn();
  return *standIn;
}

BarcodeScannerScreen::PartLabelStandIn& BarcodeScannerScreen::partLabelStandInForTesting() {
  static PartLabelStandIn* standIn = new PartLabelStandIn();
  return *standIn;
}

std::shared_ptr<camera::CameraController> BarcodeScannerScreen::cameraForTesting() {
  // Null when no scanner page holds a camera.
  return openCamera().lock();
}

namespace {
base::Future<std::optional<PartLabelCapture>> pushScanner(BuildContext& context, std::string title,
                                                          BarcodeScanOptions options) {
  return Navigator::push<PartLabelCapture>(
      context, PageRoute([title, options](BuildContext&) -> Widget {
        return std::make_shared<BarcodeScannerScreen>(title, options);
      }));
}
}  // namespace

base::Future<std::optional<std::string>> BarcodeScannerScreen::show(BuildContext& context,
                                                                    std::string title,
                                                                    BarcodeScanOptions options) {
  // Forced off because this caller receives only a code: a label's reading would come back as
  // nothing.
  options.partLabelMode = false;
  if (auto& standIn = standInForTesting()) co_return standIn(title, options);
  const auto capture = co_await pushScanner(context, std::move(title), std::move(options));
  // The page was left without a result.
  if (!capture) co_return std::nullopt;
  co_return capture->code;
}

base::Future<std::optional<PartLabelCapture>> BarcodeScannerScreen::showPartLabel(
    BuildContext& context) {
  BarcodeScanOptions options{
      .expectVin = false,
      .hint = "Scan a barcode, or photograph a label that only has a part number and description.",
      .partLabelMode = true};
  if (auto& labelStandIn = partLabelStandInForTesting()) co_return labelStandIn();
  if (auto& standIn = standInForTesting()) {
    auto code = standIn("Scan part", options);
    if (!code) co_return std::nullopt;
    co_return PartLabelCapture{.code = std::move(code), .reading = std::nullopt};
  }
  co_return co_await pushScanner(context, "Scan part", std::move(options));
}

base::Future<std::optional<std::string>> BarcodeScannerScreen::manualEntryDialog(
    BuildContext& context, bool expectVin, std::string title) {
  auto text = TextEditingController::create();
  const auto typed = co_await showDialog<std::string>(
      context, {.builder = [text, expectVin, title](BuildContext& dialog) -> Widget {
        // Popping through the dialog's own context closes the dialog and leaves the scanner page
        // beneath it.
        BuildContext* d = &dialog;
        auto confirm = [d, text, expectVin] {
          // OK and Enter both end here. A blank field gives an empty string, while Cancel pops
          // without a value, so callers can tell the two apart.
          Navigator::pop(*d, typedCode(text->text(), expectVin));
        };
        std::vector<TextInputFormatter> formatters;
        // Letters turn to capitals as they are typed, in VIN mode only; other barcodes keep their
        // case.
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
