// The plate and tag flows headless, on a machine without a camera: the photo from the file
// chooser, its text really recognised, the typing dialog and the alert in their two wordings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/inventory/license_plate_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/camera/testing/fixture_frames.h"
#include "platform/images/testing/drawn_pictures.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;

// Recognition that cannot start: Tesseract finds no language data there.
class NoRecognizerData {
 public:
  // Keeps the former TESSDATA_PREFIX before overwriting it; getenv returns a pointer into the
  // environment, so the text is copied into a string before setenv runs.
  explicit NoRecognizerData(const std::filesystem::path& empty) {
    std::filesystem::create_directories(empty);
    if (const char* v = std::getenv("TESSDATA_PREFIX")) saved_ = v;
    ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
  }
  // Puts the environment back when the scope ends, so a later flow in the same process can
  // recognise text again.
  ~NoRecognizerData() {
    if (saved_)
      ::setenv("TESSDATA_PREFIX", saved_->c_str(), 1);
    else
      ::unsetenv("TESSDATA_PREFIX");
  }

 private:
  // Empty when the variable was not set at all; the destructor then removes it instead of leaving
  // an empty value behind.
  std::optional<std::string> saved_;
};

// Each test sets chosen_, starts a flow on the page that SetUp pumped, and drives it through
// run(). Members are destroyed in reverse order, so the widget tree in t_ goes before the chooser
// channel and the hub it may still use.
class VehicleScannerFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    // The handler reads chosen_ when the flow asks, so a test changes the next photo by assigning
    // it. An empty array is the answer of a chooser closed without a choice.
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<base::Json> {
      co_return chosen_ ? base::Json::array({chosen_->string()}) : base::Json::array();
    });
    // The builder runs during this pump and fills context_; page() dereferences it and so works
    // only after SetUp.
    t_.pumpWidget(App({.home = Builder({.builder = [this](BuildContext& context) {
                         context_ = &context;
                         return Scaffold({.body = Text("Vehicle")});
                       }})}));
  }
  void TearDown() override {
    setAppEndpoint(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path picture(const std::string& name, std::vector<std::string> lines) {
    return images::testing::drawnPicture(images::testing::textLines(lines, 22, true), dir_, name);
  }
  // Runs the flow until it has finished or shows a dialog.
  template <typename T>
  base::Future<T> run(base::Future<T> flow, const char* dialogKey = nullptr) {
    // Without a dialogKey only the finished flow ends the wait. With one, the returned future may
    // still be pending behind the dialog, so the caller must press a button and check isReady()
    // before get().
    t_.pumpUntil(
        [&] { return flow.isReady() || (dialogKey && t_.exists(byKey(ValueKey(dialogKey)))); },
        "the flow");
    t_.pumpAndSettle();
    return flow;
  }

  // The page the flows are tasks of.
  StateBase& page() { return *context_->findAncestorState<StateBase>(); }

  const std::filesystem::path dir_ = camera::testing::testFolder("vehicle_scanner_flows_test");
  camera::testing::CameraSourceScope noCamera_{""};
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::optional<std::filesystem::path> chosen_;
  WidgetTester t_;
  BuildContext* context_ = nullptr;
};

TEST_F(VehicleScannerFlowsTest, APlateIsReadFromThePhotoElseTyped) {
  chosen_ = picture("plate", {"CALIFORNIA", "7ABC123"});
  auto plate = run(LicensePlateScannerScreen::show(page()).future());
  ASSERT_TRUE(plate.isReady());
  EXPECT_EQ(plate.get(), "7ABC123");

  // The same future variable is reused: no photo must end the flow with no value and without a
  // dialog, which is why run() gets no key here.
  chosen_ = std::nullopt;
  plate = run(LicensePlateScannerScreen::show(page()).future());
  ASSERT_TRUE(plate.isReady()) << "no photo, no dialog";
  EXPECT_EQ(plate.get(), std::nullopt);

  // The text is legible but holds no plate, which leads to the "not read" wording rather than the
  // failure wording of the next test.
  chosen_ = picture("no-plate", {"CALIFORNIA"});
  plate = run(LicensePlateScannerScreen::show(page()).future(), "plate-manual-field");
  ASSERT_TRUE(t_.exists(text("Plate not read")));
  EXPECT_TRUE(
      t_.exists(text("Could not find a plate number in the photo. Enter it manually, or "
                     "try again with a closer shot:")));
  EXPECT_TRUE(t_.exists(text("License plate")));
  // Typed text is normalised on use: "ab 12-3" is upper-cased and loses its space and hyphen,
  // giving "AB123".
  t_.enterText(byKey(ValueKey("plate-manual-field")), "ab 12-3");
  t_.sendKey(LogicalKey::enter);
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(text("Plate not read"))) << "Enter does not close the dialog";
  t_.tap(byKey(ValueKey("plate-manual-use")));
  t_.pumpAndSettle();
  ASSERT_TRUE(plate.isReady());
  EXPECT_EQ(plate.get(), "AB123");
}

