// The markup rules screen headless over a stand-in service: the explanation and empty texts, the
// editor's starting values, checks and saved rule, the card lines, repricing, deletion and a
// failed load.
#include "app/show/show_pricing_rules_screen.h"

#include <gtest/gtest.h>

#include "app/show/show_pricing_test_stub.h"
#include "app/show/show_test_shots.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// Each test pumps the screen over one StubPricing, sets the stub's fields to choose what the
// backend answers, and then reads either the widget tree or the stub's records. The helpers find
// widgets by the string keys listed in the screen's header, so renaming a key there breaks these
// tests.
class ShowPricingRulesScreenTest : public ::testing::Test {
 protected:
  // The reader handed to the screen looks at markup_ when it is called, so the member has to be
  // set before the pump. The futures here are ready at once, yet the tree still has to settle
  // before the loaded state can be checked.
  void show(double markup = 35) {
    markup_ = markup;
    t_.setWindowSize({900, 1400});
    t_.pumpWidget(App({.home = make<ShowPricingRulesScreen>(
                           &service_, [this] { return base::Future<double>::ready(markup_); })}));
    t_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  // Opens the dropdown with this key and picks an entry. The label may stand on the page as well
  // as in the open menu, so the last match is the one tapped.
  void choose(const std::string& key, const char* label) {
    tapKey(key);
    t_.tap(find::text(label).last());
    t_.pumpAndSettle();
  }
  // Gives the raw text in the field, so a test can tell "30.0" from "30" and can see that a
  // refused entry was left as typed.
  std::string fieldText(const std::string& key) {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // Looks below the keyed widget only, so the same words elsewhere on the page do not count.
  bool shows(const std::string& key, const char* text) {
    return t_.exists(find::descendant(find::byKey(ValueKey(key)), find::text(text)));
  }
  // The toggle's value is dereferenced unchecked: the switch must be on or off, not undecided.
  bool switchOn(const std::string& key) {
    return *t_.props<ToggleProps>(
                  find::descendant(find::byKey(ValueKey(key)), find::byKind("Toggle")))
                .value;
  }

  WidgetTester t_;
  testing::StubPricing service_;
  double markup_ = 35;
};

// The full stop belongs to the expected text: "35%." fails if the screen writes 35.0%. The second
// case shows that a markup of 0 is printed as a real value and not treated as missing.
TEST_F(ShowPricingRulesScreenTest, WithoutRulesEverythingUsesTheCompanyMarkup) {
  for (const auto& [markup, text] : {std::pair{35.0, "35%."}, std::pair{0.0, "0%."}}) {
    show(markup);
    EXPECT_TRUE(t_.exists(find::text("How pricing works")));
    EXPECT_TRUE(t_.exists(find::textContaining(
        "which beats the fallback. With no rule at all, listings use the company markup of " +
        std::string(text))));
    EXPECT_TRUE(t_.exists(
        find::text(std::string("No rules yet. Everything uses the company markup of ") + text)));
  }
}

// Pins what the editor shows before anything is typed. The delta field and the note on the last 90
// days are absent while competitor prices are ignored, and both appear once an undercut strategy
// is chosen, with 5.0 filled in. The example text follows cost times one plus markup: 10 x 1.5 =
// 15.
TEST_F(ShowPricingRulesScreenTest, ANewRuleStartsWithTheDefaults) {
  show();
  tapKey("pricing-add");
  EXPECT_TRUE(t_.exists(find::text("New markup rule")));
  EXPECT_TRUE(shows("rule-scope", "Part type"));
  EXPECT_EQ(fieldText("rule-markup"), "30.0");
  EXPECT_EQ(fieldText("rule-min-margin"), "");
  EXPECT_TRUE(shows("rule-rounding", "No rounding"));
  EXPECT_TRUE(shows("rule-strategy", "Ignore competitor prices"));
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("rule-delta"))));
  EXPECT_FALSE(t_.exists(find::textContaining("last 90 days")));
  EXPECT_TRUE(switchOn("rule-prefer-catalog"));
  EXPECT_TRUE(switchOn("rule-active"));
  EXPECT_TRUE(t_.exists(find::text("A 50% markup on a $10 cost lists at $15.")));
  choose("rule-strategy", "Undercut the lowest price seen");
  EXPECT_EQ(fieldText("rule-delta"), "5.0");
  EXPECT_TRUE(t_.exists(find::textContaining("last 90 days. The margin floor still applies.")));
}

