// The label-scan page with photos answered by the test: what each page adds, what the found card
// says, and what the page hands back.
#include "app/inventory/label_scan_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "app/services/scanning/label_ocr_service.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;

constexpr const char* kReceipt = "HARDWARE CO\nHAMMER 12.99\nSUBTOTAL 12.99\nTAX 1.04\nTOTAL 14.03";
constexpr const char* kThreeItems =
    "NUTS 1.00\nBOLTS 2.00\nWASHERS 3.00\nSUBTOTAL 6.00\nTAX 0.48\nTOTAL 6.48";

// A photo the test hands in: a reading, a cancel (none), or a failure of the picker.
struct Shot {
  std::optional<ScannedLabel> reading;
  bool fails = false;
};
Shot label(std::optional<std::string> barcode, std::optional<std::string> text) {
  return {ScannedLabel{std::move(barcode), std::move(text), 1}};
}
Shot cancel() {
  return {};
}

class LabelScanScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LabelOcrService::captureStandInForTesting() =
        [this]() -> base::Future<std::optional<ScannedLabel>> {
      ++captures_;
      if (shots_.empty()) co_return std::nullopt;
      Shot shot = shots_.front();
      shots_.pop_front();
      if (shot.fails) throw std::runtime_error("picker broke");
      co_return shot.reading;
    };
    base::setUnhandledErrorHandler([this](std::exception_ptr) { ++errors_; });
  }
  void TearDown() override {
    LabelOcrService::captureStandInForTesting() = nullptr;
    base::setUnhandledErrorHandler({});
  }

  // Opens the page (whose camera opens by itself with the first shot) and keeps its answer.
  void open(std::vector<Shot> shots, std::string barcode = {}) {
    shots_.assign(shots.begin(), shots.end());
    t_.pumpWidget(
        App({.home = Builder({.builder = [this, barcode](BuildContext& context) {
               BuildContext* c = &context;
               return Scaffold(
                   {.body = TextButton(
                        {.key = ValueKey("open"),
                         .onPressed = [this, c, barcode] { base::unawaited(scan(*c, barcode)); },
                         .child = Text("Open")})});
             }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpAndSettle();
  }
  base::Future<void> scan(BuildContext& context, std::string barcode) {
    result_ = co_await LabelScanScreen::show(context, barcode);
    done_ = true;
  }
  void add() {
    t_.tap(byKey(ValueKey("label-scan-add")));
    t_.pumpAndSettle();
  }
  std::string shown(const char* key) { return t_.props<RawTextProps>(byKey(ValueKey(key))).text; }

  WidgetTester t_;
  std::deque<Shot> shots_;
  int captures_ = 0;
  int errors_ = 0;
  std::optional<ScannedLabel> result_;
  bool done_ = false;
};

TEST_F(LabelScanScreenTest, TheCameraOpensOnceByItselfAndACancelLeavesThePageEmpty) {
  open({cancel()});
  EXPECT_EQ(captures_, 1);
  EXPECT_TRUE(t_.exists(text("Scan label")));
  EXPECT_TRUE(t_.exists(text("Photograph the label")));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("label-scan-use"))));
  t_.pumpAndSettle();
  EXPECT_EQ(captures_, 1);
  // Back gives nothing.
  Navigator::pop(t_.findOne(text("Scan label")));
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  EXPECT_EQ(result_, std::nullopt);
}

TEST_F(LabelScanScreenTest, PagesMergeIntoTheFoundCardAndUseHandsBackTheMerge) {
  // A receipt first (with the shop's own barcode), then the label twice, once in other case.
  open({label("999999999999", kReceipt), label("036000291452", "PART NO: AB-1\nHex bolt"),
        label("036000291452", "part no: ab-1\nHEX BOLT\nZinc plated")});
  EXPECT_TRUE(t_.exists(byKey(ValueKey("label-scan-page-0"))));
  add();
  add();
  EXPECT_EQ(shown("label-scan-found-barcode"), "Barcode 036000291452");
  EXPECT_EQ(shown("label-scan-found-cost"), "Cost $14.03");
  EXPECT_EQ(shown("label-scan-found-lines"), "8 lines of text");
  EXPECT_TRUE(
      t_.exists(text("HARDWARE CO \u00b7 HAMMER 12.99 \u00b7 SUBTOTAL 12.99 \u00b7 TAX 1.04")));
  EXPECT_TRUE(t_.exists(text("barcode \u00b7 3 lines")));

  t_.tap(byKey(ValueKey("label-scan-remove-2")));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(byKey(ValueKey("label-scan-page-2"))));
  t_.tap(byKey(ValueKey("label-scan-use")));
  t_.pumpAndSettle();
  ASSERT_TRUE(done_);
  ASSERT_TRUE(result_.has_value());
  EXPECT_EQ(result_->pages, 2);
  EXPECT_EQ(result_->barcode, "036000291452");
  EXPECT_EQ(result_->text,
            "HARDWARE CO\nHAMMER 12.99\nSUBTOTAL 12.99\nTAX 1.04\nTOTAL 14.03\nPART NO: AB-1\n"
            "Hex bolt");
}

