// The purchase choice headless: nothing shown when there is nothing to buy, a listing alone, the
// saved vendor against a cheaper one, another vendor selected and the default back, a member
// price typed with its dollar sign, and memberships saved while the dialog is open re-ranking it.
#include "app/inventory/purchase_choice_dialog.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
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
using find::textContaining;

// Can be bought at 24 from a store whose sign-in is known. A test that needs it unbuyable copies
// it and clears isListing.
const InvestigatedPart kListing{.source = "Lowe's",
                                .title = "Pipe wrench 14 in",
                                .url = "https://www.lowes.com/pd/wrench/1",
                                .isListing = true,
                                .price = 24};

// preferred also sets approvedForPart, which together make the vendor the saved one for the part;
// each vendor made here is approved in general.
VendorPrice vendor(std::int64_t id, std::string name, double price, bool preferred = false) {
  return {.supplierId = id,
          .supplierName = std::move(name),
          .approved = true,
          .unitPrice = price,
          .preferred = preferred,
          .approvedForPart = preferred};
}

// Opens the dialog from a real page and keeps its answer. gtest builds a new fixture for each
// test, so the preferences start empty and memberships saved in one test do not reach the next.
class PurchaseChoiceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    AuthService::instance().setOrganizationContext(std::nullopt);
    prefs::Preferences::setInstanceForTesting(store_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    setAppEndpoint(nullptr);
  }

  void open(InvestigatedPart listing, std::vector<VendorPrice> prices) {
    t_.pumpWidget(App({.home = Builder({.builder = [=, this](BuildContext& context) {
                         // Captured by address, since [=] on the reference would copy the context.
                         BuildContext* c = &context;
                         return Scaffold({.body = TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [=, this] {
                                                 // Not awaited: run() is suspended for as long as the
                                                 // dialog is open, and the test has to go on pressing
                                                 // buttons meanwhile.
                                                 base::unawaited(run(*c, listing, prices));
                                               },
                                               .child = Text("Open")})});
                       }})}));
    t_.tap(byKey(ValueKey("open")));
    t_.pumpAndSettle();
  }
  base::Future<void> run(BuildContext& context, InvestigatedPart listing,
                         std::vector<VendorPrice> prices) {
    // Reset at the start because one test opens the dialog twice and checks that it is still open
    // the second time.
    done_ = false;
    // The part id and number are the same throughout; the id is looked for again in the line that
    // comes back.
    result_ = co_await showPurchaseChoice(context, listing, 42, "PW-14", prices);
    done_ = true;
  }
  void press(const char* key) {
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }

  MessageHub hub_;
  // Takes hub_ in its constructor, so it must stay below it.
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  WidgetTester t_;
  bool done_ = false;
  std::optional<PurchaseLine> result_;
};

TEST_F(PurchaseChoiceDialogTest, NothingToBuyShowsNothing) {
  InvestigatedPart search = kListing;
  search.isListing = false;
  // A vendor at price 0 is not ranked and a search result gives no line, so the future is ready at
  // once: done_ is already true though nothing was pressed in a dialog.
  open(search, {vendor(1, "Zero", 0)});
  EXPECT_TRUE(done_);
  EXPECT_FALSE(result_);
  EXPECT_FALSE(t_.exists(text("Add to purchasing list")));
}

TEST_F(PurchaseChoiceDialogTest, AListingAloneOffersItselfAndTheStoresSignIn) {
  // Without vendors there is no chosen vendor, so the sign-in has to come from the listing's
  // source and the vendor button is missing.
  open(kListing, {});
  EXPECT_TRUE(t_.exists(text("Add to purchasing list")));
  EXPECT_TRUE(t_.exists(text("Pipe wrench 14 in")));
  EXPECT_TRUE(t_.exists(text("Sign in to Lowe's")));
  EXPECT_TRUE(t_.exists(textContaining("A higher price can still be the better buy")));
  EXPECT_FALSE(t_.exists(byKey(ValueKey("choice-vendor-add"))));
  press("choice-signin");
  // The link travels over the hub to the fake launcher, so its arrival is waited for.
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the sign-in page");
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://www.lowes.com/u/login"});
  // Opening the sign-in page left the dialog up; this is what closes it.
  press("choice-listing");
  ASSERT_TRUE(done_ && result_);
  EXPECT_EQ(result_->unitPrice, Money::fromDouble(24));
  EXPECT_EQ(result_->affiliateUrl, "https://www.lowes.com/pd/wrench/1");
  EXPECT_EQ(result_->partId, 42);
}