// Walks one open sheet through two refusals and then a save, so it also shows that a refusal
// leaves the sheet usable.
TEST_F(ShowPricingRulesScreenTest, SavingChecksTheMatchAndReadsTheNumbers) {
  show();
  tapKey("pricing-add");
  choose("rule-scope", "Supplier");
  tapKey("rule-save");
  EXPECT_EQ(t_.snackBarText(), "Say which supplier this applies to.");
  EXPECT_TRUE(service_.saved.empty());
  // Gives the refusal message five seconds of test time to leave before the next steps.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("rule-match")), "17");
  // The fallback rule drops the typed match; "abc" stays in the open sheet with the reason under
  // the field, 0 is saved as typed and an empty floor as none.
  choose("rule-scope", "Everything else");
  t_.enterText(find::byKey(ValueKey("rule-markup")), "abc");
  // A name of blanks only; the rule expected further down has no name, so the blanks must not
  // reach the service.
  t_.enterText(find::byKey(ValueKey("rule-name")), "  ");
  tapKey("rule-save");
  EXPECT_TRUE(t_.exists(find::text("Enter a number.")));
  EXPECT_EQ(fieldText("rule-markup"), "abc");
  EXPECT_TRUE(service_.saved.empty());
  t_.enterText(find::byKey(ValueKey("rule-markup")), "0");
  tapKey("rule-save");
  ASSERT_EQ(service_.saved.size(), 1u);
  // Compares the whole record, so the fields not named here must hold their defaults. The supplier
  // "17" typed earlier is therefore gone, and the delta of 5 is saved although competitor prices
  // are ignored.
  EXPECT_EQ(service_.saved[0],
            (ShowPricingRule{.scope = "default", .markupPercent = 0, .marketDeltaPercent = 5}));
  // The sheet is closed and the card comes from the list the stub now holds. With no name, the
  // card takes its scope text as the title.
  EXPECT_FALSE(t_.exists(find::text("New markup rule")));
  EXPECT_TRUE(t_.exists(find::text("Everything else")));
  EXPECT_TRUE(t_.exists(find::text("Cost plus 0%")));
}

// The stub records a rule before it refuses it, so this test looks at the sheet and not at the
// saved list. The typed match and the button's normal label must both be there for a second try.
TEST_F(ShowPricingRulesScreenTest, ARefusedSaveKeepsTheSheetOpen) {
  show();
  tapKey("pricing-add");
  t_.enterText(find::byKey(ValueKey("rule-match")), "fitting");
  service_.failSave = "backend away";
  tapKey("rule-save");
  EXPECT_EQ(t_.snackBarText(), "Could not save: backend away");
  EXPECT_TRUE(t_.exists(find::text("New markup rule")));
  EXPECT_EQ(fieldText("rule-match"), "fitting");
  EXPECT_TRUE(t_.exists(find::text("Save rule")));
}

