// The trade settings screen headless over quick picks held in memory: the drop-down for a trade
// the catalog lacks, the pricebook offer, the job ID preview and who may edit it, the homeowner
// switch going back when its write is refused, and every edit of the pick list written at once.
#include "app/widgets/trade_settings_screen.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/services/settings/trade_config.h"

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using Texts = std::vector<std::string>;

// The arguments of one saveQuickPicks call, kept together because each save passes the whole list
// with its resources and steps, not just the part that changed.
struct Saved {
  Texts picks;
  QuickPickResourcesMap resources;
  QuickPickStepsMap steps;
};

// The members act as the store: reads return their current values and writes change or record
// them. A test sets them before open() and inspects them after its taps. Each test makes its own
// WidgetTester as a local, so the screen is gone before the members its callbacks use.
class TradeSettingsScreenTest : public ::testing::Test {
 protected:
  // The lambdas are coroutines that reach the fixture through their captured this, which lives in
  // the closure and not in the coroutine frame. The closures must therefore outlive any call still
  // running; here no body has a co_await to suspend at.
  TradeSettingsActions actions() {
    return {
        .primaryTrade = [this]() -> base::Future<std::string> { co_return trade_; },
        .quickPicks = [this]() -> base::Future<Texts> { co_return picks_; },
        .customSteps = [this]() -> base::Future<QuickPickStepsMap> { co_return steps_; },
        .customResources = [this]() -> base::Future<QuickPickResourcesMap> {
          co_return resources_;
        },
        .requireHomeowner = [this]() -> base::Future<bool> { co_return homeowner_; },
        .jobIdSettings = [this]() -> base::Future<JobIdSettings> { co_return ids_; },
        .saveQuickPicks = [this](Texts p, QuickPickResourcesMap r,
                                 QuickPickStepsMap s) -> base::Future<std::optional<std::string>> {
          // Recorded before the store changes, so a test can tell that a save happened at all from
          // what the lists hold now.
          saves_.push_back({p, r, s});
          picks_ = p;
          resources_ = r;
          steps_ = s;
          co_return std::nullopt;
        },
        .setPrimaryTrade = [this](std::string t) -> base::Future<void> {
          trade_ = t;
          // A trade change replaces the list with the catalog's picks and drops the details, since
          // steps and resources are kept under pick names.
          picks_ = TradeConfig::picksFor(t);
          steps_.clear();
          resources_.clear();
          co_return;
        },
        .resetToTradeDefaults = [this]() -> base::Future<void> {
          // Uses the trade in force and leaves trade_ alone, which the reset test checks at its
          // end.
          picks_ = TradeConfig::picksFor(trade_);
          co_return;
        },
        .setRequireHomeowner = [this](bool v) -> base::Future<std::optional<std::string>> {
          // A returned text means refused and is what the screen shows; nullopt means stored. The
          // refusal leaves homeowner_ as it was.
          if (homeownerRefused_) co_return std::string("Could not save the setting.");
          homeowner_ = v;
          co_return std::nullopt;
        },
        .saveJobIdSettings = [this](JobIdSettings s) -> base::Future<std::optional<std::string>> {
          // Only records the call; ids_ keeps its value, so tests look at idSaves_ for the
          // outcome.
          idSaves_.push_back(s);
          co_return std::nullopt;
        },
        .seedPricebook = [this](TradeType t) -> base::Future<int> {
          seeded_.push_back(t);
          // Returns the number of items added. 0 is how the screen learns that the pricebook was
          // already filled; 12 merely has to be above 0.
          co_return pricebookHasItems_ ? 0 : 12;
        },
        .loadResourceCatalog = []() -> base::Future<std::vector<AssignedResource>> {
          co_return std::vector<AssignedResource>{{7, "Bay 1", "work_station"}};
        },
        .canManage = [this] { return canManage_; },
    };
  }
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = TradeSettingsScreen({.actions = actions()})}));
    t.pumpAndSettle();
  }
  static void tap(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  static void type(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
    t.pumpAndSettle();
  }
  // Reads the first Text below the keyed widget, so the key may sit on a wrapper around it.
  static std::string text(WidgetTester& t, const std::string& key) {
    return t
        .props<RawTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("Text")).first())
        .text;
  }
  // Joins every Text inside the snack bar and gives "" when none is showing, which lets a test
  // check for silence with the same call.
  static std::string snackText(WidgetTester& t) {
    std::string s;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      s += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return s;
  }
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
  // Stops at the confirmation question; the caller answers it with trade-change-confirm or
  // trade-change-cancel.
  void chooseTrade(WidgetTester& t, const std::string& key) {
    tap(t, "trade-settings-trade");
    Finder item = find::text(TradeConfig::labelFor(key)).last();
    t.tap(item);
    t.pumpAndSettle();
  }

  // These picks are the starting list for each test that does not replace it, and their order
  // matters: Brakes is at index 1, and Tires is last.
  std::string trade_ = "automotive";
  Texts picks_{"Oil Change", "Brakes", "Tires"};
  QuickPickStepsMap steps_;
  QuickPickResourcesMap resources_;
  bool homeowner_ = false, homeownerRefused_ = false, canManage_ = true, pricebookHasItems_ = false;
  // Left at its defaults, which the screen previews as JOB001.
  JobIdSettings ids_;
  std::vector<Saved> saves_;
  std::vector<JobIdSettings> idSaves_;
  // One entry per seeding call, so an unwanted call shows up as an extra element.
  std::vector<TradeType> seeded_;
};

