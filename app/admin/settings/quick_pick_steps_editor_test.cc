// The quick pick editor headless: the name rules on Save and Duplicate, steps added, renamed,
// deleted, restored and dragged, and leaving without a result.
#include "app/admin/settings/quick_pick_steps_editor.h"

#include <gtest/gtest.h>

#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using Texts = std::vector<std::string>;

// Drives the editor through widget keys and judges it by copies_ and pending_. The callbacks given
// to the editor capture this fixture, so each test keeps its WidgetTester as a local of the test
// body, which is destroyed before the fixture is.
class QuickPickStepsEditorTest : public ::testing::Test {
 protected:
  QuickPickStepsEditorProps props() {
    return {.initialName = "Oil Change",
            .initialSteps = {"Drain", "Fill", "Check"},
            .defaultSteps = {"Drain engine oil", "Cleanup"},
            .initialResources = {{3, "Bay 3", "workstation"}},
            .resourceCatalog = {{3, "Bay 3", "workstation"}, {7, "Van", "truck"}},
            .otherNames = {"Brake Service"},
            .onDuplicate = [this](QuickPickDraft d) { copies_.push_back(std::move(d)); }};
  }
  // A page that opens the editor and keeps what it gives back.
  void open(WidgetTester& t) {
    // The Builder supplies a context inside App from which the editor can be pushed. The button
    // keeps only a pointer to that context, so it has to be tapped while this page is still
    // mounted, as happens just below.
    t.pumpWidget(App(
        {.home = Builder({.builder = [this](BuildContext& context) -> Widget {
           BuildContext* ctx = &context;
           return TextButton(
               {.key = ValueKey("open"),
                .onPressed = [this, ctx] { pending_ = openQuickPickStepsEditor(*ctx, props()); },
                .child = Text("open")});
         }})}));
    t.tap(find::byKey(ValueKey("open")));
    t.pumpAndSettle();
  }
  // Scrolls the target into view before tapping, since a tap needs it on screen, then settles so
  // that a rebuild, dialog or page change is finished before the next lookup.
  static void tap(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  // A step row's key also marks the list's own wrapper of it.
  static void tapStep(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key)).first();
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  static void type(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
  }
  // Joins the texts of whatever snack bars are on screen, so it is empty when there is none, and
  // two bars at once would give a run-together text that matches no expected notice.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    // The cast below is unchecked: it relies on "Text" elements being render elements that carry
    // RawTextProps.
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Moves the clock on until the notice is gone. Otherwise an old notice could still be read after
  // the next tap and hide a missing one.
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }

  // Whether the editor has closed, and what it gave back.
  bool closed() const { return pending_ && pending_->isReady(); }
  // None means either still open or closed without saving, so tests that care about the difference
  // also check closed().
  std::optional<QuickPickDraft> result() const { return closed() ? pending_->get() : std::nullopt; }

  // One draft for each Duplicate that the editor accepted.
  std::vector<QuickPickDraft> copies_;
  // Empty until open() has tapped its button; a second open() replaces it.
  std::optional<base::Future<std::optional<QuickPickDraft>>> pending_;
};