// Walks the limits from both sides. A markup of -100 would turn a $10 cost into $0 and is refused,
// while -99.5 leaves $0.05 and is saved. An undercut of 100 is still accepted, but 101 would take
// more than the whole competitor price and -1 would go above it.
TEST_F(ShowPricingRulesScreenTest, NumbersThatPriceBelowZeroAreRefused) {
  struct Case {
    const char* markup;
    const char* undercut;  // null: competitor prices ignored
    const char* message;   // null: saved
  } cases[] = {
      {"-100", nullptr, "The markup must be above -100%."},
      {"-150", nullptr, "The markup must be above -100%."},
      {"-99.5", nullptr, nullptr},
      {"10", "101", "Undercut by must be between 0% and 100%."},
      {"10", "-1", "Undercut by must be between 0% and 100%."},
      {"10", "100", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.markup) + " / " + (c.undercut ? c.undercut : "-"));
    // The stub outlives the single case, so its record is emptied; otherwise a rule saved by one
    // case would count in the next.
    service_.saved.clear();
    show();
    tapKey("pricing-add");
    t_.enterText(find::byKey(ValueKey("rule-match")), "fitting");
    t_.enterText(find::byKey(ValueKey("rule-markup")), c.markup);
    if (c.undercut) {
      choose("rule-strategy", "Undercut the lowest price seen");
      t_.enterText(find::byKey(ValueKey("rule-delta")), c.undercut);
    }
    tapKey("rule-save");
    // A refusal has to show under its field, send nothing to the service and keep the sheet open.
    if (c.message) {
      EXPECT_TRUE(t_.exists(find::text(c.message))) << "under its field";
      EXPECT_TRUE(service_.saved.empty());
      EXPECT_TRUE(t_.exists(find::text("New markup rule")));
    } else {
      EXPECT_EQ(service_.saved.size(), 1u);
    }
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
}

// Rule "a" fills in each part of the summary line, which fixes their order: markup, rounding,
// floor, market strategy. Rule "b" has no name, a part type that is not in the list, a rounding
// code the screen does not know and is switched off.
TEST_F(ShowPricingRulesScreenTest, CardsDescribeTheirRules) {
  service_.types = {"fitting", "hose"};
  service_.rules = {{.id = "a",
                     .name = "Fittings at 60%",
                     .scope = "part",
                     .matchValue = "1042",
                     .markupPercent = 60,
                     .minMarginPercent = 25,
                     .rounding = "ends_99",
                     .marketStrategy = "cap_at_market"},
                    {.id = "b",
                     .scope = "part_type",
                     .matchValue = "gone",
                     .markupPercent = 12.5,
                     .rounding = "sideways",
                     .active = false}};
  show();
  EXPECT_TRUE(t_.exists(find::text("Fittings at 60%")));
  EXPECT_TRUE(t_.exists(find::text("One part: 1042")));
  EXPECT_TRUE(t_.exists(
      find::text("Cost plus 60% \u00b7 End in .99 \u00b7 Floor at 25% margin \u00b7 Never price "
                 "above the market")));
  EXPECT_EQ(t_.count(find::text("Part type: gone")), 2u) << "title and scope line";
  // The card rounds 12.5 to a whole 13%, and an unknown rounding code is printed as it is stored.
  EXPECT_TRUE(t_.exists(find::text("Cost plus 13% \u00b7 sideways")));
  EXPECT_TRUE(
      t_.exists(find::descendant(find::byKey(ValueKey("pricing-rule-b")), find::text("Off"))));
  EXPECT_FALSE(
      t_.exists(find::descendant(find::byKey(ValueKey("pricing-rule-a")), find::text("Off"))));
  // A match that is no longer a part type shows an empty choice and is kept on save.
  tapKey("pricing-rule-b");
  EXPECT_TRUE(t_.exists(find::text("Edit markup rule")));
  // "gone" is not among the types the stub offers, so the dropdown must have no value rather than
  // one that matches none of its items.
  EXPECT_EQ(t_.props<DropdownProps>(find::descendant(find::byKey(ValueKey("rule-match-type")),
                                                     find::byKind("Dropdown")))
                .value,
            std::nullopt);
  // The editor keeps the fraction that the card rounds away; taking the card's 13 here would
  // change the rule on the next save.
  EXPECT_EQ(fieldText("rule-markup"), "12.5");
  tapKey("rule-save");
  ASSERT_EQ(service_.saved.size(), 1u);
  EXPECT_EQ(service_.saved[0].id, "b");
  EXPECT_EQ(service_.saved[0].matchValue, "gone");
  EXPECT_EQ(service_.saved[0].rounding, "sideways");
}

