// The requests inbox headless over stand-in services: tab counts, the actions each record
// offers, the decision and promotion dialogs' results, and a failed load with its retry.
#include "app/show/show_requests_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/show/show_requests_service.h"
#include "app/show/show_storefront_service.h"
#include "app/show/show_test_shots.h"
#include "app/show/show_pricing_rules_screen.h"
#include "app/show/show_pricing_test_stub.h"
#include "app/show/show_product_options_card_test_host.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// One recorded decideFeatureRequest call. The optionals keep a field left blank (nullopt) apart
// from a typed 0, which the tests below tell apart.
struct Decided {
  std::string id, status;
  std::optional<std::string> notes;
  std::optional<double> hours;
  std::optional<std::int64_t> cost;
};
// One recorded promoteToOption call. The price is in cents and is not optional, so a blank price
// and a typed 0 both arrive here as 0.
struct Promoted {
  std::string product, name;
  std::int64_t price;
};

// Serves the three lists from JSON held in memory and records the writes without applying them. A
// request that was just rejected therefore still has its old status in features, and the screen
// goes on offering the actions of that status.
class StubRequests : public ShowRequestsService {
 public:
  std::vector<Json> orders, configurations, features;
  // While this is set, the three list calls all fail with this text as the error; resetting it
  // lets the next load succeed.
  std::optional<std::string> failLists;
  std::vector<Decided> decided;
  std::vector<Promoted> promoted;
  std::vector<std::pair<std::string, std::string>> orderStatuses;

  // Shared by the three list overrides, which pick the record type R. Rows go through the real
  // R::fromRow, so a test can leave fields out and see the defaults the records fill in.
  template <typename R>
  base::Future<std::vector<R>> rows(const std::vector<Json>& source) {
    // The error travels inside the returned future instead of being thrown from the call, the way
    // a failed query would reach the screen.
    if (failLists)
      return base::Future<std::vector<R>>::failed(
          std::make_exception_ptr(std::runtime_error(*failLists)));
    std::vector<R> out;
    for (const Json& r : source) out.push_back(R::fromRow(r));
    return base::Future<std::vector<R>>::ready(std::move(out));
  }
  base::Future<std::vector<ShowOrderRecord>> listOrders() override {
    return rows<ShowOrderRecord>(orders);
  }
  base::Future<std::vector<ShowConfigurationRecord>> listConfigurations() override {
    return rows<ShowConfigurationRecord>(configurations);
  }
  base::Future<std::vector<ShowFeatureRequestRecord>> listFeatureRequests() override {
    return rows<ShowFeatureRequestRecord>(features);
  }
  base::Future<void> decideFeatureRequest(std::string id, std::string status,
                                          std::optional<std::string> notes,
                                          std::optional<double> hours,
                                          std::optional<std::int64_t> cost) override {
    decided.push_back({id, status, notes, hours, cost});
    return base::readyFuture();
  }
  // Records product, name and price; the request itself and the description are dropped, so no
  // test here can check them.
  base::Future<void> promoteToOption(ShowFeatureRequestRecord, std::string product,
                                     std::string name, std::int64_t price,
                                     std::optional<std::string>) override {
    promoted.push_back({product, name, price});
    return base::readyFuture();
  }
  base::Future<void> setOrderStatus(std::string id, std::string status) override {
    orderStatuses.emplace_back(id, status);
    return base::readyFuture();
  }
};

class StubStore : public ShowStorefrontService {
 public:
  std::vector<Json> products, options, upserts;
  base::Future<std::vector<Json>> listProductsForStaff() override {
    return base::Future<std::vector<Json>>::ready(products);
  }
  base::Future<std::vector<Json>> listOptionsOrFail(std::string) override {
    return base::Future<std::vector<Json>>::ready(options);
  }
  base::Future<void> upsertOption(Json fields) override {
    upserts.push_back(std::move(fields));
    return base::readyFuture();
  }
};

