// The product offers sheet headless: its sections and lines, "Open" recording the link's host
// and keeping the sheet open, a row closing it with its offer, and a link that is no web link
// neither offered to the browser nor recorded.
#include "app/inventory/product_offers_sheet.h"

#include <gtest/gtest.h>

#include "app/inventory/affiliate_link.h"
#include "app/services/foundation/testing/recorded_analytics.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;
using find::textContaining;

TEST(AffiliateLinkTest, OnlyWebLinksHaveAHost) {
  const struct {
    const char* link;
    std::optional<std::string> host;
  } cases[] = {
      {" https://www.lowes.com/pd/1 ", "www.lowes.com"},
      {"HTTP://Shop.example/x", "Shop.example"},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://files.example/a", std::nullopt},
      {"mailto:a@b.example", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
      {"not a link", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(webLinkHost(c.link), c.host);
  }
}

// Runs the sheet against a fake platform end and recorded analytics. A test calls open(), presses
// keys, and reads done_ and result_ to learn whether the sheet has closed and with what.
class ProductOffersSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    AnalyticsService::instance().setBackend(analytics_);
  }
  void TearDown() override {
    // The analytics service and the app endpoint outlive the fixture, so both are let go here;
    // otherwise they would keep pointing at this test's recorder and hub.
    AnalyticsService::instance().setBackend(nullptr);
    setAppEndpoint(nullptr);
  }
  void open(ProductBarcodeHit hit) {
    t_.pumpWidget(App({.home = Builder({.builder = [=, this](BuildContext& context) {
                         // [=] on a reference would copy the context itself, so its address is
                         // captured instead.
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [=, this] {
                                                 // run() stays suspended until the sheet closes, so
                                                 // its future is dropped here and the answer comes
                                                 // back through done_ and result_.
                                                 base::unawaited(run(*c, hit));
                                               },
                                               .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpAndSettle();
  }
  base::Future<void> run(BuildContext& context, ProductBarcodeHit hit) {
    done_ = false;
    // The answer is stored before done_ is set, so a test that sees done_ can read the final
    // result_. While the sheet is open done_ stays false.
    result_ = co_await ProductOffersSheet::show(context, hit);
    done_ = true;
  }
  void press(const std::string& key) {
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }

  MessageHub hub_;
  // Built from hub_, so hub_ has to be declared before it.
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  // Shared with the service as its backend; the fixture keeps its own pointer to read the recorded
  // rows.
  std::shared_ptr<testing::RecordedAnalytics> analytics_ = std::make_shared<testing::RecordedAnalytics>();
  WidgetTester t_;
  bool done_ = false;
  std::optional<ProductOfferSelection> result_;
};

TEST_F(ProductOffersSheetTest, NoOffersStillOffersTheProductInformation) {
  open({.barcode = "012345678905", .source = "UPCitemdb", .title = "Valve",
        .description = "Valve", .lowestRecordedPrice = 9, .highestRecordedPrice = 9});
  EXPECT_TRUE(t_.exists(text("No live product page at Home Depot, Lowe's, or Amazon.")));
  // Lowest and highest are both 9, and a single price is shown instead of a range.
  EXPECT_TRUE(t_.exists(text("UPCitemdb \u00b7 $9.00")));
  EXPECT_EQ(t_.count(text("Valve")), 1u);  // the description equal to the title is not repeated
  press("offers-product-only");
  // The sheet did answer: result_ holds a selection whose offer is empty, which is different from
  // result_ being empty itself.
  ASSERT_TRUE(done_ && result_);
  EXPECT_FALSE(result_->offer);
}

TEST_F(ProductOffersSheetTest, OpenKeepsTheSheetARowClosesIt) {
  open({.barcode = "012345678905",
        .source = "UPCitemdb",
        .title = "Pipe wrench",
        .highestRecordedPrice = 31,
        .offers = {{.store = "Ridge", .url = "https://ridge.example/products/pw", .price = 29,
                    .kind = "maker"},
                   {.store = "Sneaky", .url = "javascript:alert(1)", .price = 1,
                    .kind = "maker"},
                   {.store = "Amazon", .url = "https://www.amazon.com/dp/B1", .price = 199,
                    .kind = "quantity", .packCount = 12}}});
  EXPECT_TRUE(t_.exists(text("UPCitemdb \u00b7 $31.00")));
  EXPECT_TRUE(t_.exists(byKey(ValueKey("offers-section-maker"))));
  // No offer is of kind "store", so that section is left out altogether.
  EXPECT_FALSE(t_.exists(byKey(ValueKey("offers-section-store"))));
  EXPECT_TRUE(t_.exists(text("Pipe wrench\nCase of 12")));
  // Ranked by price: Sneaky (1) is row 0, Ridge (29) row 1.
  press("offer-open-0");
  t_.pumpAndSettle();
  // The link without a web host still has its row and button, but pressing it reaches neither the
  // browser nor the analytics.
  EXPECT_TRUE(launcher_.opened.empty());
  EXPECT_TRUE(analytics_->rows.empty());
  press("offer-open-1");
  // The launch goes out over the message hub, so the test waits for it to arrive and does not
  // count on one settle being enough.
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the maker's page");
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://ridge.example/products/pw"});
  // Exactly one row: the earlier press added none. The assert also guards the index used below.
  ASSERT_EQ(analytics_->rows.size(), 1u);
  EXPECT_EQ(analytics_->rows[0]["event_name"], "affiliate_link_opened");
  // Only the host is checked for here, without the "/products/pw" path.
  EXPECT_EQ(analytics_->rows[0]["properties"]["url_host"], "ridge.example");
  EXPECT_FALSE(done_);
  // The row itself, not its "Open" button, picks the offer. Row numbers run on across the
  // sections, so the Amazon offer, of another kind than the two before it, is row 2.
  press("offer-2");
  ASSERT_TRUE(done_ && result_ && result_->offer);
  EXPECT_EQ(result_->offer->store, "Amazon");
}

}  // namespace
}  // namespace app
