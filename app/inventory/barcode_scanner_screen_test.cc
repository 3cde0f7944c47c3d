// The scanner page on a machine without a camera: codes come from a keyboard-wedge scanner or are
// typed, the first accepted one closes the page, and the back button gives nothing.
#include "app/inventory/barcode_scanner_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;

constexpr const char* kVin = "1FTFW1ET9DFC10312";

class BarcodeScannerScreenTest : public ::testing::Test {
 protected:
  // A page whose button opens the scanner and keeps what it answered.
  void open(BarcodeScanOptions options = {}) {
    t_.pumpWidget(App({.home = Builder({.builder = [this, options](BuildContext& context) {
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton({.key = ValueKey("open-scanner"),
                                                              .onPressed =
                                                                  [this, c, options] {
                                                                    done_ = false;
                                                                    base::unawaited(
                                                                        scan(*c, options));
                                                                  },
                                                              .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open-scanner")));
    t_.pumpAndSettle();
  }
  base::Future<void> scan(BuildContext& context, BarcodeScanOptions options) {
    result_ = co_await BarcodeScannerScreen::show(context, "Scan part barcode", options);
    done_ = true;
  }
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

  WidgetTester t_;
  std::optional<std::string> result_;
  bool done_ = false;
};

TEST_F(BarcodeScannerScreenTest, TypedCodesAreTrimmedAndBlankOnesLeaveTheScannerOpen) {
  open();
  ASSERT_TRUE(t_.exists(text("Scan part barcode")));
  EXPECT_TRUE(t_.exists(text("Align the barcode within the frame")));
  typeManually("   ", "scanner-manual-ok");
  EXPECT_FALSE(done_);
  EXPECT_TRUE(t_.exists(text("Scan part barcode")));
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
  for (const Case& c : {Case{"vin: 1ftfw1et9dfc10312 ", kVin}, Case{" not a vin ", "NOT A VIN"}}) {
    SCOPED_TRACE(c.typed);
    open({.expectVin = true, .hint = "Scan the door-jamb label"});
    EXPECT_TRUE(t_.exists(text("Scan the door-jamb label")));
    typeManually(c.typed, "scanner-manual-ok");
    ASSERT_TRUE(done_);
    EXPECT_EQ(result_, c.result);
  }
}

TEST_F(BarcodeScannerScreenTest, AWedgeScanClosesThePageOnceAndTheCameraSaysItIsUnavailable) {
  open();
  t_.tap(byKey(ValueKey("scanner-photo")));
  t_.pump();
  EXPECT_TRUE(t_.exists(text(kScannerNotAvailable)));
  EXPECT_FALSE(done_);
  t_.enterText(byKey(ValueKey("scanner-wedge")), " 4006381333931 ");
  t_.sendKey(LogicalKey::enter);
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "4006381333931");
  EXPECT_FALSE(t_.exists(text("Scan part barcode")));
}

TEST_F(BarcodeScannerScreenTest, GoingBackGivesNothing) {
  open();
  Navigator::pop(t_.findOne(text("Scan part barcode")));
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, std::nullopt);
}

TEST_F(BarcodeScannerScreenTest, TestsMayAnswerInPlaceOfThePage) {
  BarcodeScannerScreen::standInForTesting() = [](const std::string& title,
                                                 const BarcodeScanOptions& options) {
    return std::optional<std::string>(title + (options.expectVin ? " VIN" : ""));
  };
  open({.expectVin = true});
  BarcodeScannerScreen::standInForTesting() = nullptr;
  EXPECT_FALSE(t_.exists(byKey(ValueKey("scanner-manual")))) << "no page was opened";
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, "Scan part barcode VIN");
}

}  // namespace
}  // namespace app