// Covers the plural, the singular, the separate sentence for zero and a failure, whose text
// replaces the count. The button must read "Reprice" again after each run, the failed one
// included.
TEST_F(ShowPricingRulesScreenTest, RepriceMessages) {
  show();
  struct Case {
    int count;
    std::string failure, message;
  } cases[] = {{3, "", "Repriced 3 listings."},
               {1, "", "Repriced 1 listing."},
               {0, "", "Every listing was already at the right price."},
               {0, "timeout", "Could not reprice: timeout"}};
  for (const Case& c : cases) {
    service_.repriced = c.count;
    service_.failReprice = c.failure;
    tapKey("pricing-reprice");
    EXPECT_EQ(t_.snackBarText(), c.message);
    EXPECT_TRUE(t_.exists(find::text("Reprice")));
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
}

// The rule has no name, so the question quotes its scope text. After the confirmation the service
// gets the id, and the emptied list brings back the text for no rules.
TEST_F(ShowPricingRulesScreenTest, DeletingAsksFirst) {
  service_.rules = {{.id = "a", .scope = "part_type", .matchValue = "fitting"}};
  show();
  tapKey("pricing-delete-a");
  EXPECT_TRUE(t_.exists(find::text("Delete this rule?")));
  EXPECT_TRUE(t_.exists(find::text(
      "Listings priced by \u201cPart type: fitting\u201d keep their current price until the next "
      "reprice.")));
  tapKey("pricing-delete-confirm");
  EXPECT_EQ(service_.deleted, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(t_.exists(find::textContaining("No rules yet.")));
}

// The stub notes the id even when it refuses, so the proof that the rule survived is its card,
// found by the delete button's key.
TEST_F(ShowPricingRulesScreenTest, AFailedDeleteSaysWhyAndKeepsTheRule) {
  service_.rules = {{.id = "a", .scope = "part_type", .matchValue = "fitting"}};
  service_.failDelete = "backend away";
  show();
  tapKey("pricing-delete-a");
  tapKey("pricing-delete-confirm");
  EXPECT_EQ(t_.snackBarText(), "Could not delete: backend away");
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("pricing-delete-a"))));
}

// The failure is set before the screen is pumped because loading begins with the screen. Clearing
// it first lets the retry succeed through the same call.
TEST_F(ShowPricingRulesScreenTest, AFailedLoadOffersRetry) {
  service_.failList = "offline";
  show();
  EXPECT_TRUE(t_.exists(find::textContaining("offline")));
  service_.failList.clear();
  tapKey("pricing-retry");
  EXPECT_TRUE(t_.exists(find::text("How pricing works")));
}

// Has no expectations of its own: it writes pictures of the list and the open sheet in both
// brightnesses.
TEST_F(ShowPricingRulesScreenTest, PicturesOfTheScreenAndTheSheet) {
  service_.types = {"fitting", "hose"};
  service_.rules = {{.id = "a",
                     .name = "Fittings at 60%",
                     .scope = "part_type",
                     .matchValue = "fitting",
                     .markupPercent = 60,
                     .minMarginPercent = 25,
                     .rounding = "ends_99",
                     .marketStrategy = "cap_at_market"},
                    {.id = "b", .scope = "default", .markupPercent = 35, .active = false}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    AppProps app = testing::themedApp(b);
    // Sets the screen as home here instead of using show(), since the app's properties have to
    // carry the theme of this pass.
    app.home =
        make<ShowPricingRulesScreen>(&service_, [] { return base::Future<double>::ready(35); });
    t_.setWindowSize({900, 760});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    testing::writeShot(t_, "show-pricing-rules", b);
    tapKey("pricing-rule-a");
    testing::writeShot(t_, "show-pricing-rule-sheet", b);
  }
}

}  // namespace
}  // namespace app