TEST_F(VehicleScannerFlowsTest,
       AFailedRecognitionIsSaidInThePlateDialogAndAnEmptyFieldGivesNothing) {
  // Lives until the test body returns, so the environment is restored before TearDown deletes the
  // folder it points to.
  const NoRecognizerData noData(dir_ / "no-tessdata");
  // The picture does hold a plate, so the dialog can come only from recognition failing to start.
  chosen_ = picture("plate", {"7ABC123"});
  auto plate = run(LicensePlateScannerScreen::show(page()).future(), "plate-manual-field");
  EXPECT_TRUE(
      t_.exists(text("Could not read the plate (text recognition is not available (no "
                     "English data)). Enter it manually:")));
  t_.tap(byKey(ValueKey("plate-manual-use")));
  t_.pumpAndSettle();
  ASSERT_TRUE(plate.isReady());
  EXPECT_EQ(plate.get(), std::nullopt);
}

TEST_F(VehicleScannerFlowsTest, ASpecTagWithUsefulDataComesBackElseTheAlertSaysWhy) {
  chosen_ = picture("placard", {"FRONT 225/65R17 35 PSI", "GVWR 6000 LBS"});
  auto tag = run(VehicleTagScannerScreen::show(page()).future());
  ASSERT_TRUE(tag.isReady());
  ASSERT_TRUE(tag.get());
  EXPECT_EQ(tag.get()->gvwrLbs, 6000);
  EXPECT_EQ(tag.get()->frontTireSize, "225/65R17");

  const struct {
    const char* name;
    bool failing;
    const char* alert;
  } cases[] = {
      {"nothing useful", false,
       "No tire sizes, pressures, or weight limits found. Fill the frame with the placard and try "
       "again."},
      {"recognition failed", true,
       "OCR failed (text recognition is not available (no English data)). Try again with more "
       "light and a flatter angle."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An optional lets only the failing case change the environment; it is destroyed at the end of
    // each pass, so the cases do not affect each other.
    std::optional<NoRecognizerData> noData;
    if (c.failing) noData.emplace(dir_ / "no-tessdata");
    // Both cases use the same photo, so the environment alone decides which alert appears. A lone
    // "35 PSI" does not count as useful data.
    chosen_ = picture("pressures-only", {"35 PSI"});
    tag = run(VehicleTagScannerScreen::show(page()).future(), "tag-alert-ok");
    EXPECT_TRUE(t_.exists(text("Could not read tag")));
    EXPECT_TRUE(t_.exists(text(c.alert)));
    t_.tap(byKey(ValueKey("tag-alert-ok")));
    t_.pumpAndSettle();
    ASSERT_TRUE(tag.isReady());
    // Both cases give the caller the same empty result; the alert is the only place where the
    // reason is told.
    EXPECT_EQ(tag.get(), std::nullopt);
  }
}

}  // namespace
}  // namespace app
