// The compare-parts sheet headless: what is gathered and in which groups, a closed sheet asking
// nothing more, each finding's heading, price line and buttons, "Save link" answering the link,
// "Open" recording the link's host, links that are no web link never opened, and "Add to list"
// through the purchase choice to the purchasing list's answer.
#include "app/inventory/order_online_sheet.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/testing/recorded_analytics.h"
#include "app/services/identity/auth_service.h"
#include "app/services/online_lookup/coupon_lookup.h"
#include "app/services/online_lookup/store_memberships.h"
#include "app/services/online_lookup/testing/fake_product_databases.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/http/testing/local_server.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;
using Db = testing::FakeProductDatabases::Database;
using find::byKey;
using find::text;
using find::textContaining;

class OrderOnlineSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    AuthService::instance().setOrganizationContext(std::nullopt);
    prefs::Preferences::setInstanceForTesting(store_);
    AnalyticsService::instance().setBackend(analytics_);
    CouponLookupService::instance().setSettings(
        {.serviceUrl = coupons_.url("/coupons"), .couponSiteUrl = "https://coupons.example"});
  }
  void TearDown() override {
    CouponLookupService::instance().setSettings({});
    AnalyticsService::instance().setBackend(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    setAppEndpoint(nullptr);
  }

  template <typename T>
  T wait(base::Future<T> f) {
    t_.pumpUntil([&] { return f.isReady(); }, "the answer");
    return f.get();
  }
  void part(const std::string& id, const std::string& number, const std::string& description,
            std::optional<std::string> website = std::nullopt) {
    wait(local_.db().insert("local_parts",
                            {{"part_id", id},
                             {"part_number", number},
                             {"description", description},
                             {"website_url", website ? sqlite::Value(*website)
                                                     : sqlite::Value(nullptr)},
                             {"synced", 1}}));
  }
  // A UPCitemdb answer listing these offers (JSON objects).
  void offers(const std::string& code, const std::string& list) {
    fake_.answer(Db::upcItemDb, code,
                 {.body = testing::FakeProductDatabases::upcItem(
                      {{"title", R"("Pipe wrench")"}, {"offers", list}})});
  }

  void open(OrderOnlineSheet::Opened o) {
    t_.pumpWidget(App({.home = Builder({.builder = [=, this](BuildContext& context) {
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [=, this] {
                                                 base::unawaited(run(*c, o));
                                               },
                                               .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("compare-loading"))); }, "the findings");
    t_.pumpAndSettle();
  }
  base::Future<void> run(BuildContext& context, OrderOnlineSheet::Opened o) {
    done_ = false;
    result_ = co_await OrderOnlineSheet::show(context, o.title, o.partNumber, o.query,
                                              o.description, o.extras);
    done_ = true;
  }
  void press(const std::string& key) {
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  bool shows(int finding, const std::string& what) {
    return t_.exists(
        find::descendant(byKey(ValueKey("finding-" + std::to_string(finding))), text(what)));
  }

  MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<testing::RecordedAnalytics> analytics_ = std::make_shared<testing::RecordedAnalytics>();
  testing::ManagedDatabase local_;
  testing::FakeProductDatabases fake_;
  std::vector<std::string> couponQueries_;
  http::testing::LocalServer coupons_{[this](SoupServerMessage* msg, const std::string&) {
    const std::string merchant = http::testing::LocalServer::queryValue(msg, "merchant").value_or("");
    couponQueries_.push_back(merchant);
    http::testing::LocalServer::respondJson(
        msg, 200,
        merchant == "Lowe's" ? R"([{"merchant":"Lowe's","code":"SAVE10","percent_off":10}])"
                             : "[]");
  }};
  WidgetTester t_;
  bool done_ = false;
  std::optional<std::string> result_;
};

TEST_F(OrderOnlineSheetTest, GatheredGroupsInOrderEachCatalogPartOnce) {
  part("p1", "PW-14", "Ridge pipe wrench cast iron");
  part("p2", "XX-1", "Garden hose");
  offers("012345678905", "[" + base::Json({{"merchant", "Lowe's"},
                                           {"link", fake_.pageUrl("/pd/wrench")},
                                           {"price", 20}})
                                   .dump() +
                               "]");
  const struct {
    const char* what;
    OrderOnlineSheet::Opened opened;
    std::vector<std::string> sources;
    bool barcodeAsked;
  } cases[] = {
      {"barcode, number and words: the store, the part once, the web search",
       {.partNumber = " PW-14 ", .query = "PW-14 pipe wrench",
        .description = "pipe wrench cast iron", .extras = {.barcode = "012345678905"}},
       {"Lowe's", "PW-14", "Search the web"}, true},
      {"no barcode, no query: the catalog alone",
       {.partNumber = "PW-14", .query = " ", .description = "pipe wrench"},
       {"PW-14"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.asked.clear();
    const auto found = wait(OrderOnlineSheet::gather(c.opened, [] { return true; }));
    std::vector<std::string> sources;
    for (const auto& f : found) sources.push_back(f.source);
    ASSERT_EQ(sources.size(), c.sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
      EXPECT_TRUE(sources[i].starts_with(c.sources[i])) << sources[i];
    bool asked = false;
    for (const auto& a : fake_.asked) asked = asked || a.database == Db::upcItemDb;
    EXPECT_EQ(asked, c.barcodeAsked);
  }
  // A sheet closed before the findings are in asks nothing further.
  fake_.asked.clear();
  couponQueries_.clear();
  EXPECT_TRUE(wait(OrderOnlineSheet::gather(
                       {.query = "PW-14", .extras = {.barcode = "012345678905"}},
                       [] { return false; }))
                  .empty());
  EXPECT_TRUE(fake_.asked.empty());
  EXPECT_TRUE(couponQueries_.empty());
}

TEST_F(OrderOnlineSheetTest, FindingsShowTheirReasonPriceAndButtons) {
  part("p1", "PW-14", "Ridge pipe wrench", "javascript:alert(1)");
  wait(StoreMembershipService::instance().save(
      {{.storeId = "amazon", .member = true, .discountPercent = 10}}));
  offers("012345678905",
         "[" +
             base::Json({{"merchant", "Lowe's"}, {"link", fake_.pageUrl("/pd/w")}, {"price", 20}})
                 .dump() +
             "," +
             base::Json({{"merchant", "Amazon"}, {"link", fake_.pageUrl("/dp/w")}, {"price", 30}})
                 .dump() +
             "]");
  open({.title = "Pipe wrench 14 in", .partNumber = "PW-14", .query = "PW-14 wrench",
        .description = "pipe wrench", .extras = {.barcode = "012345678905"}});
  EXPECT_TRUE(t_.exists(text("Compare parts")));
  EXPECT_TRUE(t_.exists(text("Pipe wrench 14 in")));
  // Lowe's: its coupon; Amazon: the membership's price on the plain line.
  EXPECT_TRUE(shows(0, "Lowe's"));
  EXPECT_TRUE(shows(0, "Coupon SAVE10 \u00b7 $18.00"));
  EXPECT_TRUE(shows(1, "Amazon"));
  EXPECT_TRUE(shows(1, "$27.00"));
  EXPECT_TRUE(t_.exists(byKey(ValueKey("finding-coupons-1"))));  // the coupon site's search
  EXPECT_FALSE(t_.exists(byKey(ValueKey("finding-coupons-0"))));
  for (const char* k : {"finding-add-0", "finding-save-0", "finding-open-0"})
    EXPECT_TRUE(t_.exists(byKey(ValueKey(k)))) << k;
  // The saved part: named as in the catalog, "Add to list", never "Save link".
  EXPECT_TRUE(shows(2, "In Baltrune \u00b7 PW-14"));
  EXPECT_TRUE(t_.exists(byKey(ValueKey("finding-add-2"))));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("finding-save-2"))));
  // The web search: "Investigate", no "Add to list".
  EXPECT_TRUE(shows(3, "Search the web"));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("finding-add-3"))));
  EXPECT_TRUE(t_.exists(text("Investigate")));

  // "Open" records the host and opens the link, the sheet staying open.
  press("finding-open-0");
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the store page");
  ASSERT_EQ(analytics_->rows.size(), 1u);
  EXPECT_EQ(analytics_->rows[0]["event_name"], "affiliate_link_opened");
  EXPECT_EQ(analytics_->rows[0]["properties"]["url_host"], "127.0.0.1");
  EXPECT_TRUE(launcher_.opened[0].starts_with(fake_.pageUrl("/pd/w")));
  EXPECT_FALSE(done_);
  // The catalog's "javascript:" link is neither recorded nor opened.
  press("finding-open-2");
  t_.pumpAndSettle();
  EXPECT_EQ(launcher_.opened.size(), 1u);
  EXPECT_EQ(analytics_->rows.size(), 1u);

  // "Save link" closes the sheet with the listing's link.
  press("finding-save-0");
  ASSERT_TRUE(done_);
  ASSERT_TRUE(result_);
  EXPECT_TRUE(result_->starts_with(fake_.pageUrl("/pd/w"))) << *result_;
}

