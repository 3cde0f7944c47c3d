// The compare dialog and the form's duplicate cards headless, over a stand-in form: picks, the
// quantity lock, the boxes, Cancel, the cards' lines, the save warning and the check queue.
#include "app/inventory/part_duplicates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inventory/part_compare_dialog.h"
#include "app/inventory/part_duplicates_stand_in.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::StandInForm;

Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The defaults describe an exact hit on the part number, so a test spells out the field and
// strength where they matter. The save warning later prints this pair as "(part_number, exact)".
PartDuplicateMatch match(Json row, std::string on = "part_number", std::string strength = "exact") {
  return {std::move(row), std::move(on), std::move(strength)};
}

// Opens the dialog by itself and keeps its answer.
struct DialogHarness {
  // Two layers of empty: the outer optional is empty until the button has been tapped, the inner
  // one when the dialog closed without a decision. A second tap on the button replaces the future,
  // so result() speaks of the latest dialog.
  std::optional<base::Future<std::optional<PartCompareDecision>>> answer;

  void open(WidgetTester& t, bool canLink, PartCompareValues current,
            std::vector<PartDuplicateMatch> matches, Size window = {1280, 720}) {
    t.setWindowSize(window);
    // The closures copy canLink, current and matches because they run after open() has returned:
    // the Cancel test taps the same button a second time, when the parameters are long gone.
    t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [=, this](BuildContext& c) {
                                          BuildContext* context = &c;
                                          return TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed =
                                                   [=, this] {
                                                     answer = showPartDuplicateCompare(
                                                         *context, canLink, current, matches);
                                                   },
                                               .child = Text("open")});
                                        }})})}));
    t.tap(keyed("open"));
    t.pumpAndSettle();
  }
  // Call it after the pumps that let the dialog close, as it expects the future to be ready. An
  // empty answer means Cancel or a tap on the barrier.
  std::optional<PartCompareDecision> result() {
    EXPECT_TRUE(answer && answer->isReady());
    return answer->get();
  }
};

// Takes the first Container found below the keyed cell, which is the one that carries the border.
// Wrapping the cell's content in another Container would change what chosen() reads.
const ContainerProps& cellBox(WidgetTester& t, const std::string& key) {
  auto all = t.findAll(find::descendant(keyed(key), find::byKind("Container")));
  return *static_cast<RenderElement*>(all.front())->propsAs<ContainerProps>();
}
// A pick is recognised by its look alone, a top border 2 wide. Changing that width in the dialog's
// style breaks the checks of picks here, though picking itself still works.
bool chosen(WidgetTester& t, const std::string& key) {
  return cellBox(t, key).decoration->border->top->width == 2;
}
// The key sits on the gesture detector itself, so a locked cell shows as one whose onTap is empty.
bool tappable(WidgetTester& t, const std::string& key) {
  return static_cast<bool>(t.props<GestureDetectorPrimitiveProps>(keyed(key)).gestures.onTap);
}
std::string cellText(WidgetTester& t, const std::string& key) {
  auto all = t.findAll(find::descendant(keyed(key), find::byKind("Text")));
  return static_cast<RenderElement*>(all.front())->propsAs<RawTextProps>()->text;
}

// Cell keys end in the column: 0 is this part, 1 the first match, 2 the second. The second has no
// id and an empty part number, so its column is titled by the manufacturer number, M-2. Quantity
// and cost are JSON numbers, which lets the tests check how they are turned into text.
const std::vector<PartDuplicateMatch> kTwo = {
    match({{"id", 11},
           {"part_id", "PN-11"},
           {"part_number", "A-1"},
           {"quantity", 4.0},
           {"cost", 12},
           {"unit", "ea"},
           {"description", "Brass elbow"}}),
    match({{"part_id", "PN-12"},
           {"part_number", ""},
           {"mfg_part_number", "M-2"},
           {"description", "Elbow"},
           {"source", "local"}}),
};

