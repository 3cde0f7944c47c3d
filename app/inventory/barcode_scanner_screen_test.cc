// The scanner page headless in its three modes: typed and wedge codes, live reports from a camera
// streaming fixture frames, the VIN noise line, the photo fallback through the file chooser on a
// machine without a camera, and printed labels read from photos.
#include "app/inventory/barcode_scanner_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/camera/camera.h"
#include "platform/camera/testing/fixture_frames.h"
#include "platform/images/testing/drawn_pictures.h"

namespace app {
namespace {

using namespace ui;
using camera::testing::CameraSourceScope;
using find::byKey;
using find::text;

// Tests type this VIN in lower case or bury it in longer text, and expect it back exactly like
// this.
constexpr const char* kVin = "1FTFW1ET9DFC10312";

enum class Mode { barcode, vin, partLabel };

// Each test opens the page from a button in a small app, and scan() awaits the answer in the
// background while the test types, reports or photographs. done_ says that the await ended,
// results_ how often, and result_ and capture_ hold what came back. The file chooser is answered
// by chooser_ from chosen_.
class BarcodeScannerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app side of the hub becomes the endpoint, so that a channel call from the page reaches
    // chooser_ on the platform side of the same hub.
    setAppEndpoint(&hub_.app());
    chooser_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      ++chooserCalls_;
      EXPECT_EQ(call.method, "openFile");
      co_return chosen_ ? base::Json::array({chosen_->string()}) : base::Json::array();
    });
  }
  void TearDown() override {
    // hub_ dies with the fixture, so the endpoint must let go of it here.
    setAppEndpoint(nullptr);
    std::filesystem::remove_all(dir_);
  }

  // A page whose button opens the scanner and keeps what it answered.
  void open(Mode mode = Mode::barcode, std::optional<std::string> hint = std::nullopt) {
    t_.pumpWidget(App({.home = Builder({.builder = [this, mode, hint](BuildContext& context) {
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton({.key = ValueKey("open-scanner"),
                                                              .onPressed =
                                                                  [this, c, mode, hint] {
                                                                    // Cleared for each opening, so a second open() in
                                                                    // one test waits for its own answer; results_ is
                                                                    // left alone and counts across openings.
                                                                    done_ = false;
                                                                    base::unawaited(
                                                                        scan(*c, mode, hint));
                                                                  },
                                                              .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open-scanner")));
    t_.pumpAndSettle();
  }
  base::Future<void> scan(BuildContext& context, Mode mode, std::optional<std::string> hint) {
    result_.reset();
    capture_.reset();
    if (mode == Mode::partLabel) {
      capture_ = co_await BarcodeScannerScreen::showPartLabel(context);
      if (capture_) result_ = capture_->code;
    } else {
      result_ = co_await BarcodeScannerScreen::show(context, "Scan part barcode",
                                                    {.expectVin = mode == Mode::vin, .hint = hint});
    }
    // Reached also when the user goes back, so done_ with an empty result_ means that the page
    // closed without a code.
    ++results_;
    done_ = true;
  }
  // A null confirm submits the field with Enter; otherwise confirm is the key of the dialog button
  // to tap, which may be the cancel button.
  void typeManually(const std::string& typed, const char* confirm) {
    t_.tap(byKey(ValueKey("scanner-manual")));
    t_.pumpAndSettle();
    t_.enterText(byKey(ValueKey("scanner-manual-field")), typed);
    if (confirm)
      t_.tap(byKey(ValueKey(confirm)));
    else
      t_.sendKey(LogicalKey::enter);
    t_.pumpAndSettle();
  }
  // Hands codes straight to the open page's camera callback in the given order, past frames and
  // decoding. A page must be open; the ASSERT leaves only this helper, so the calling test would
  // go on.
  void report(std::vector<std::string> codes) {
    auto camera = BarcodeScannerScreen::cameraForTesting();
    ASSERT_TRUE(camera);
    camera::BarcodeCapture capture;
    for (auto& c : codes) capture.barcodes.push_back({.rawValue = c, .format = "QRCode"});
    camera->onDetect(capture);
  }
  // Taps the camera button and waits until the photo was read (and manual entry, if it opens).
  void photo(std::optional<std::filesystem::path> picture) {
    // Set before the tap, because the chooser handler reads it when the page asks for a file.
    chosen_ = std::move(picture);
    t_.tap(byKey(ValueKey("scanner-photo")));
    // Three ends are possible: the page closed with a result, the photo was read without one, or
    // manual entry opened. done_ is tested first, since a closed page has no photo button for
    // busy() to look up.
    t_.pumpUntil(
        [&] { return done_ || !busy() || t_.exists(byKey(ValueKey("scanner-manual-field"))); },
        "the photo read");
    t_.pumpAndSettle();
  }
  bool busy() { return !t_.props<ButtonProps>(byKey(ValueKey("scanner-photo"))).enabled; }
  bool shows(const char* line) { return t_.exists(text(line)); }
  std::filesystem::path picture(const std::string& name, std::vector<pdf::Block> blocks) {
    // Case names double as file names, so "printed label" becomes "printed-label".
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '-');
    return images::testing::drawnPicture(std::move(blocks), dir_, file);
  }

  const std::filesystem::path dir_ = camera::testing::testFolder("barcode_scanner_screen_test");
  CameraSourceScope noCamera_{""};
  MessageHub hub_;
  // hub_ is declared above because this initializer uses it; t_ comes below both, so the widget
  // tree is destroyed while they still exist.
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::optional<std::filesystem::path> chosen_;
  int chooserCalls_ = 0;
  WidgetTester t_;
  std::optional<std::string> result_;
  std::optional<PartLabelCapture> capture_;
  int results_ = 0;
  bool done_ = false;
};

TEST_F(BarcodeScannerScreenTest, TypedCodesAreTrimmedAndBlankOnesLeaveTheScannerOpen) {
  open();
  ASSERT_TRUE(shows("Scan part barcode"));
  EXPECT_TRUE(shows("Align the barcode within the frame"));
  typeManually("   ", "scanner-manual-ok");
  EXPECT_FALSE(done_);
  EXPECT_TRUE(shows("Scan part barcode"));
  typeManually("x", "scanner-manual-cancel");
  EXPECT_FALSE(done_);
  typeManually("  123  ", nullptr);
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "123");
}

TEST_F(BarcodeScannerScreenTest, InVinModeATypedTextGivesTheVinItHoldsElseTheTextTrimmed) {
  struct Case {
    const char* typed;
    const char* result;
  };
  // The second case holds no VIN and still comes back in capitals: " not a vin " is trimmed and
  // raised to "NOT A VIN".
  for (const Case& c : {Case{"vin: 1ftfw1et9dfc10312 ", kVin}, Case{" not a vin ", "NOT A VIN"}}) {
    SCOPED_TRACE(c.typed);
    open(Mode::vin, "Scan the door-jamb label");
    EXPECT_TRUE(shows("Scan the door-jamb label"));
    EXPECT_TRUE(
        shows("Barcode can be above or below the VIN. If live scan stalls, tap the camera "
              "icon for Photo OCR."));
    typeManually(c.typed, "scanner-manual-ok");
    ASSERT_TRUE(done_);
    EXPECT_EQ(result_, c.result);
  }
}

TEST_F(BarcodeScannerScreenTest, InPartLabelModeATypedCodeComesBackAsACodeWithoutAReading) {
  open(Mode::partLabel);
  EXPECT_TRUE(shows("Scan part"));
  EXPECT_TRUE(
      shows("Scan a barcode, or photograph a label that only has a part number and "
            "description."));
  EXPECT_TRUE(
      shows("No barcode on the label? Tap the camera icon and we will read the part "
            "number and description."));
  typeManually(" PN-77 ", "scanner-manual-ok");
  ASSERT_TRUE(done_ && capture_);
  EXPECT_EQ(capture_->code, "PN-77");
  EXPECT_TRUE(capture_->hasBarcode());
  EXPECT_FALSE(capture_->reading);
}

TEST_F(BarcodeScannerScreenTest, AWedgeScanClosesThePageOnceAndGoingBackGivesNothing) {
  open();
  // A wedge scanner types like a keyboard and ends with Enter, so filling the page's own field and
  // pressing Enter stands for one scan.
  t_.enterText(byKey(ValueKey("scanner-wedge")), " 4006381333931 ");
  t_.sendKey(LogicalKey::enter);
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "4006381333931");
  EXPECT_FALSE(shows("Scan part barcode"));

  open();
  // Pops the route from outside the page's own controls; show() must then complete with none
  // rather than leave scan() waiting.
  Navigator::pop(t_.findOne(text("Scan part barcode")));
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, std::nullopt);
}

// Real frames through the camera's pipeline and detection: the looping code closes the page
// with one result.
TEST_F(BarcodeScannerScreenTest, FixtureFramesGiveOneResult) {
  // Set before open(), as the camera starts with the page. The code is in two successive frames
  // and the sequence loops, so it can be detected again while the route is closing; results_ of 1
  // shows that repeats add no second answer.
  CameraSourceScope frames(camera::testing::writeFixtureFrames(
      (dir_ / "frames").string(), {"", "4006381333931", "4006381333931", ""}));
  open();
  // The camera starts in the background: its preview may come a few frames after the page.
  bool previewShown = false;
  t_.pumpUntil(
      [&] {
        // Remembered once seen, because the preview goes away with the page and could be missing
        // by the time done_ is true.
        previewShown = previewShown || t_.exists(byKey(ValueKey("scanner-preview")));
        return done_;
      },
      "a code from the frames");
  EXPECT_TRUE(previewShown);
  t_.pumpAndSettle();
  EXPECT_EQ(result_, "4006381333931");
  EXPECT_EQ(results_, 1);
  EXPECT_FALSE(shows("Scan part barcode"));
}

TEST_F(BarcodeScannerScreenTest, TheFirstCodeOfAReportCountsAndTheFirstResultWins) {
  open();
  // Barcode mode looks at the first entry of a report: "   " trims to nothing, so "123" behind it
  // is not taken.
  report({"   ", "123"});
  t_.pumpAndSettle();
  EXPECT_FALSE(done_) << "a blank first code is ignored, whatever follows it";
  // No pump runs between these two reports, so the page is still there for the second. "456" has
  // already been accepted, and "789" must not answer again.
  report({" 456 "});
  report({"789"});  // before the route has closed
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "456");
  EXPECT_EQ(results_, 1);

  open(Mode::partLabel);
  report({"BTR:P:42"});
  t_.pumpAndSettle();
  ASSERT_TRUE(capture_);
  EXPECT_EQ(capture_->code, "BTR:P:42");
}

TEST_F(BarcodeScannerScreenTest, InVinModeACodeGivesItsVinAndNoiseUpdatesTheLineAtMostEvery900Ms) {
  open(Mode::vin);
  const char* noise = "No VIN yet — hold steady on the barcode (or tap Photo OCR).";
  const char* photoMiss = "Photo did not find a VIN — try closer, or enter it manually.";
  report({"PART 123"});
  t_.pump();
  EXPECT_TRUE(shows(noise)) << "the first noise sets the line at once";

  // A photo without a VIN replaces the line, and the manual entry it opens is cancelled.
  photo(picture("no-vin", images::testing::textLines({"HELLO WORLD"})));
  ASSERT_TRUE(t_.exists(byKey(ValueKey("scanner-manual-field"))));
  t_.tap(byKey(ValueKey("scanner-manual-cancel")));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows(photoMiss));

  t_.advance(std::chrono::milliseconds(100));
  // This noise follows soon after the first, so the 900 ms limit still applies and the photo's
  // message survives.
  report({"PART 123"});
  t_.pump();
  EXPECT_TRUE(shows(photoMiss)) << "within 900 ms of the last noise line";
  // With the 100 ms above, at least 1000 ms have passed since the first noise line, so the next
  // report may write again.
  t_.advance(std::chrono::milliseconds(900));
  report({"PART 123"});
  t_.pump();
  EXPECT_TRUE(shows(noise));

  // Unlike barcode mode, VIN mode looks past a blank first code: the second entry yields the VIN,
  // cut out of the words around it.
  report({"", "VIN " + std::string(kVin) + " MADE IN USA"});
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, kVin);
}