// Holds the tester and both stubs. The stubs are handed to the screen by address, so a test can
// change their rows while the screen is mounted and the next load sees the change.
class ShowRequestsScreenTest : public ::testing::Test {
 protected:
  // Mounts the screen and settles, so the stubs' ready futures have been delivered before a test
  // looks. Tests fill the stubs before calling it; calling it again is how they show changed rows.
  void show() {
    t_.setWindowSize({1000, 1600});
    t_.pumpWidget(
        App({.home = make<ShowRequestsScreen>(ShowRequestsServices{&requests_, &store_})}));
    t_.pumpAndSettle();
  }
  // Reads the tab labels as drawn, counts included, in the order findAll returns them. The cast
  // relies on elements of kind "Text" being render elements that carry RawTextProps.
  std::vector<std::string> tabs() {
    std::vector<std::string> out;
    for (Element* e : t_.findAll(
             find::descendant(find::byKey(ValueKey("show-requests-tabs")), find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }
  // Matches part of the label because the counts vary: "Orders (" finds "Orders (1)" as well as
  // "Orders (0)". An index other than 1 or 2 goes to the orders tab.
  void tab(int index) {
    t_.tap(find::textContaining(index == 1   ? "Configurations"
                                : index == 2 ? "Feature requests"
                                             : "Orders ("));
    t_.pumpAndSettle();
  }
  bool has(const std::string& key) { return t_.exists(find::byKey(ValueKey(key))); }

  WidgetTester t_;
  StubRequests requests_;
  StubStore store_;
};

// The first two tabs count their rows, while the third counts requests still awaiting a decision
// and drops the number at zero. Approved plus rejected gives a bare "Feature requests"; adding a
// quoted one makes it "Feature requests (1)".
TEST_F(ShowRequestsScreenTest, TabsCountOrdersConfigurationsAndUndecidedRequests) {
  // A row without a single field still has to count as an order, hence "Orders (1)".
  requests_.orders = {Json::object()};
  requests_.features = {{{"status", "approved"}}, {{"status", "rejected"}}};
  show();
  EXPECT_EQ(tabs(),
            (std::vector<std::string>{"Orders (1)", "Configurations (0)", "Feature requests"}));
  tab(2);
  EXPECT_EQ(t_.count(find::text("Approved")), 1u);
  requests_.features.push_back({{"status", "quoted"}});
  show();
  EXPECT_EQ(tabs().back(), "Feature requests (1)");
}

// The table lists which of three buttons each status shows. A cancelled order can still be
// fulfilled and a fulfilled one cancelled, while "paid" rules out going back to reviewing. The
// status "paid" is separate from payment_status, which the first row sets without losing a button.
TEST_F(ShowRequestsScreenTest, EachOrderOffersTheStepsItsStatusAllows) {
  struct Case {
    const char* status;
    bool reviewing, fulfilled, cancel;
  } cases[] = {{"new", true, true, true},
               {"reviewing", true, true, true},
               {"fulfilled", false, false, true},
               {"cancelled", false, true, false},
               {"paid", false, true, true}};
  // The status doubles as the id, so the button keys can be built from it: the "new" order's
  // buttons are "order-new-reviewing" and so on.
  for (const Case& c : cases) requests_.orders.push_back({{"id", c.status}, {"status", c.status}});
  // The second item has neither name nor quantity and is expected as "1 × Item": the quantity
  // falls back to 1, and the sku does not stand in for the name.
  requests_.orders[0]["show_order_items"] = {{{"name", "Press"}, {"quantity", 2}}, {{"sku", "x"}}};
  requests_.orders[0]["shipping_address"] = {{"city", "Reno"}, {"region", "NV"}};
  requests_.orders[0]["payment_status"] = "paid";
  requests_.orders[0]["reference_code"] = "R-1";
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string k = std::string("order-") + c.status + "-";
    EXPECT_EQ(has(k + "reviewing"), c.reviewing);
    EXPECT_EQ(has(k + "fulfilled"), c.fulfilled);
    EXPECT_EQ(has(k + "cancelled"), c.cancel);
  }
  EXPECT_TRUE(t_.exists(find::text("2 \u00d7 Press")));
  EXPECT_TRUE(t_.exists(find::text("1 \u00d7 Item")));
  // The address has no street line, and the parts that exist are joined without a leading comma.
  EXPECT_TRUE(t_.exists(find::text("Reno, NV")));
  // The row sets no field for "Quote", so that word is what the screen shows by default; the
  // status and payment status follow as labels.
  EXPECT_TRUE(t_.exists(find::text("R-1 \u00b7 Quote \u00b7 New \u00b7 Paid")));
  t_.tap(find::byKey(ValueKey("order-new-fulfilled")));
  t_.pumpAndSettle();
  EXPECT_EQ(requests_.orderStatuses,
            (std::vector<std::pair<std::string, std::string>>{{"new", "fulfilled"}}));
}

// Follows one quoted request through a rejection and then an approval, to show that the dialog's
// fields depend on the decision and how typed text becomes stored values.
TEST_F(ShowRequestsScreenTest, DecisionsAndTheQuotedRequest) {
  requests_.features = {
      {{"id", "q"}, {"status", "quoted"}, {"reference_code", "FR-1"}, {"title", "Forks"}}};
  show();
  tab(2);
  for (const char* s : {"approved", "rejected", "engineering_review", "needs_info"})
    EXPECT_TRUE(has(std::string("feature-q-") + s)) << s;
  // A quoted request cannot go to the catalog yet; the approved ones in the tests below do offer
  // that button.
  EXPECT_FALSE(has("feature-q-catalog"));
  t_.tap(find::byKey(ValueKey("feature-q-rejected")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Decline request")));
  // Declining asks for notes but not for an estimate, which is why hours and cost must come back
  // as nullopt and not as 0.
  EXPECT_FALSE(has("decision-hours"));
  t_.enterText(find::byKey(ValueKey("decision-notes")), "  Not feasible ");
  t_.tap(find::byKey(ValueKey("decision-save")));
  t_.pumpAndSettle();
  ASSERT_EQ(requests_.decided.size(), 1u);
  // Comparing the optional with a string also fails when no notes were stored, so this checks both
  // presence and the trimming of the outer spaces.
  EXPECT_EQ(requests_.decided[0].notes, "Not feasible");
  EXPECT_FALSE(requests_.decided[0].hours);
  EXPECT_FALSE(requests_.decided[0].cost);
  EXPECT_EQ(t_.snackBarText(),
            "Marked FR-1 as rejected. Anyone your rules target has been notified.");
  // Possible on the same card because the stub left the request's status at "quoted".
  t_.tap(find::byKey(ValueKey("feature-q-approved")));
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("decision-hours")), "12");
  t_.enterText(find::byKey(ValueKey("decision-cost")), "1850.555");
  t_.tap(find::byKey(ValueKey("decision-save")));
  t_.pumpAndSettle();
  ASSERT_EQ(requests_.decided.size(), 2u);
  EXPECT_EQ(requests_.decided[1].hours, 12.0);
  // 1850.555 dollars is 185055.5 cents, expected as 185056. Cutting off the fraction would give
  // 185055.
  EXPECT_EQ(requests_.decided[1].cost, 185056);
}

// The estimate in cents feeds two places: 18500 is shown as "$185.00" on the card and prefilled as
// "185.00" in the dialog's price field.
TEST_F(ShowRequestsScreenTest, PromotionAsksForAProductAndReadsThePrice) {
  requests_.features = {{{"id", "a"},
                         {"status", "approved"},
                         {"title", "Forks"},
                         {"estimated_cost_cents", 18500},
                         {"estimated_hours", 12.0}}};
  show();
  tab(2);
  EXPECT_TRUE(t_.exists(find::text("12.0 h \u00b7 $185.00")));
  t_.tap(find::byKey(ValueKey("feature-a-catalog")));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::text("Add to catalog")) && has("promote-add"))
      << "no catalog, no dialog";
  // Products are added after the screen was mounted and with no new show(), so the second tap
  // opens the dialog only if the screen asks for the catalog at the tap.
  store_.products = {{{"id", "m1"}, {"name", "Press"}}};
  t_.tap(find::byKey(ValueKey("feature-a-catalog")));
  t_.pumpAndSettle();
  ASSERT_TRUE(has("promote-add"));
  EXPECT_TRUE(
      t_.exists(find::descendant(find::byKey(ValueKey("promote-price")), find::text("185.00"))));
  // A price that is no number stays in the open dialog with the reason; a blank one is no price.
  t_.enterText(find::byKey(ValueKey("promote-price")), "abc");
  t_.tap(find::byKey(ValueKey("promote-add")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Enter a number.")));
  EXPECT_TRUE(has("promote-add"));
  EXPECT_TRUE(requests_.promoted.empty());
  t_.enterText(find::byKey(ValueKey("promote-price")), "");
  t_.tap(find::byKey(ValueKey("promote-add")));
  t_.pumpAndSettle();
  ASSERT_EQ(requests_.promoted.size(), 1u);
  // The test picks no product and edits no name: the first comes preselected from the catalog, the
  // second from the request's title.
  EXPECT_EQ(requests_.promoted[0].product, "m1");
  EXPECT_EQ(requests_.promoted[0].name, "Forks");
  EXPECT_EQ(requests_.promoted[0].price, 0);
  EXPECT_EQ(t_.snackBarText(), "Added to your catalog.");
}

// The Show area's forms, each number field given "ten", "-1", "0" and nothing: what a field
// allows is stored as typed, anything else is refused under the field with the dialog open.
TEST_F(ShowRequestsScreenTest, TheShowFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  using ui::testing::SavedNumber;
  using ui::testing::SweepScreen;
  // One approved request serves two of the forms, since it offers both the approve decision and
  // the catalog button.
  requests_.features = {{{"id", "a"}, {"status", "approved"}, {"title", "Forks"}}};
  store_.products = {{{"id", "m1"}, {"name", "Press"}}};
  const auto press = [](const char* key) {
    return [key](WidgetTester& t) {
      t.tap(find::byKey(ValueKey(key)));
      t.pumpAndSettle();
    };
  };
  // Presses a save, keeping what the field held when it was pressed.
  const auto pressHolding = [](const char* key, const char* field, std::string* typed) {
    // The text is read before the tap because a successful save closes the dialog and the field
    // goes with it. The string behind typed must outlive the returned function, so it is declared
    // ahead of the form that uses it.
    return [key, field, typed](WidgetTester& t) {
      *typed = t.props<EditableTextProps>(find::descendant(find::byKey(ValueKey(field)),
                                                           find::byKind("EditableText")))
                   .text;
      t.tap(find::byKey(ValueKey(key)));
      t.pumpAndSettle();
    };
  };
  // Brings stored cents back to the dollars that were typed, 1850 cents to 18.5, and keeps nullopt
  // as a blank instead of turning it into 0.
  const auto dollars = [](std::optional<std::int64_t> cents) {
    return SavedNumber{cents ? std::optional<double>(static_cast<double>(*cents) / 100)
                             : std::nullopt};
  };
  const SweepScreen approve{
      .name = "approve request",
      .fields = {"Est. hours", "Est. cost"},
      .open =
          [&]() -> WidgetTester& {
            // Without clearing, a refused value would look saved, because saved() would find the
            // record of the previous run.
            requests_.decided.clear();
            show();
            tab(2);
            t_.tap(find::byKey(ValueKey("feature-a-approved")));
            t_.pumpAndSettle();
            return t_;
          },
      .save = press("decision-save"),
      .saved = [&](const std::string& label) -> std::optional<SavedNumber> {
        // Two kinds of empty are in play: an outer nullopt means nothing was saved, while a
        // SavedNumber holding nullopt means the form was saved with that field blank.
        if (requests_.decided.empty()) return std::nullopt;
        const Decided& d = requests_.decided.back();
        return label == "Est. hours" ? SavedNumber{d.hours} : dollars(d.cost);
      }};
  // A blank price is stored as no price, 0 cents.
  std::string typedPrice;
  const SweepScreen promote{
      .name = "add to catalog",
      .fields = {"Price"},
      .open =
          [&]() -> WidgetTester& {
            requests_.promoted.clear();
            show();
            tab(2);
            t_.tap(find::byKey(ValueKey("feature-a-catalog")));
            t_.pumpAndSettle();
            return t_;
          },
      .save = pressHolding("promote-add", "promote-price", &typedPrice),
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        if (requests_.promoted.empty()) return std::nullopt;
        const std::int64_t cents = requests_.promoted.back().price;
        // Cents alone cannot separate blank from zero, so the typed text decides: "" with 0 cents
        // reports a blank, "0" with 0 cents reports the number 0.
        return typedPrice.empty() && cents == 0 ? SavedNumber{} : dollars(cents);
      }};
  int changes = 0;
  std::string typedOption;
  const SweepScreen option{
      .name = "new option",
      .fields = {"Price"},
      .open =
          [&]() -> WidgetTester& {
            store_.upserts.clear();
            t_.setWindowSize({1280, 720});
            t_.pumpWidget(App({.home = make<testing::OptionsCardHost>(&store_, "p1", nullptr,
                                                                       &changes)}));
            t_.pumpAndSettle();
            t_.tap(find::byKey(ValueKey("options-add")));
            t_.pumpAndSettle();
            // The sweep varies the price alone, so the name is filled in here to keep it from
            // being what decides whether the save goes through.
            t_.enterText(find::byKey(ValueKey("option-name")), "Light bar");
            return t_;
          },
      .save = pressHolding("option-save", "option-price", &typedOption),
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        if (store_.upserts.empty()) return std::nullopt;
        // A missing price_cents reads as 0 and is then told apart from a typed zero by
        // typedOption, as in the promotion form.
        const std::int64_t cents = store_.upserts.back().value("price_cents", std::int64_t{0});
        return typedOption.empty() && cents == 0 ? SavedNumber{} : dollars(cents);
      }};
  // The rule form's functions capture this by reference, so it has to live until the sweep at the
  // end of the test is done.
  testing::StubPricing pricing;
  const SweepScreen rule{
      .name = "markup rule",
      .fields = {"Markup on cost", "Never go below this margin (optional)"},
      .open =
          [&]() -> WidgetTester& {
            pricing.saved.clear();
            t_.setWindowSize({900, 1400});
            t_.pumpWidget(App({.home = make<ShowPricingRulesScreen>(
                                   &pricing, [] { return base::Future<double>::ready(35); })}));
            t_.pumpAndSettle();
            t_.tap(find::byKey(ValueKey("pricing-add")));
            t_.pumpAndSettle();
            t_.enterText(find::byKey(ValueKey("rule-match")), "fitting");
            return t_;
          },
      .save = press("rule-save"),
      .saved = [&](const std::string& label) -> std::optional<SavedNumber> {
        if (pricing.saved.empty()) return std::nullopt;
        const ShowPricingRule& r = pricing.saved.back();
        // The label must match the text in fields exactly; anything else is answered with the
        // minimum margin.
        return label == "Markup on cost" ? SavedNumber{r.markupPercent}
                                         : SavedNumber{r.minMarginPercent};
      }};
  // An empty problem list is a pass. The form's name is added to the failure because the four
  // forms share this one check.
  for (const SweepScreen* form :
       std::vector<const SweepScreen*>{&approve, &promote, &option, &rule})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

// The error text must replace the empty-list text, otherwise an outage would read as an inbox
// without orders. After the retry the same empty list is allowed to say "No orders yet".
TEST_F(ShowRequestsScreenTest, AFailedLoadSaysSoAndRetries) {
  requests_.failLists = "backend away";
  show();
  EXPECT_TRUE(t_.exists(find::text("Could not load requests: backend away")));
  EXPECT_FALSE(t_.exists(find::text("No orders yet")));
  requests_.failLists.reset();
  t_.tap(find::byKey(ValueKey("show-requests-retry")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("No orders yet")));
}

// Checks no values: it writes six pictures, three tabs in light and dark. The rows mix full and
// sparse records, such as an order with no contact name but an email, so the fallbacks are in the
// pictures too.
TEST_F(ShowRequestsScreenTest, PicturesOfTheThreeTabs) {
  requests_.orders = {
      {{"id", "o1"},
       {"reference_code", "SO-1042"},
       {"contact_name", "Ann Lee"},
       {"company_name", "Acme"},
       {"total_cents", 5840000},
       {"payment_status", "paid"},
       {"show_order_items", {{{"name", "Showroom press"}, {"quantity", 1}}}},
       {"shipping_address", {{"line1", "1 Main St"}, {"city", "Reno"}, {"region", "NV"}}}},
      {{"id", "o2"},
       {"reference_code", "SO-1041"},
       {"status", "reviewing"},
       {"contact_email", "buyer@example.com"},
       {"total_cents", 64000}}};
  requests_.configurations = {{{"id", "c1"},
                               {"reference_code", "CF-77"},
                               {"machine_name", "Servo press"},
                               {"quantity", 2},
                               {"total_price_cents", 8400000},
                               {"contact_name", "Bo"},
                               {"option_summary", {{{"name", "120 ton"}}, {{"name", "Full cage"}}}},
                               {"contact_email", "bo@example.com"}}};
  requests_.features = {{{"id", "f1"},
                         {"reference_code", "FR-9"},
                         {"title", "Longer forks"},
                         {"status", "approved"},
                         {"decision_notes", "Fits the frame."},
                         {"estimated_hours", 12.0},
                         {"estimated_cost_cents", 185000}},
                        {{"id", "f2"},
                         {"reference_code", "FR-8"},
                         {"title", "Blue paint"},
                         {"status", "needs_info"},
                         {"requester_name", "Cy"}}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    AppProps app = testing::themedApp(b);
    app.home = make<ShowRequestsScreen>(ShowRequestsServices{&requests_, &store_});
    t_.setWindowSize({900, 900});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    for (int i = 0; i < 3; ++i) {
      // The first tab is tapped as well, so the dark pass starts on Orders even if the light pass
      // left the third tab selected.
      tab(i);
      testing::writeShot(t_, "show-requests-" + std::to_string(i + 1), b);
    }
  }
}

}  // namespace
}  // namespace app