// A row starts on this part when it has a value, else on a match that has one: part_number starts
// at 0 with NEW-1, description at 1 with "Brass elbow". Barcode is blank in the three columns and
// stays at 0.
TEST(PartCompareDialogTest, PicksStartFromDefaultsAndFollowTaps) {
  WidgetTester t;
  DialogHarness h;
  h.open(t, true, {{"part_number", "NEW-1"}, {"quantity", "2"}}, kTwo);
  EXPECT_TRUE(t.exists(find::text("Compare duplicates")));
  for (const char* title : {"This part", "A-1", "M-2"}) EXPECT_TRUE(t.exists(find::text(title)));
  EXPECT_TRUE(chosen(t, "part-compare-part_number-0"));
  EXPECT_FALSE(chosen(t, "part-compare-part_number-1"));
  EXPECT_TRUE(chosen(t, "part-compare-description-1"));  // this part has none
  EXPECT_TRUE(chosen(t, "part-compare-barcode-0"));      // nobody has one
  EXPECT_EQ(cellText(t, "part-compare-barcode-0"), "—");
  // Cost is shown as money and quantity as a plain number, so 12 becomes "12.00" while 4.0 becomes
  // "4".
  EXPECT_EQ(cellText(t, "part-compare-cost-1"), "12.00");
  EXPECT_EQ(cellText(t, "part-compare-quantity-1"), "4");
  EXPECT_EQ(cellText(t, "part-compare-cost-2"), "—");  // known only locally

  t.tap(keyed("part-compare-description-2"));
  EXPECT_TRUE(chosen(t, "part-compare-description-2"));
  EXPECT_FALSE(chosen(t, "part-compare-description-1"));
  // The table scrolls, so a lower row is brought into view before the tap; otherwise the tap could
  // miss the cell.
  t.ensureVisible(keyed("part-compare-unit-1"));
  t.tap(keyed("part-compare-unit-1"));
  t.ensureVisible(keyed("part-compare-apply"));
  t.tap(keyed("part-compare-apply"));
  t.pumpAndSettle();
  const auto decision = h.result();
  ASSERT_TRUE(decision);
  // The decision holds a value for each of the 12 rows, whether tapped or left on its default:
  // unit was tapped, part_number and quantity were not.
  EXPECT_EQ(decision->values.size(), 12u);
  EXPECT_EQ(decision->values.at("part_number"), "NEW-1");
  EXPECT_EQ(decision->values.at("description"), "Elbow");
  EXPECT_EQ(decision->values.at("unit"), "ea");
  EXPECT_EQ(decision->values.at("quantity"), "2");
  EXPECT_FALSE(decision->markAlternates);
  EXPECT_FALSE(decision->retireOthers);
  // The matches come back with the decision in the order they were given, so index 1 is still the
  // local part.
  ASSERT_EQ(decision->matches.size(), 2u);
  EXPECT_EQ(decision->matches[1].part["part_id"], "PN-12");
}

// The sum is 1200 + 4 = 1204: the comma in "1,200" is read as a thousands separator, and the
// second match, having no quantity, adds nothing.
TEST(PartCompareDialogTest, AddingQuantitiesLocksTheirRow) {
  WidgetTester t;
  DialogHarness h;
  h.open(t, true, {{"quantity", "1,200"}}, kTwo);
  // Picks the 4 first, so that the test also shows the sum winning over an earlier pick in the
  // same row.
  t.tap(keyed("part-compare-quantity-1"));
  EXPECT_TRUE(chosen(t, "part-compare-quantity-1"));
  t.ensureVisible(keyed("part-compare-sum"));
  t.tap(keyed("part-compare-sum"));
  // While the sum is on, none of the three quantity cells is marked or takes a tap. The unit cell
  // checked below shows that the lock stays within this row.
  for (int i = 0; i < 3; ++i) {
    const std::string k = "part-compare-quantity-" + std::to_string(i);
    EXPECT_FALSE(chosen(t, k)) << k;
    EXPECT_FALSE(tappable(t, k)) << k;
  }
  EXPECT_EQ(cellText(t, "part-compare-quantity-2"), "");  // its own text, empty as it is
  EXPECT_TRUE(tappable(t, "part-compare-unit-1"));
  t.tap(keyed("part-compare-alternates"));
  t.tap(keyed("part-compare-retire"));
  t.tap(keyed("part-compare-apply"));
  t.pumpAndSettle();
  const auto decision = h.result();
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->values.at("quantity"), "1204");
  EXPECT_TRUE(decision->markAlternates);
  EXPECT_TRUE(decision->retireOthers);
}

