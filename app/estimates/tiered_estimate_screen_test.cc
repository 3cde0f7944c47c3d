// The good / better / best editor headless on the app's router, with its pricebook and its save
// in the test's hands: the 900-pixel rule, the add line dialog, copying a tier, the date label and
// what a save sends, refuses and leaves behind.
#include "app/estimates/tiered_estimate_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

struct Save {
  std::int64_t clientId;
  std::optional<std::int64_t> jobId;
  std::optional<std::string> notes;
  std::map<std::string, std::string> names;
  std::map<EstimateTier, TierItems> lines;
  std::optional<base::DateTime> validUntil;
};

ServiceItem pricebookItem(std::string name, std::string category, const char* price) {
  ServiceItem item;
  item.id = 5;
  item.name = std::move(name);
  item.category = std::move(category);
  item.basePrice = *Money::parse(price);
  return item;
}

struct Fakes {
  std::vector<ServiceItem> pricebook{pricebookItem("Drain clean", "Plumbing", "149.5")};
  std::vector<Save> saves;
  std::exception_ptr failure;
  // A save that waits for the test.
  std::optional<base::Completer<std::int64_t>> pending;

  TieredEstimateServices services() {
    return {.pricebook =
                [this] { return base::Future<std::vector<ServiceItem>>::ready(pricebook); },
            .create = [this](std::int64_t clientId, std::optional<std::int64_t> jobId,
                             std::optional<std::string> notes,
                             std::map<std::string, std::string> names,
                             std::map<EstimateTier, TierItems> lines,
                             std::optional<base::DateTime> validUntil) {
              saves.push_back({clientId, jobId, std::move(notes), std::move(names),
                               std::move(lines), validUntil});
              if (failure) return base::Future<std::int64_t>::failed(failure);
              if (pending) return pending->future();
              return base::Future<std::int64_t>::ready(77);
            }};
  }
};

struct TieredHarness : testing::RouterHarness {
  Fakes fakes;
  explicit TieredHarness(double width = 1280) : RouterHarness("/estimates") {
    settle();
    t.setWindowSize({width, 800});
    TieredEstimateServices::setForTesting(fakes.services());
  }
  ~TieredHarness() { TieredEstimateServices::setForTesting(std::nullopt); }

  void openEditor(const std::string& query = "?clientId=4") {
    open("/create-tiered-estimate" + query);
  }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // Adds a line through the dialog; empty texts leave the field cleared.
  void addLine(const char* tier, const std::string& description, const std::string& qty = "1",
               const std::string& price = "10") {
    tapKey(std::string("tiered-add-") + tier);
    type("tiered-line-description", description);
    type("tiered-line-qty", qty);
    type("tiered-line-price", price);
    tapKey("tiered-line-add");
  }
  std::string text(const std::string& key) { return t.props<RawTextProps>(byKey(ValueKey(key))).text; }
  std::optional<std::string> errorUnder(const std::string& key) {
    return t.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.errorText;
  }
  std::vector<std::string> descriptions(const TierItems& items) {
    std::vector<std::string> out;
    for (const auto& l : items.lines) out.push_back(l.description);
    return out;
  }
};

TEST(TieredEstimateScreenTest, NineHundredPixelsSetTheColumnsSideBySideNarrowerTabs) {
  for (double width : {899.0, 900.0}) {
    SCOPED_TRACE(width);
    TieredHarness h(width);
    h.openEditor();
    const bool wide = width >= kTieredWideWidth;
    EXPECT_EQ(h.hasKey("tiered-columns"), wide);
    EXPECT_EQ(h.hasKey("tiered-tabs"), !wide);
    EXPECT_TRUE(h.shows("Good / Better / Best Estimate"));
    if (wide) {
      // Better stands out in the brand green; the others keep the theme's thin outline.
      const auto better = h.t.props<ContainerProps>(byKey(ValueKey("tiered-column-better")));
      ASSERT_TRUE(better.decoration && better.decoration->border);
      EXPECT_EQ(better.decoration->border->top->width, 2);
      EXPECT_EQ(better.decoration->border->top->color, Color(0xff4b986c));
      const auto good = h.t.props<ContainerProps>(byKey(ValueKey("tiered-column-good")));
      EXPECT_EQ(good.decoration->border->top->width, 1);
    } else {
      // Each tab shows the name as typed and the tier's total, at every rebuild.
      h.addLine("good", "Tune-up", "2", "45");
      h.type("tiered-name-good", "Basic plan");
      h.settle();
      EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey("tiered-tab-good")), find::text("Basic plan"))));
      EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey("tiered-tab-good")), find::text("$90.00"))));
      EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey("tiered-tab-best")), find::text("$0.00"))));
    }
    EXPECT_TRUE(h.t.takeErrors().empty());
  }
}