// Trades without a set and names the catalog lacks, such as carpentry, both give nullopt instead
// of falling back to the general set.
TEST(PricebookStarter, ByTrade) {
  const std::pair<const char*, std::optional<TradeType>> cases[] = {
      {"automotive", TradeType::auto_}, {"landscaping", TradeType::lawnCare},
      {"general", TradeType::general},  {"pest_control", std::nullopt},
      {"renovation", std::nullopt},     {"it_services", std::nullopt},
      {"carpentry", std::nullopt},
  };
  for (const auto& [trade, set] : cases) EXPECT_EQ(pricebookStarterFor(trade), set) << trade;
}

TEST_F(TradeSettingsScreenTest, AStoredTradeTheCatalogLacksLeavesTheDropDownEmpty) {
  trade_ = "carpentry";
  WidgetTester t({.size = {900, 2400}});
  open(t);
  // An unknown trade must not be passed off as General, which would look like a choice somebody
  // had made. The pick list still loads.
  EXPECT_FALSE(t.exists(
      find::descendant(find::byKey(ValueKey("trade-settings-trade")), find::text("General"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-pick-row-Oil Change"))));
}

TEST_F(TradeSettingsScreenTest, ChangingTheTradeResetsPicksAndOffersItsPricebook) {
  WidgetTester t({.size = {900, 2400}});
  open(t);
  // Pest control has no starter set: the list resets and nothing is offered.
  chooseTrade(t, "pest_control");
  tap(t, "trade-change-confirm");
  // Without this check, an offer with nothing behind it could go unnoticed, since the list itself
  // resets correctly.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("trade-pricebook-confirm"))));
  EXPECT_TRUE(t.exists(
      find::byKey(ValueKey("quick-pick-row-" + TradeConfig::picksFor("pest_control").front()))));
  EXPECT_EQ(trade_, "pest_control");

  // Landscaping offers lawn care; a pricebook that already has items says so.
  pricebookHasItems_ = true;
  chooseTrade(t, "landscaping");
  tap(t, "trade-change-confirm");
  tap(t, "trade-pricebook-confirm");
  // Exactly one entry also shows that the earlier change to pest control seeded nothing.
  EXPECT_EQ(seeded_, std::vector<TradeType>{TradeType::lawnCare});
  EXPECT_EQ(snackText(t),
            "Pricebook already has items \u2014 open Finance \u2192 Pricebook \u2192 Load trade "
            "defaults to refresh.");
  waitOutSnackBar(t);

  // Cancelling the question keeps the trade.
  chooseTrade(t, "hvac");
  tap(t, "trade-change-cancel");
  EXPECT_EQ(trade_, "landscaping");
}

TEST_F(TradeSettingsScreenTest, JobIdPreviewAndSave) {
  // The preview tolerates input that saving refuses. Width 0 still shows the number, giving JOB1;
  // width 15 is held to 12, giving JOB and eleven zeros before the 1; a blank next number counts
  // as 1, giving WO0001; a blank prefix is shown as JOB, giving JOB027.
  const struct {
    const char *prefix, *digits, *next, *preview;
  } cases[] = {
      {"JOB", "0", "1", "JOB1"},
      {"JOB", "15", "1", "JOB000000000001"},
      {"WO", "4", "", "WO0001"},
      {"", "3", "27", "JOB027"},
  };
  WidgetTester t({.size = {900, 2400}});
  open(t);
  EXPECT_EQ(text(t, "trade-settings-preview"), "JOB001");
  // One screen serves all the cases, so each sets all three fields and leaves nothing from the
  // case before. The last case's values are the ones saved below.
  for (const auto& c : cases) {
    type(t, "trade-settings-prefix", c.prefix);
    type(t, "trade-settings-digits", c.digits);
    type(t, "trade-settings-next", c.next);
    EXPECT_EQ(text(t, "trade-settings-preview"), c.preview) << c.prefix << c.digits << c.next;
  }
  // A blank prefix goes to the service blank; it is the one to refuse it.
  tap(t, "trade-settings-save-ids");
  ASSERT_EQ(idSaves_.size(), 1u);
  // The JOB seen in the preview is only a display fallback; the saved prefix is the empty text
  // from the field.
  EXPECT_EQ(idSaves_[0], (JobIdSettings{"", 3, 27}));
  EXPECT_EQ(snackText(t), "Job ID settings saved.");
}

// A width of 0 used to be stored as 1, "two" as 3 and a blank next number as 1.
TEST_F(TradeSettingsScreenTest, ANumberingTheFieldsCannotStoreAsTypedIsRefusedUnderThem) {
  // Widths run from 1 to 12, so 13 is the first one too large. Zero, words, fractions, negatives
  // and blanks each have a message of their own.
  const struct {
    const char *field, *typed, *message;
  } cases[] = {
      {"trade-settings-digits", "0", "Zero is not allowed."},
      {"trade-settings-digits", "13", "Use 1 to 12 digits."},
      {"trade-settings-digits", "two", "Enter a number."},
      {"trade-settings-digits", "2.5", "Enter a whole number."},
      {"trade-settings-digits", "", "This field is required."},
      {"trade-settings-next", "-4", "Negative numbers are not allowed."},
      {"trade-settings-next", "0", "Zero is not allowed."},
      {"trade-settings-next", "", "This field is required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
    // A new screen for each case keeps an error or a typed value from the previous one out of the
    // check.
    WidgetTester t({.size = {900, 2400}});
    open(t);
    type(t, c.field, c.typed);
    tap(t, "trade-settings-save-ids");
    const auto& shown = t.props<EditableTextProps>(
        find::descendant(find::byKey(ValueKey(c.field)), find::byKind("EditableText")));
    EXPECT_EQ(shown.decoration.errorText, std::optional<std::string>(c.message));
    // The refused text stays in the field, so the user can correct it instead of finding it
    // replaced.
    EXPECT_EQ(shown.text, c.typed);
    // idSaves_ is shared by all the cases, so a save let through by an earlier one would fail here
    // as well.
    EXPECT_TRUE(idSaves_.empty());
  }
}

TEST_F(TradeSettingsScreenTest, AMemberCannotEditNumberingButCanEditPicks) {
  canManage_ = false;
  WidgetTester t({.size = {900, 2400}});
  open(t);
  // The fields remain visible but disabled, while the save button is left out altogether.
  for (const char* key : {"trade-settings-prefix", "trade-settings-digits", "trade-settings-next"})
    EXPECT_FALSE(t.props<EditableTextProps>(
                      find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
                     .enabled)
        << key;
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("trade-settings-save-ids"))));
  EXPECT_TRUE(t.exists(find::text("Only admins can change the numbering system.")));
  // The restriction covers numbering only: copying a pick is still written, and the copy lands
  // directly after its source.
  tap(t, "quick-pick-copy-Brakes");
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Brakes", "Brakes copy", "Tires"}));
}

TEST_F(TradeSettingsScreenTest, ARefusedHomeownerWriteTurnsTheSwitchBack) {
  for (bool refused : {false, true}) {
    homeownerRefused_ = refused;
    // The accepted pass sets homeowner_ to true, so it has to go back before the second screen
    // loads; otherwise the tap would turn the switch off instead of on.
    homeowner_ = false;
    WidgetTester t({.size = {900, 2400}});
    open(t);
    tap(t, "trade-settings-homeowner");
    // The tap asks for true. Accepted, the switch stays on; refused, it must return to false, and
    // only then is there a message.
    EXPECT_EQ(
        t.props<ToggleProps>(find::descendant(find::byKey(ValueKey("trade-settings-homeowner")),
                                              find::byKind("Toggle")))
            .value,
        !refused);
    EXPECT_EQ(snackText(t), refused ? "Could not save the setting." : "");
  }
}

TEST_F(TradeSettingsScreenTest, AddingRefusesANameAlreadyTaken) {
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "trade-settings-add");
  // Names are compared without outer blanks and without regard to case, so this matches Oil
  // Change, and the message quotes the stored spelling rather than the typed one.
  type(t, "trade-settings-add-field", " oil change ");
  tap(t, "trade-settings-add-confirm");
  EXPECT_EQ(snackText(t), "\"Oil Change\" is already a quick pick.");
  EXPECT_TRUE(saves_.empty());
  waitOutSnackBar(t);

  tap(t, "trade-settings-add");
  type(t, "trade-settings-add-field", "Wipers");
  tap(t, "trade-settings-add-confirm");
  // A new pick goes to the end of the list, unlike a copy, which goes next to its source.
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Brakes", "Tires", "Wipers"}));
}

TEST_F(TradeSettingsScreenTest, TwoCopiesSitInOrderAfterTheirSource) {
  resources_ = {{"Oil Change", {{7, "Bay 1", "work_station"}}}};
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "quick-pick-copy-Oil Change");
  EXPECT_EQ(snackText(t), "Duplicated as Oil Change copy");
  waitOutSnackBar(t);
  tap(t, "quick-pick-copy-Oil Change");
  // Each copy is inserted right after the source, so the second pushes the first one down: copy 2
  // comes before copy. The number is added because the plain copy name is already taken.
  EXPECT_EQ(picks_,
            (Texts{"Oil Change", "Oil Change copy 2", "Oil Change copy", "Brakes", "Tires"}));
  // Resources are duplicated under the copy's own name. Its steps must likewise resolve to those
  // the catalog has for Oil Change, though none were stored for the source.
  EXPECT_EQ(QuickPickResources::resolve(resources_, "Oil Change copy 2").size(), 1u);
  EXPECT_EQ(QuickPickSteps::resolve(steps_, "Oil Change copy", "automotive"),
            TradeConfig::tasksForJobPick("Oil Change", "automotive"));
}

TEST_F(TradeSettingsScreenTest, SwipingRemovesAPickAndItsDetails) {
  steps_ = {{"Brakes", {"Pads"}}};
  WidgetTester t({.size = {900, 2400}});
  open(t);
  // The key holds the position as well as the name, so it fits only while Brakes is second in the
  // list.
  Finder row = find::byKey(ValueKey("pick_1_Brakes")).last();
  t.ensureVisible(row);
  // Moves 700 to the left on a 900 wide screen, far enough to count as a dismissal and not spring
  // back.
  t.drag(row, {-700, 0});
  t.pumpAndSettle();
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Tires"}));
  // Details left behind under the name would come back if a pick called Brakes were added later.
  EXPECT_TRUE(steps_.empty());
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-pick-row-Brakes"))));
}

TEST_F(TradeSettingsScreenTest, DraggingAPickSavesTheNewOrderAtOnce) {
  WidgetTester t({.size = {900, 2400}});
  open(t);
  Finder first = find::byKey(ValueKey("quick-pick-row-Oil Change"));
  t.ensureVisible(first);
  // The drag has to start on the row's first icon, which serves as the handle. Moving 300 down
  // carries the row past both others to the end.
  t.drag(find::descendant(first, find::byKind("Icon")).first(), {0, 300});
  t.pumpAndSettle();
  // Asserted rather than expected, because back() on an empty vector is undefined.
  ASSERT_FALSE(saves_.empty());
  EXPECT_EQ(saves_.back().picks, (Texts{"Brakes", "Tires", "Oil Change"}));
}

TEST_F(TradeSettingsScreenTest, RenamingInTheEditorMovesStepsAndResources) {
  resources_ = {{"Brakes", {{7, "Bay 1", "work_station"}}}};
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "quick-pick-edit-Brakes");
  type(t, "quick-pick-name", "Brake Job");
  tap(t, "quick-pick-save");
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Brake Job", "Tires"}));
  // The resources must move, not be copied: the old name resolves to nothing and the new one to
  // the single bay.
  EXPECT_TRUE(QuickPickResources::resolve(resources_, "Brakes").empty());
  EXPECT_EQ(QuickPickResources::resolve(resources_, "Brake Job").size(), 1u);
  // Saved from the editor, the steps are stored even though they equal the catalog's.
  const auto stored = std::find_if(steps_.begin(), steps_.end(),
                                   [](const auto& e) { return e.first == "Brake Job"; });
  ASSERT_NE(stored, steps_.end());
  // The renamed pick keeps the steps that belonged to Brakes, not whatever the catalog would give
  // for Brake Job.
  EXPECT_EQ(stored->second, TradeConfig::tasksForJobPick("Brakes", "automotive"));
}