TEST_F(BarcodeScannerScreenTest, WithoutACameraThePhotoComesFromTheFileChooser) {
  open();
  EXPECT_TRUE(t_.exists(byKey(ValueKey("scanner-no-camera"))));
  EXPECT_TRUE(shows(kLiveScanUnavailable));

  photo(std::nullopt);  // the chooser cancelled
  EXPECT_EQ(chooserCalls_, 1);
  EXPECT_FALSE(done_);
  EXPECT_FALSE(busy());
  EXPECT_FALSE(t_.exists(byKey(ValueKey("scanner-message"))));

  photo(picture("blank", images::testing::textLines({" "})));
  EXPECT_TRUE(shows("No barcode in that photo — try closer, or type it in."));
  ASSERT_TRUE(t_.exists(byKey(ValueKey("scanner-manual-field")))) << "manual entry opens";
  t_.enterText(byKey(ValueKey("scanner-manual-field")), "typed 1");
  t_.tap(byKey(ValueKey("scanner-manual-ok")));
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "typed 1");

  open();
  photo(picture("qr", {pdf::QrCode{.text = "BTR:P:42", .size = 120}}));
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "BTR:P:42");
}

TEST_F(BarcodeScannerScreenTest, APrintedLabelIsReadWhenItHasNoBarcode) {
  struct Case {
    const char* name;
    std::vector<pdf::Block> blocks;
    std::optional<std::string> code, partNumber;
    bool dropOff;
  };
  // Carries a printed number as well as a QR code, and the code wins: the expected capture has no
  // reading, so partNumber is none in that row.
  std::vector<pdf::Block> both = images::testing::textLines({"PART NO: AB-1234"}, 18);
  both.push_back(pdf::QrCode{.text = "4006381333931", .size = 110});
  const Case cases[] = {
      {"printed label",
       images::testing::textLines({"PART NO: AB-1234", "Hex bolt M8 x 40 Zinc plated"}, 18),
       std::nullopt, "AB-1234", false},
      {"drop-off label", images::testing::textLines({"DROP OFF"}, 28, true), std::nullopt,
       std::nullopt, true},
      {"barcode and printed number", both, "4006381333931", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(Mode::partLabel);
    EXPECT_EQ(t_.props<ButtonProps>(byKey(ValueKey("scanner-photo"))).tooltip,
              "Read printed label");
    photo(picture(c.name, c.blocks));
    ASSERT_TRUE(done_ && capture_);
    EXPECT_EQ(capture_->code, c.code);
    // Exactly one of the two is set: a reading is expected just where no code was found.
    ASSERT_EQ(capture_->reading.has_value(), !c.code.has_value());
    if (!capture_->reading) continue;
    EXPECT_EQ(capture_->reading->partNumber, c.partNumber);
    EXPECT_EQ(capture_->reading->isDropOffLabel, c.dropOff);
  }

  open(Mode::partLabel);
  photo(picture("nothing", images::testing::textLines({"."})));
  EXPECT_FALSE(done_);
  EXPECT_TRUE(shows("No part number or description in that photo. Move closer and try again."));
}

TEST_F(BarcodeScannerScreenTest, TestsMayAnswerInPlaceOfThePage) {
  // Set before open(), since the answer replaces pushing the page. It joins title and mode, which
  // proves that both are handed through.
  BarcodeScannerScreen::standInForTesting() = [](const std::string& title,
                                                 const BarcodeScanOptions& options) {
    return std::optional<std::string>(title + (options.expectVin ? " VIN" : ""));
  };
  open(Mode::vin);
  // Cleared before the first check, because the holder is static and would go on answering in
  // later tests of the same process.
  BarcodeScannerScreen::standInForTesting() = nullptr;
  EXPECT_FALSE(t_.exists(byKey(ValueKey("scanner-manual")))) << "no page was opened";
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "Scan part barcode VIN");
}

}  // namespace
}  // namespace app