// A blank description used to leave the dialog without a word, and "abc" or nothing in the
// quantity or the price to add a line of 1 × $0.00.
TEST(TieredEstimateScreenTest, TheAddLineDialogRefusesUnderItsFieldsWhatItCannotAdd) {
  TieredHarness h;
  h.openEditor();
  h.tapKey("tiered-add-good");
  for (const auto& [description, qty, price] :
       std::vector<std::array<const char*, 3>>{{"   ", "abc", "x1"}, {"Tune-up", "0", ""}}) {
    h.type("tiered-line-description", description);
    h.type("tiered-line-qty", qty);
    h.type("tiered-line-price", price);
    h.tapKey("tiered-line-add");
    EXPECT_TRUE(h.hasKey("tiered-line-dialog"));
    EXPECT_EQ(h.field("tiered-line-qty"), qty);
  }
  EXPECT_EQ(h.errorUnder("tiered-line-description"), std::nullopt);
  EXPECT_EQ(h.errorUnder("tiered-line-qty"), "Zero is not allowed.");
  EXPECT_EQ(h.errorUnder("tiered-line-price"), "This field is required.");
  h.type("tiered-line-description", "  ");
  h.tapKey("tiered-line-add");
  EXPECT_EQ(h.errorUnder("tiered-line-description"), "This field is required.");
  h.tapKey("tiered-line-cancel");
  EXPECT_FALSE(h.hasKey("tiered-line-dialog"));
  EXPECT_TRUE(h.hasKey("tiered-empty-good"));
}

TEST(TieredEstimateScreenTest, TheAddLineDialogTakesTrimmedTextsAndNumbersAsTyped) {
  TieredHarness h;
  h.openEditor();
  struct Case {
    const char *qty, *price, *shown, *amount;
  } cases[] = {
      {"2", "$12.50", "2.0 × $12.50", "$25.00"},
      {"1.5", "10", "1.5 × $10.00", "$15.00"},
  };
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + " / " + c.price);
    h.addLine("good", "  Line " + std::to_string(line) + " ", c.qty, c.price);
    const std::string row = "tiered-line-good-" + std::to_string(line);
    EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey(row)), find::text("Line " + std::to_string(line)))));
    EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey(row)), find::text(c.shown))));
    EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey(row)), find::text(c.amount))));
    ++line;
  }
  EXPECT_EQ(h.text("tiered-total-good"), "$40.00");
  // A pick from the pricebook fills the fields, which stay editable.
  h.tapKey("tiered-add-better");
  EXPECT_TRUE(h.shows("From pricebook:"));
  EXPECT_TRUE(h.shows("Or enter manually:"));
  h.tapKey("tiered-line-item-0");
  EXPECT_EQ(h.field("tiered-line-description"), "Drain clean");
  EXPECT_EQ(h.field("tiered-line-price"), "149.50");
  EXPECT_EQ(h.field("tiered-line-qty"), "1");
  h.type("tiered-line-qty", "2");
  h.tapKey("tiered-line-add");
  EXPECT_EQ(h.text("tiered-total-better"), "$299.00");
  // The close button removes the line at once.
  h.tapKey("tiered-line-good-0-remove");
  EXPECT_EQ(h.text("tiered-total-good"), "$15.00");
  EXPECT_FALSE(h.hasKey("tiered-line-good-1"));
}

TEST(TieredEstimateScreenTest, WithoutAPricebookOnlyManualEntryIsOffered) {
  TieredHarness h;
  h.fakes.pricebook.clear();
  h.openEditor();
  h.tapKey("tiered-add-good");
  EXPECT_FALSE(h.shows("From pricebook:"));
  EXPECT_TRUE(h.hasKey("tiered-line-description"));
}

TEST(TieredEstimateScreenTest, CopyPreviousTierReplacesTheTargetWithItsNeighbour) {
  TieredHarness h;
  h.openEditor();
  EXPECT_FALSE(h.hasKey("tiered-copy-good"));
  h.addLine("good", "g1");
  h.addLine("better", "b1", "1", "20");
  h.addLine("better", "b2", "1", "30");
  h.addLine("best", "old best", "1", "999");
  h.tapKey("tiered-copy-best");
  EXPECT_EQ(h.text("tiered-total-best"), "$50.00");
  EXPECT_FALSE(h.shows("old best"));
  // The copy is its own: removing from better leaves best as it was.
  h.tapKey("tiered-line-better-0-remove");
  EXPECT_EQ(h.text("tiered-total-best"), "$50.00");
  h.tapKey("tiered-copy-better");
  EXPECT_EQ(h.text("tiered-total-better"), "$10.00");
}