TEST_F(TradeSettingsScreenTest, DuplicateInsideTheEditorCopiesAndSaveStillAppliesToTheOriginal) {
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "quick-pick-edit-Tires");
  // This name is only typed so far. The duplicate takes its name from the field, while the
  // original stays Tires in the list until the save.
  type(t, "quick-pick-name", "Tire Rotation");
  tap(t, "quick-pick-duplicate");
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Brakes", "Tires", "Tire Rotation copy"}));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-pick-save"))));  // the editor stays open
  tap(t, "quick-pick-save");
  // The save renames the original in its place and leaves the copy after it untouched.
  EXPECT_EQ(picks_, (Texts{"Oil Change", "Brakes", "Tire Rotation", "Tire Rotation copy"}));
}

TEST_F(TradeSettingsScreenTest, SavingAPickWithEveryStepDeletedStoresNoSteps) {
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "quick-pick-edit-Tires");
  // Deleting step 0 moves the next one up to index 0, so the same key is tapped until no step is
  // left.
  while (t.exists(find::byKey(ValueKey("quick-pick-step-delete-0"))))
    tap(t, "quick-pick-step-delete-0");
  tap(t, "quick-pick-save");
  ASSERT_EQ(steps_.size(), 1u);
  // An entry with an empty list differs from no entry: it records that the pick has no steps, so
  // the row shows 0 steps and not the catalog's.
  EXPECT_EQ(steps_[0], (std::pair<std::string, Texts>{"Tires", {}}));
  EXPECT_TRUE(t.exists(
      find::descendant(find::byKey(ValueKey("quick-pick-row-Tires")), find::text("0 steps"))));
}

TEST_F(TradeSettingsScreenTest, ResetRestoresTheTradesPicksOnlyWhenConfirmed) {
  // Custom is not among the automotive picks, so its row tells whether the reset has run.
  picks_ = {"Custom"};
  WidgetTester t({.size = {900, 2400}});
  open(t);
  tap(t, "trade-settings-reset");
  tap(t, "trade-reset-cancel");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-pick-row-Custom"))));
  tap(t, "trade-settings-reset");
  tap(t, "trade-reset-confirm");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-pick-row-Custom"))));
  EXPECT_TRUE(t.exists(
      find::byKey(ValueKey("quick-pick-row-" + TradeConfig::picksFor("automotive").front()))));
  EXPECT_EQ(trade_, "automotive");
}

}  // namespace
}  // namespace app
