// The compare-parts sheet against the local backend: "Add to list" on a saved part takes the
// part's vendor prices into the purchase choice and puts the chosen vendor's line on the
// purchasing list, with the snack bar saying the vendor is remembered; "Investigate" records the
// search engine's host as "affiliate_link_opened".
#include "app/inventory/order_online_sheet.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/online_lookup/part_web_search.h"
#include "engine/channels/message_hub.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;

class OrderOnlineSheetBackendTest : public testing::SignedInMemberTest {
 protected:
  void SetUp() override {
    SignedInMemberTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setAppEndpoint(&hub_.app());
    local_ = std::make_unique<testing::ManagedDatabase>();
  }
  void TearDown() override {
    local_.reset();
    setAppEndpoint(nullptr);
    SignedInMemberTest::TearDown();
  }
  void open(OrderOnlineSheet::Opened o) {
    t_.pumpWidget(App({.home = Builder({.builder = [=](BuildContext& context) {
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [=] {
                                                 base::unawaited(OrderOnlineSheet::show(
                                                     *c, o.title, o.partNumber, o.query,
                                                     o.description, o.extras));
                                               },
                                               .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("compare-loading"))); }, "the findings");
    t_.pumpAndSettle();
  }
  void press(const std::string& key) {
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }

  MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::unique_ptr<testing::ManagedDatabase> local_;
  WidgetTester t_;
};

TEST_F(OrderOnlineSheetBackendTest, AddToListPutsTheChosenVendorOnThePurchasingList) {
  const std::int64_t part = insertId(
      "insert into public.parts (organization_id, part_number) values ($1, 'PW-14')", {org_});
  const std::int64_t harbor = insertId(
      "insert into public.supplier (organization_id, supplier_name) values ($1, 'Harbor')", {org_});
  sql("insert into public.approved_suppliers (organization_id, supplier_id) values ($1, $2)",
      {org_, s(harbor)});
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, unit_price) "
      "values ($1, $2, $3, 19.5)",
      {org_, s(part), s(harbor)});
  auto inserted = local_->db().insert("local_parts", {{"part_id", "p1"},
                                                      {"part_number", "PW-14"},
                                                      {"description", "Pipe wrench 14 in"},
                                                      {"synced", 1}});
  t_.pumpUntil([&] { return inserted.isReady(); }, "the local part");

  // A blank maker number: the quotes are read for the part number.
  open({.title = "Pipe wrench", .partNumber = "PW-14", .query = "PW-14 pipe wrench",
        .description = "Pipe wrench 14 in", .extras = {.mfgPartNumber = " "}});
  press("finding-add-0");
  t_.pumpUntil([&] { return t_.exists(byKey(ValueKey("choice-vendor-add"))); }, "the choice");
  press("choice-vendor-add");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the purchasing list's answer");
  EXPECT_EQ(t_.snackBarText(),
            "Added to the purchasing list. This vendor is saved for the next purchase of this "
            "part.");
  EXPECT_EQ(value("select string_agg(i.part_id::text || ':' || i.unit_price::float8, ',') from "
                  "public.purchase_request_items i join public.purchase_requests r on r.id = "
                  "i.purchase_request_id where r.organization_id = $1",
                  {org_}),
            s(part) + ":19.5");

  // "Investigate" opens the web search and records its host.
  press("finding-open-1");
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the web search");
  t_.pumpUntil([&] { return !events("affiliate_link_opened").empty(); }, "the usage event");
  const std::string host = PartWebSearch::searchEngineUrl().substr(
      PartWebSearch::searchEngineUrl().find("://") + 3);
  EXPECT_EQ(events("affiliate_link_opened")[0]["url_host"], host);
}

}  // namespace
}  // namespace app