TEST(TieredEstimateScreenTest, TheValidUntilLabelHasNoLeadingZeros) {
  EXPECT_EQ(tieredValidUntilLabel(base::DateTime::local(2027, 3, 7)), "Until 3/7");
  EXPECT_EQ(tieredValidUntilLabel(base::DateTime::local(2027, 12, 25, 23, 59)), "Until 12/25");
  TieredHarness h;
  h.openEditor();
  EXPECT_TRUE(h.shows("Valid until"));
}

TEST(TieredEstimateScreenTest, ASaveSendsTrimmedNamesAndNotesAndOpensTheDetailInItsPlace) {
  TieredHarness h;
  h.openEditor("?clientId=4&jobId=12");
  h.tapKey("tiered-save");
  EXPECT_EQ(h.t.snackBarText(), "Add at least one item to the Good tier.");
  EXPECT_TRUE(h.fakes.saves.empty());
  h.waitOutSnackBar();

  h.addLine("good", "g1", "2", "50");
  h.addLine("best", "x1", "1", "300");
  h.type("tiered-name-good", "  Basic  ");
  h.type("tiered-name-better", "   ");
  const std::string hostile = std::string(250, 'n') + "\"q\" " + std::string(246, 'n');
  h.type("tiered-name-best", hostile);
  h.type("tiered-notes", "  __TIERS__:{} typed by hand\nsecond line  ");
  h.tapKey("tiered-save");
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const Save& s = h.fakes.saves.front();
  EXPECT_EQ(s.clientId, 4);
  EXPECT_EQ(s.jobId, 12);
  EXPECT_EQ(s.names, (std::map<std::string, std::string>{
                         {"good", "Basic"}, {"better", "Better"}, {"best", hostile}}));
  EXPECT_EQ(s.notes, "__TIERS__:{} typed by hand\nsecond line");
  ASSERT_EQ(s.lines.size(), 2u) << "an empty tier is left out";
  EXPECT_EQ(h.descriptions(s.lines.at(EstimateTier::good)), std::vector<std::string>{"g1"});
  EXPECT_EQ(s.lines.at(EstimateTier::best).total(), Money::fromInt(300));
  EXPECT_FALSE(s.validUntil);
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=77"}));
}

TEST(TieredEstimateScreenTest, WhileSavingTheButtonWaitsAndAFailureKeepsEverything) {
  TieredHarness h;
  h.fakes.pending.emplace();
  h.openEditor("?jobId=0&clientId=4");
  h.addLine("good", "g1");
  h.type("tiered-notes", "keep me");
  h.tapKey("tiered-save");
  EXPECT_TRUE(h.shows("Saving…"));
  EXPECT_FALSE(h.enabled("tiered-save"));
  EXPECT_EQ(h.fakes.saves.front().jobId, std::nullopt) << "a job id below 1 is none";
  h.fakes.pending->completeError(std::make_exception_ptr(std::runtime_error("backend down")));
  h.settle();
  EXPECT_EQ(h.t.snackBarText(), "Failed to save: backend down");
  EXPECT_TRUE(h.shows("Create Estimate"));
  EXPECT_TRUE(h.enabled("tiered-save"));
  EXPECT_EQ(h.field("tiered-notes"), "keep me");
  EXPECT_EQ(h.text("tiered-total-good"), "$10.00");
  EXPECT_EQ(h.stack().back(), "/create-tiered-estimate?jobId=0&clientId=4");
}

TEST(TieredEstimateScreenTest, RefusedWithoutAClientAndBeyondAHundredLines) {
  TieredHarness h;
  h.openEditor("");
  h.addLine("good", "g1");
  h.tapKey("tiered-save");
  EXPECT_EQ(h.t.snackBarText(), "Select a client before saving.");
  EXPECT_TRUE(h.fakes.saves.empty());
  h.waitOutSnackBar();
  for (int i = 1; i < 100; ++i) h.addLine("good", "g" + std::to_string(i + 1));
  h.tapKey("tiered-add-good");
  EXPECT_EQ(h.t.snackBarText(), "A tier holds at most 100 lines.");
  EXPECT_FALSE(h.hasKey("tiered-line-dialog"));
}

}  // namespace
}  // namespace app