TEST_F(OrderOnlineSheetTest, NothingFoundAndTheHeaderButtonsCloseWithoutALink) {
  open({.query = "", .description = ""});
  EXPECT_TRUE(t_.exists(text("No comparable parts found.")));
  press("compare-close");
  EXPECT_TRUE(done_);
  EXPECT_FALSE(result_);
}

TEST_F(OrderOnlineSheetTest, AddToListGoesThroughThePurchaseChoice) {
  offers("012345678905", "[" + base::Json({{"merchant", "Lowe's"},
                                           {"link", fake_.pageUrl("/pd/w")},
                                           {"price", 20}})
                                   .dump() +
                               "]");
  open({.partNumber = "PW-14", .query = "PW-14", .extras = {.barcode = "012345678905"}});
  press("finding-add-0");
  t_.pumpUntil([&] { return t_.exists(text("Add to purchasing list")); }, "the purchase choice");
  press("choice-listing");
  // Nobody is signed in: the purchasing list's own answer, unchanged.
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the snack bar");
  EXPECT_FALSE(t_.snackBarText().starts_with("Added to the purchasing list.")) << t_.snackBarText();
  EXPECT_FALSE(done_);
}

TEST(OrderOnlineSheetMessageTest, AddedMessages) {
  const PurchaseLine coupon{.couponCode = "SAVE10"};
  const struct {
    PurchaseLine line;
    PurchasingAddResult result;
    const char* text;
  } cases[] = {
      {{}, {}, "Added to the purchasing list."},
      {coupon, {}, "Added to the purchasing list. Coupon SAVE10."},
      {coupon, {.vendorSaved = true},
       "Added to the purchasing list. Coupon SAVE10. This vendor is saved for the next purchase "
       "of this part."},
      {coupon, {.error = "Sign in to add to the purchasing list."},
       "Sign in to add to the purchasing list."},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderOnlineSheet::addedMessage(c.line, c.result), c.text);
}

}  // namespace
}  // namespace app