TEST_F(PurchaseChoiceDialogTest, TheSavedVendorAgainstACheaperOneAndAnotherSelected) {
  // Acme at 25 is saved and so proposed, while Harbor at 20 is the cheapest and gets the "Lowest
  // price" note.
  open(kListing, {vendor(1, "Harbor", 20), vendor(2, "Acme", 25, /*preferred=*/true),
                  vendor(3, "Delta", 22)});
  EXPECT_TRUE(t_.exists(text("Saved vendor")));
  EXPECT_TRUE(t_.exists(textContaining("Lowest price: Harbor · $20.00")));
  EXPECT_TRUE(t_.exists(text("Keep the saved vendor")));
  EXPECT_TRUE(t_.exists(text("Add saved vendor")));

  // With nothing picked, the closed list shows this hint, so tapping it opens the menu.
  t_.tap(text("Keep the saved vendor"));
  t_.pumpAndSettle();
  // Found by part of its text, as a vendor's label goes on after the price, for example with
  // "Approved".
  t_.tap(textContaining("Delta · $22.00").last());
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(text("Selected vendor")));
  EXPECT_TRUE(t_.exists(text("Add selected vendor")));

  // The hint is back although Delta was picked, because the list is made anew after each
  // selection.
  t_.tap(text("Keep the saved vendor"));
  t_.pumpAndSettle();
  // With the menu open the text is there twice, as the hint and as the "no value" entry; the last
  // one is the entry, which clears the selection.
  t_.tap(text("Keep the saved vendor").last());
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(text("Saved vendor")));
  press("choice-vendor-add");
  ASSERT_TRUE(result_);
  // Supplier 2 is Acme, so clearing the selection went back to the saved vendor and not to the
  // cheapest.
  EXPECT_EQ(result_->supplierId, 2);
  // A vendor's line is still described by the listing's title.
  EXPECT_EQ(result_->description, "Pipe wrench 14 in");
}

TEST_F(PurchaseChoiceDialogTest, ATypedMemberPriceCountsForBothLines) {
  // Both buttons check the price on their own, so the whole course is run once for each, with the
  // dialog opened again.
  for (const char* button : {"choice-listing", "choice-vendor-add"}) {
    SCOPED_TRACE(button);
    open(kListing, {vendor(1, "Harbor", 20)});
    // A price that is no price above 0 keeps the dialog open with its reason; it used to be
    // passed over for the site's price.
    for (const auto& [typed, why] : {std::pair{"abc", "Enter a number."},
                                     std::pair{"0", "Zero is not allowed."},
                                     std::pair{"-18", "Negative numbers are not allowed."}}) {
      t_.enterText(byKey(ValueKey("choice-member-price")), typed);
      t_.pumpAndSettle();
      press(button);
      EXPECT_FALSE(done_) << typed;
      // The reason is read from the field's own decoration, where validating the form puts it.
      EXPECT_EQ(t_.props<EditableTextProps>(byKey(ValueKey("choice-member-price")))
                    .decoration.errorText,
                why);
    }
    t_.enterText(byKey(ValueKey("choice-member-price")), " $18.50 ");
    t_.pumpAndSettle();
    press(button);
    ASSERT_TRUE(result_);
    // The same 18.50 replaces the listing's 24 and Harbor's 20, so one expectation serves both
    // buttons.
    EXPECT_EQ(result_->unitPrice, Money::fromDouble(18.5));
  }
}

TEST_F(PurchaseChoiceDialogTest, MembershipsSavedWhileOpenRankAgain) {
  // Nobody is saved, so the best price is proposed: Harbor at 19 before Sam's Club at 21.
  open(kListing, {vendor(1, "Harbor", 19), vendor(5, "Sam's Club", 21)});
  EXPECT_TRUE(t_.exists(text("Best price")));
  EXPECT_TRUE(t_.exists(textContaining("Harbor · $19.00")));
  press("choice-memberships");
  press("membership-sams");
  // 10 percent off 21 is 2.10, which leaves 18.90, just under Harbor's 19; a smaller cut such as 5
  // percent (19.95) would not change the order.
  t_.enterText(byKey(ValueKey("membership-percent-sams")), "10");
  press("memberships-save");
  EXPECT_TRUE(t_.exists(textContaining("Sam's Club · $21.00 · Approved · Member $18.90")));
  press("choice-vendor-add");
  ASSERT_TRUE(result_);
  // Nothing was picked by hand, so the proposal moved to the new best vendor by itself, and the
  // line takes the member price.
  EXPECT_EQ(result_->supplierId, 5);
  EXPECT_EQ(result_->unitPrice, Money::fromDouble(18.9));
}

}  // namespace
}  // namespace app