// canLink is false here, as for a part not yet in the catalog. The boxes are tapped all the same,
// and the decision must come back with both flags off.
TEST(PartCompareDialogTest, ANewPartCannotLinkOrRetire) {
  WidgetTester t;
  DialogHarness h;
  h.open(t, false, {}, kTwo);
  EXPECT_TRUE(t.exists(find::text("Save this part to the catalog before marking alternates.")));
  for (const char* box : {"part-compare-alternates", "part-compare-retire"}) {
    t.ensureVisible(keyed(box));
    t.tap(keyed(box));
  }
  t.tap(keyed("part-compare-apply"));
  t.pumpAndSettle();
  const auto decision = h.result();
  ASSERT_TRUE(decision);
  EXPECT_FALSE(decision->markAlternates);
  EXPECT_FALSE(decision->retireOthers);
}

// Both ways out must complete the future with an empty answer. One left pending would already fail
// the readiness check inside result().
TEST(PartCompareDialogTest, CancelAndTheBarrierAnswerNothing) {
  WidgetTester t;
  DialogHarness h;
  h.open(t, true, {}, kTwo);
  t.tap(keyed("part-compare-cancel"));
  t.pumpAndSettle();
  EXPECT_FALSE(h.result());
  EXPECT_FALSE(t.exists(find::text("Compare duplicates")));

  // The reopened dialog stores a new future in the harness, so the last check is about the barrier
  // and not about the Cancel before it.
  t.tap(keyed("open"));
  t.pumpAndSettle();
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(h.result());
}

TEST(PartCompareDialogTest, StaysWithinItsBoundsAndScrollsItsTable) {
  WidgetTester t;
  DialogHarness h;
  std::vector<PartDuplicateMatch> many;
  for (int i = 0; i < 6; ++i)
    many.push_back(match({{"id", i + 1},
                          {"part_number", "P-" + std::to_string(i)},
                          {"description", std::string(300, 'x')}}));
  // Six matches make seven columns with long unbroken descriptions, in a window much larger than
  // 880 by 680. The size measured is therefore the dialog's own limit rather than the window's.
  h.open(t, true, {}, many, {1920, 1200});
  const auto rect = laidOutRect(t.findOne(keyed("part-compare-dialog")));
  ASSERT_TRUE(rect);
  EXPECT_LE(rect->width + 48, 880);
  EXPECT_LE(rect->height + 48, 680);
  // The last rows are reached by scrolling the table, the buttons stay in view.
  t.ensureVisible(keyed("part-compare-status-6"));
  // Column 6 is the last match, since column 0 is this part.
  t.tap(keyed("part-compare-status-6"));
  EXPECT_TRUE(chosen(t, "part-compare-status-6"));
}

// Seven matches are found and the alternates are 5 and 6, which leaves five possible duplicates: 1
// to 4 and PN-7. Three get a line and the rest become "And 2 more".
TEST(PartDuplicateCardsTest, ListsThreeLinesThenACountAndSplitsAlternates) {
  std::vector<PartDuplicateMatch> found;
  for (int i = 1; i <= 6; ++i)
    found.push_back(
        match({{"id", i}, {"part_number", "P-" + std::to_string(i)}, {"description", "Elbow"}},
              "description", "equivalent"));
  // This match has a part_id but no id, so it cannot be in the set of alternate ids and must stay
  // among the duplicates.
  found.push_back(match({{"part_id", "PN-7"}, {"part_number", "L-7"}, {"description", "Elbow"}}));
  std::vector<PartDuplicateQuery> asked;
  // The actions capture asked and found by reference. Both are declared before the form and so
  // outlive it.
  StandInForm form(
      {.find = [&](PartDuplicateQuery q) -> base::Future<std::vector<PartDuplicateMatch>> {
         asked.push_back(q);
         co_return found;
       },
       .alternateIds = [](std::int64_t id) -> base::Future<std::set<std::int64_t>> {
         EXPECT_EQ(id, 99);
         co_return std::set<std::int64_t>{5, 6};
       }});
  // Can be set after construction because the controller reads it through a callback. The same id
  // is expected in the alternates request and as the part left out of the search.
  form.backendId = 99;
  form.f.partNumber->setText("P-0");
  form.f.description->setText("Elbow");
  WidgetTester t;
  form.pump(t);
  // Typing into the fields has started no search by itself: there is no card yet, and the check
  // below makes exactly one query.
  EXPECT_FALSE(t.exists(keyed("part-duplicates-card")));
  base::unawaited(form.duplicates->check());
  t.pumpAndSettle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].partNumber, "P-0");
  EXPECT_EQ(asked[0].excludePartId, 99);

  EXPECT_EQ(form.duplicates->possibleDuplicates().size(), 5u);
  EXPECT_EQ(form.duplicates->alternates().size(), 2u);
  EXPECT_EQ(t.count(keyed("part-duplicates-line")), 3u);
  EXPECT_TRUE(t.exists(find::text("• P-1 — Elbow (description)")));
  EXPECT_TRUE(t.exists(find::text("And 2 more")));
  EXPECT_EQ(t.count(keyed("part-alternates-line")), 2u);
  EXPECT_TRUE(t.exists(find::text("These parts can be used in place of this one.")));
  EXPECT_TRUE(t.exists(keyed("part-duplicates-compare")));

  // The flag is a plain field that notifies nobody, so another check follows to refresh the cards.
  // The lines stay, but both compare buttons must go.
  form.readOnly = true;
  base::unawaited(form.duplicates->check());
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("part-duplicates-card")));
  EXPECT_FALSE(t.exists(keyed("part-duplicates-compare")));
  EXPECT_FALSE(t.exists(keyed("part-alternates-compare")));
}