TEST_F(LabelScanScreenTest, AnEmptyShotIsNotKeptAndRemovingTheOnlyPageEmptiesThePage) {
  open({label("036000291452", std::nullopt), label(" ", " \n")});
  EXPECT_TRUE(t_.exists(text("Barcode only")));
  EXPECT_TRUE(t_.exists(text("barcode \u00b7 0 lines")));
  add();
  EXPECT_EQ(t_.snackBarText(),
            "Nothing readable in that shot \u2014 fill the frame with the label, straight on and "
            "in good light.");
  EXPECT_FALSE(t_.exists(byKey(ValueKey("label-scan-page-1"))));
  t_.tap(byKey(ValueKey("label-scan-remove-0")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(byKey(ValueKey("label-scan-open-camera"))));
  EXPECT_TRUE(t_.exists(text("Open camera")));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("label-scan-use"))));
}

TEST_F(LabelScanScreenTest, TheFoundCardExplainsReceiptsAndTyres) {
  struct Case {
    const char* name;
    std::string knownBarcode;
    std::vector<Shot> shots;
    std::vector<std::pair<const char*, std::string>> rows;  // key, text; "" must be absent
  };
  const std::string missingKey = "label-scan-found-missing";
  const Case cases[] = {
      {"three items and a known code not on the receipt",
       "036000291452",
       {label(std::nullopt, kThreeItems)},
       {{"label-scan-found-receipt", "That barcode is not on the receipt."},
        {"label-scan-found-cost", ""}}},
      {"three items and no code known",
       "",
       {label(std::nullopt, kThreeItems)},
       {{"label-scan-found-receipt", "Scan the part barcode to pick its line and tax."}}},
      {"a tyre size without a brand",
       "",
       {label("BARCODE1", "LT245/75R16 120/116Q LOAD RANGE E")},
       {{"label-scan-found-tire", "LT245/75R16 120/116Q 10PR Load Range E"},
        {"label-scan-found-tire-1", "Size: LT245/75R16"},
        {"label-scan-found-missing",
         "Still missing brand, model \u2014 photograph another side if it is printed there."},
        {"label-scan-found-lines", ""}}},
      {"no complete size: no missing fields",
       "",
       {label(std::nullopt, "NORVANE\nRidge Trax")},
       {{"label-scan-found-lines", "2 lines of text"}, {"label-scan-found-missing", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    done_ = false;
    open(c.shots, c.knownBarcode);
    for (const auto& [key, expected] : c.rows) {
      if (expected.empty()) {
        EXPECT_FALSE(t_.exists(byKey(ValueKey(key)))) << key;
      } else {
        EXPECT_EQ(shown(key), expected);
      }
    }
    Navigator::pop(t_.findOne(text("Scan label")));
    t_.pumpAndSettle();
  }
}

TEST_F(LabelScanScreenTest, APickerErrorClearsTheBusyStateAndIsReported) {
  open({label(std::nullopt, "Bolt"), Shot{std::nullopt, true}});
  add();
  EXPECT_EQ(errors_, 1);
  EXPECT_TRUE(t_.exists(byKey(ValueKey("label-scan-page-0"))));
  // Not busy: the next photo can be taken.
  shots_.push_back(label(std::nullopt, "Washer"));
  add();
  EXPECT_TRUE(t_.exists(byKey(ValueKey("label-scan-page-1"))));
}

}  // namespace
}  // namespace app