TEST_F(QuickPickStepsEditorTest, NamesAreCheckedOnSaveAndDuplicate) {
  WidgetTester t({.size = {900, 1200}});
  open(t);
  const struct {
    const char* name;
    const char* notice;
  } refused[] = {
      {"   ", "Enter a name for this quick pick."},
      {"brake service", "Another quick pick is already named \"brake service\"."},
  };
  // Two names times two buttons gives four refusals. The name is typed again for each, so no case
  // leans on what the one before left in the field. "brake service" clashes with "Brake Service"
  // because letter case is ignored, and the notice quotes the typed spelling.
  for (const auto& c : refused) {
    for (const char* button : {"quick-pick-save", "quick-pick-duplicate"}) {
      type(t, "quick-pick-name", c.name);
      tap(t, button);
      EXPECT_EQ(snackText(t), c.notice) << c.name << " " << button;
      waitOutSnackBar(t);
    }
  }
  // None of the four refusals may have handed out a copy or closed the page.
  EXPECT_TRUE(copies_.empty());
  EXPECT_FALSE(closed());

  // The blanks around the name are trimmed before it is handed over, while the steps and resources
  // go along unchanged.
  type(t, "quick-pick-name", " Oil Change Plus ");
  tap(t, "quick-pick-duplicate");
  ASSERT_EQ(copies_.size(), 1u);
  EXPECT_EQ(copies_[0].name, "Oil Change Plus");
  EXPECT_EQ(copies_[0].steps, (Texts{"Drain", "Fill", "Check"}));
  ASSERT_EQ(copies_[0].resources.size(), 1u);
  EXPECT_FALSE(closed());  // still open

  // Only otherNames counts as taken, so a pick may keep its own name, and the typed capitals are
  // what gets saved.
  type(t, "quick-pick-name", "OIL CHANGE");  // its own name in other letters
  tap(t, "quick-pick-save");
  ASSERT_TRUE(result());
  EXPECT_EQ(result()->name, "OIL CHANGE");
}

TEST_F(QuickPickStepsEditorTest, StepsAreAddedRenamedDeletedRestoredAndDragged) {
  WidgetTester t({.size = {900, 1200}});
  open(t);
  type(t, "quick-pick-new-step", "   ");
  tap(t, "quick-pick-add-step");
  // A blank entry adds no step, and its three spaces stay in the field.
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("quick-pick-new-step"))).text, "   ");
  type(t, "quick-pick-new-step", " Reset light ");
  tap(t, "quick-pick-add-step");
  // Index 3 puts the trimmed step right after the three initial ones, which also shows that the
  // blank attempt added nothing.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-pick-step-3-Reset light"))));

  tapStep(t, "quick-pick-step-1-Fill");
  type(t, "quick-pick-step-field", " Fill to the line ");
  tap(t, "quick-pick-step-save");
  // Cancel has to drop the typed text; the final list still holding "Drain" is the proof.
  tapStep(t, "quick-pick-step-0-Drain");
  type(t, "quick-pick-step-field", "ignored");
  tap(t, "quick-pick-step-cancel");
  // Leaves Drain, Fill to the line, Reset light.
  tap(t, "quick-pick-step-delete-2");  // Check

  // The first step dragged by its handle below the last.
  Finder first = find::byKey(ValueKey("quick-pick-step-0-Drain")).first();
  t.ensureVisible(first);
  // The first Icon in the row is its handle. Moving 200 down carries the row past the two others,
  // so Drain goes from index 0 to the end.
  t.drag(find::descendant(first, find::byKind("Icon")).first(), {0, 200});
  t.pumpAndSettle();
  tap(t, "quick-pick-save");
  ASSERT_TRUE(result());
  EXPECT_EQ(result()->steps, (Texts{"Fill to the line", "Reset light", "Drain"}));
}

TEST_F(QuickPickStepsEditorTest, EveryStepGoneThenTheDefaultsAndLeavingGivesNothing) {
  {
    WidgetTester t({.size = {900, 1200}});
    open(t);
    // Deletes index 0 each time because the remaining steps move up after every deletion.
    for (int i = 0; i < 3; ++i) tap(t, "quick-pick-step-delete-0");
    EXPECT_TRUE(t.exists(find::text("No steps yet. Add the first one below.")));
    // Unlike an empty name, an empty step list may be saved.
    tap(t, "quick-pick-save");
    ASSERT_TRUE(result());
    EXPECT_TRUE(result()->steps.empty());
  }
  {
    WidgetTester t({.size = {900, 1200}});
    open(t);
    tap(t, "quick-pick-restore");
    // Restoring replaces the list rather than adding to it: behind the three initial steps,
    // Cleanup would have had index 4, not 1.
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-pick-step-1-Cleanup"))));
    tap(t, "quick-pick-back");
    // Both checks are needed, since an editor that is still open would give no result either.
    EXPECT_TRUE(closed());
    EXPECT_FALSE(result());
  }
}

}  // namespace
}  // namespace app