TEST(PartDuplicateCardsTest, AppliedValuesFillTheFormAndCheckAgain) {
  int checks = 0;
  StandInForm form(
      {.find = [&](PartDuplicateQuery) -> base::Future<std::vector<PartDuplicateMatch>> {
        ++checks;
        co_return kTwo;
      }});
  // The blanks around NEW-1 matter: the compare shows the trimmed text, and applying writes that
  // trimmed text back although the row was never tapped.
  form.f.partNumber->setText("  NEW-1 ");
  form.f.userDescription->setText("my words");
  form.compareOn = kTwo;
  WidgetTester t;
  form.pump(t);
  t.tap(keyed("open-compare"));
  t.pumpAndSettle();
  // The form's texts, trimmed, are column 0.
  EXPECT_EQ(cellText(t, "part-compare-part_number-0"), "NEW-1");
  t.tap(keyed("part-compare-description-2"));
  t.ensureVisible(keyed("part-compare-cost-1"));
  t.tap(keyed("part-compare-cost-1"));
  t.ensureVisible(keyed("part-compare-apply"));
  t.tap(keyed("part-compare-apply"));
  t.pumpAndSettle();
  EXPECT_EQ(form.f.description->text(), "Elbow");
  // The description row feeds two fields, so the pick also replaces the user's own words.
  EXPECT_EQ(form.f.userDescription->text(), "Elbow");
  EXPECT_EQ(form.f.cost->text(), "12.00");
  EXPECT_EQ(form.f.partNumber->text(), "NEW-1");
  EXPECT_TRUE(form.messages.empty());  // only values: nothing to say
  // One search follows the applied values; opening the compare made none.
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(form.duplicates->pendingRetirements().empty());

  // Cancel changes nothing.
  form.f.cost->setText("3");
  t.tap(keyed("open-compare"));
  t.pumpAndSettle();
  t.ensureVisible(keyed("part-compare-cost-1"));
  t.tap(keyed("part-compare-cost-1"));
  t.ensureVisible(keyed("part-compare-cancel"));
  t.tap(keyed("part-compare-cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(form.f.cost->text(), "3");
  EXPECT_EQ(checks, 1);

  // A read-only form opens no compare.
  form.readOnly = true;
  // The button here still calls openCompare, so it is the controller that refuses, not a hidden
  // button.
  t.tap(keyed("open-compare"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Compare duplicates")));
}

TEST(PartDuplicateCardsTest, TheSaveWarningListsFiveAndAnswers) {
  std::vector<PartDuplicateMatch> seven;
  for (int i = 1; i <= 7; ++i)
    seven.push_back(
        match({{"id", i}, {"part_number", "P-" + std::to_string(i)}, {"description", "Valve"}}));
  // No search action is given, so the card seen below can only come from the matches handed to
  // warnOnSave.
  StandInForm form;
  form.compareOn = seven;
  WidgetTester t;
  form.pump(t);

  t.tap(keyed("save"));
  t.pumpAndSettle();
  EXPECT_EQ(t.count(keyed("part-duplicates-warning-line")), 5u);
  EXPECT_TRUE(t.exists(find::text("• P-1 — Valve\n  (part_number, exact)")));
  // Going back to edit saves nothing but leaves the matches on the form's card. The barrier tap in
  // the next round must end the same way.
  t.tap(keyed("part-duplicates-edit"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("part-duplicates-card")));
  EXPECT_EQ(form.forcedSaves, 0);

  t.tap(keyed("save"));
  t.pumpAndSettle();
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(keyed("part-duplicates-warning")));
  EXPECT_TRUE(t.exists(keyed("part-duplicates-card")));
  EXPECT_EQ(form.forcedSaves, 0);

  t.tap(keyed("save"));
  t.pumpAndSettle();
  t.tap(keyed("part-duplicates-warning-compare"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Compare duplicates")));
  t.tap(keyed("part-compare-cancel"));
  t.pumpAndSettle();

  t.tap(keyed("save"));
  t.pumpAndSettle();
  t.tap(keyed("part-duplicates-create"));
  t.pumpAndSettle();
  // The count covers the four rounds together: edit, barrier and compare added nothing, and
  // creating ran the save once.
  EXPECT_EQ(form.forcedSaves, 1);
}

// The warning outlives the form it was asked from: answered then, it used to act on the gone form.
TEST(PartDuplicateCardsTest, AWarningAnsweredAfterTheFormHasGoneDoesNothing) {
  for (const char* answer : {"part-duplicates-warning-compare", "part-duplicates-create"}) {
    SCOPED_TRACE(answer);
    // The form is declared before the tester, so the widgets holding callbacks into it are torn
    // down first. A fresh pair for each answer keeps the rounds apart.
    StandInForm form;
    form.compareOn = {match({{"id", 1}, {"part_number", "P-1"}, {"description", "Valve"}})};
    WidgetTester t;
    form.pump(t);
    t.tap(keyed("save"));
    t.pumpAndSettle();
    // The page is swapped while the warning is still up, and the pump builds the new page before
    // the answer is tapped.
    form.leave();
    t.pump();
    t.tap(keyed(answer));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(keyed("part-duplicates-warning")));
    EXPECT_FALSE(t.exists(find::text("Compare duplicates")));
    EXPECT_EQ(form.forcedSaves, 0);
  }
}

// Checks asked for while one runs wait for one more search over the newest form; the ones
// between never run, and an older answer never lands after a newer one.
TEST(PartDuplicateChecksTest, OneAtATimeWithTheNewestFormNext) {
  // Pairs the part number of each search with a completer the test completes by hand, so the test
  // decides when a search ends.
  std::vector<
      std::pair<std::string, std::shared_ptr<base::Completer<std::vector<PartDuplicateMatch>>>>>
      runs;
  StandInForm form({.find = [&](PartDuplicateQuery q) {
    runs.push_back({q.partNumber.value_or(""),
                    std::make_shared<base::Completer<std::vector<PartDuplicateMatch>>>()});
    return runs.back().second->future();
  }});
  WidgetTester t;
  form.pump(t);
  // Three checks for A, AB and ABC start one search, for A. When it ends, the next one reads the
  // form as it is then, so it asks for ABC and AB is never searched.
  form.f.partNumber->setText("A");
  auto first = form.duplicates->check();
  form.f.partNumber->setText("AB");
  auto second = form.duplicates->check();
  form.f.partNumber->setText("ABC");
  auto third = form.duplicates->check();
  t.pump();
  ASSERT_EQ(runs.size(), 1u);
  runs[0].second->complete({match({{"id", 1}, {"part_number", "A"}})});
  t.pump();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].first, "ABC");
  // The first search has ended, but the third check still waits for the one over its own text.
  EXPECT_FALSE(third.isReady());
  runs[1].second->complete({match({{"id", 3}, {"part_number", "ABC"}})});
  t.pumpAndSettle();
  // The check for AB completes too, although no search of its own was made.
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(third.isReady());
  ASSERT_EQ(form.duplicates->possibleDuplicates().size(), 1u);
  EXPECT_EQ(form.duplicates->possibleDuplicates()[0].part["part_number"], "ABC");
  EXPECT_EQ(runs.size(), 2u);

  // A form that has closed hears nothing more.
  form.f.partNumber->setText("Z");
  auto late = form.duplicates->check();
  form.duplicates->detach();
  // An empty answer would clear the list if it were taken. The ABC match still being there shows
  // that the answer was dropped after detach().
  runs.back().second->complete({});
  t.pumpAndSettle();
  EXPECT_EQ(form.duplicates->possibleDuplicates().size(), 1u);
}

}  // namespace
}  // namespace app
