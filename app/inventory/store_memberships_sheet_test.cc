// The store memberships sheet headless: six switches off at first, what a save writes for
// switched-off stores and odd percents, stored discounts shown whole, the store's sign-in page,
// a failed write keeping the sheet open, and a sheet closed without saving answering none.
#include "app/inventory/store_memberships_sheet.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text_field.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;

// Drives the sheet against in-memory preferences and a fake launcher on a local message hub. The
// endpoint and the preferences are process-wide, so TearDown takes them back before the members
// behind them are destroyed.
class StoreMembershipsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    // With no organization the list is kept under the device key that stored() reads.
    AuthService::instance().setOrganizationContext(std::nullopt);
    prefs::Preferences::setInstanceForTesting(store_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    setAppEndpoint(nullptr);
  }

  void open() {
    t_.pumpWidget(App({.home = Builder({.builder = [this](BuildContext& context) {
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [this, c] { base::unawaited(run(*c)); },
                                               .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpAndSettle();
  }
  // Ends only when the sheet closes, so the button starts it without waiting. done_ tells a sheet
  // that is still open from one closed without a list, since result_ is empty in both cases.
  base::Future<void> run(BuildContext& context) {
    done_ = false;
    result_ = co_await showStoreMemberships(context);
    done_ = true;
  }
  // Reads the key unchecked, so call it only after something was written there.
  std::vector<ShopMembership> stored() {
    std::vector<ShopMembership> out;
    for (const auto& m : base::Json::parse(*store_->getString("store_memberships_device")))
      out.push_back(ShopMembership::fromJson(m));
    return out;
  }
  void save() {
    t_.tap(byKey(ValueKey("memberships-save")));
    t_.pumpAndSettle();
  }

  MessageHub hub_;
  // Takes a reference to hub_, so it has to be declared after it.
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  WidgetTester t_;
  bool done_ = false;
  std::optional<std::vector<ShopMembership>> result_;
};

TEST_F(StoreMembershipsSheetTest, AFirstOpeningSavesEveryStoreAsTyped) {
  open();
  EXPECT_TRUE(t_.exists(text("Store memberships")));
  for (const char* id : {"costco", "sams", "amazon", "walmart", "homedepot", "lowes"}) {
    EXPECT_TRUE(t_.exists(byKey(ValueKey(std::string("membership-") + id)))) << id;
    EXPECT_FALSE(t_.exists(byKey(ValueKey(std::string("membership-percent-") + id)))) << id;
  }
  // 15 at Lowe's, then switched off; "x" at Costco; 150 at Amazon.
  t_.tap(byKey(ValueKey("membership-lowes")));
  t_.pumpAndSettle();
  t_.enterText(byKey(ValueKey("membership-percent-lowes")), "15");
  t_.tap(byKey(ValueKey("membership-lowes")));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(byKey(ValueKey("membership-percent-lowes"))));
  for (const auto& [id, typed] : {std::pair{"costco", "x"}, std::pair{"amazon", "150"}}) {
    t_.tap(byKey(ValueKey(std::string("membership-") + id)));
    t_.pumpAndSettle();
    t_.enterText(byKey(ValueKey(std::string("membership-percent-") + id)), typed);
  }
  t_.tap(byKey(ValueKey("membership-shipping-amazon")));
  t_.pumpAndSettle();
  // "x" is refused under its field, not saved as 0; the sheet stays open.
  save();
  EXPECT_FALSE(done_);
  EXPECT_EQ(t_.props<EditableTextProps>(byKey(ValueKey("membership-percent-costco")))
                .decoration.errorText,
            "Enter a number.");
  // A blank percent is allowed and is saved as 0, which lets the second save through.
  t_.enterText(byKey(ValueKey("membership-percent-costco")), "");
  save();

  ASSERT_TRUE(done_);
  ASSERT_TRUE(result_);
  // In the order the sheet lists the stores. The switched-off store keeps its 15, the 150 is taken
  // as typed, and untouched stores are saved with their defaults.
  const std::vector<ShopMembership> want = {
      {.storeId = "costco", .member = true, .discountPercent = 0},
      {.storeId = "sams"},
      {.storeId = "amazon", .member = true, .discountPercent = 150, .freeShipping = true},
      {.storeId = "walmart"},
      {.storeId = "homedepot"},
      {.storeId = "lowes", .member = false, .discountPercent = 15},
  };
  // The caller's answer and the stored text must hold the same list.
  EXPECT_EQ(*result_, want);
  EXPECT_EQ(stored(), want);
  EXPECT_FALSE(t_.exists(text("Store memberships")));
}

TEST_F(StoreMembershipsSheetTest, StoredMembershipsShowAndSignInOpensTheStoresPage) {
  // Written before open(), because the sheet reads the list once, when its state is created. The
  // 12.5 is to show as 13, and the second entry, whose id is no known store, must be passed over.
  base::runUntil(store_->setString(
      "store_memberships_device",
      R"([{"store_id":"homedepot","member":true,"discount_percent":12.5,"free_shipping":true},
          {"store_id":"nowhere","member":true,"discount_percent":9}])"));
  open();
  ASSERT_TRUE(t_.exists(byKey(ValueKey("membership-percent-homedepot"))));
  EXPECT_TRUE(t_.exists(text("13")));
  t_.tap(byKey(ValueKey("membership-signin-homedepot")));
  // The button does not wait for the launch, so the test pumps until the fake has recorded it.
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the sign-in page");
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://www.homedepot.com/auth/view/signin"});
  EXPECT_TRUE(t_.exists(text("Store memberships")));
}

// Switching a store on changes only the sheet's own state; without a save nothing may reach the
// preferences.
TEST_F(StoreMembershipsSheetTest, ClosingWithoutSavingAnswersNone) {
  open();
  t_.tap(byKey(ValueKey("membership-costco")));
  t_.pumpAndSettle();
  t_.tapBarrier();
  t_.pumpAndSettle();
  EXPECT_TRUE(done_);
  EXPECT_FALSE(result_);
  EXPECT_FALSE(store_->containsKey("store_memberships_device"));
}

TEST_F(StoreMembershipsSheetTest, AFailedWriteKeepsTheSheetOpen) {
  // Replaces the preferences from SetUp before the sheet opens. The failed write leaves the save
  // before its pop is reached, so the error is reported, done_ stays false and no list is
  // answered.
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::FailingPreferences>());
  open();
  save();
  EXPECT_EQ(t_.takeErrors(), std::vector<std::string>{"disk full"});
  EXPECT_FALSE(done_);
  EXPECT_TRUE(t_.exists(text("Store memberships")));
}

}  // namespace
}  // namespace app
