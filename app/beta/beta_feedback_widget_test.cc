// The feedback form headless, without a backend: what it shows, the rating's whole steps, the way
// back, and a send that fails.
#include "app/beta/beta_feedback_widget.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/beta/beta_feedback_test_support.h"
#include "engine/widgets/input.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

Finder byKey(const char* key) {
  return find::byKey(ValueKey(key));
}
// The keyed widget is the outer TextField; text, hint and decoration are read from the
// EditableText inside it.
Finder field(const char* key) {
  return find::descendant(byKey(key), find::byKind("EditableText"));
}

// Each test makes its own tester as a local, so the tester is destroyed before page_ and the
// router it holds.
class BetaFeedbackWidgetTest : public ::testing::Test {
 protected:
  testing::FeedbackPage page_;
};

// Pins the wording, the keys and the starting values. The strings must match the page's character
// for character, including the long dash and the ellipses.
TEST_F(BetaFeedbackWidgetTest, TheFormAsItOpens) {
  WidgetTester t;
  page_.open(t);
  for (const char* text :
       {"Beta feedback",
        "You are helping shape Baltrune before wider launch. Be candid — we want to know what to "
        "keep, fix, and remove.",
        "Overall rating", "Willing to do a 15-min feedback call", "Send feedback"}) {
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  }
  struct Field {
    const char* key;
    const char* label;
    const char* hint;
  };
  for (const auto& f :
       {Field{"beta-works-well", "What is working well?",
              "Features you rely on, workflows that save time…"},
        Field{"beta-could-improve", "What could be improved?",
              "Friction, missing steps, confusing UI…"},
        Field{"beta-not-appreciated", "What is not appreciated / should be removed?",
              "Features that get in the way or feel unnecessary…"}}) {
    const auto& props = t.props<EditableTextProps>(field(f.key));
    EXPECT_EQ(props.decoration.labelText, f.label);
    EXPECT_EQ(props.decoration.hintText, f.hint);
    EXPECT_TRUE(props.decoration.borderRadius) << "outlined";
    EXPECT_EQ(props.maxLines, 4);
    EXPECT_EQ(props.text, "");
  }
  const auto& slider = t.props<SliderProps>(byKey("beta-rating"));
  EXPECT_EQ(slider.value, 4);
  EXPECT_EQ(slider.label, "4");
  EXPECT_EQ(slider.min, 1);
  EXPECT_EQ(slider.max, 5);
  EXPECT_EQ(slider.divisions, 4);
  EXPECT_EQ(t.props<ToggleProps>(byKey("beta-interview")).value, false);
  EXPECT_TRUE(t.props<ButtonProps>(byKey("beta-send")).enabled);
}

// The cases sit on both sides of the rounding point: 2.49 must fall to 2 and 2.5 rise to 3, while
// 1 and 5 check that the ends are kept.
TEST_F(BetaFeedbackWidgetTest, TheRatingMovesInWholeNumbers) {
  WidgetTester t;
  page_.open(t);
  struct Case {
    double moved;
    double rating;
  };
  for (const auto& c : {Case{1, 1}, Case{2.49, 2}, Case{2.5, 3}, Case{4.6, 5}, Case{5, 5}}) {
    // Calling the handler directly delivers the exact number, which a drag across the screen would
    // not.
    t.props<SliderProps>(byKey("beta-rating")).onChanged(c.moved);
    t.pump();
    // Looked up again after the pump, because the rebuild makes a new slider with the new value.
    const auto& slider = t.props<SliderProps>(byKey("beta-rating"));
    EXPECT_EQ(slider.value, c.rating) << c.moved;
    EXPECT_EQ(slider.label, std::to_string(int(c.rating))) << c.moved;
  }
}

// The page was pushed over "/", so popping it must bring back both the location and the home
// page's text.
TEST_F(BetaFeedbackWidgetTest, TheBackArrowClosesThePage) {
  WidgetTester t;
  page_.open(t);
  t.tap(find::icon(Icons::arrow_back.codePoint));
  t.pumpAndSettle();
  EXPECT_EQ(page_.router->location(), "/");
  EXPECT_TRUE(t.exists(find::text("Home page")));
}

TEST_F(BetaFeedbackWidgetTest, ASendThatFailsLeavesTheFormToSendAgain) {
  // No backend client is set up, so the insert cannot be made.
  ASSERT_FALSE(SupaLoom::isInitialized());
  WidgetTester t;
  page_.open(t);
  t.enterText(field("beta-works-well"), "The job board");
  t.enterText(field("beta-not-appreciated"), "Pop-ups");
  // A rating of 2 and a switch turned on both differ from the defaults (4 and off), so a form
  // reset by the failure would not pass the checks below.
  t.props<SliderProps>(byKey("beta-rating")).onChanged(2);
  t.tap(byKey("beta-interview"));
  t.tap(byKey("beta-send"));
  t.pumpAndSettle();

  EXPECT_TRUE(t.exists(find::textContaining("Could not send: ")));
  EXPECT_TRUE(t.exists(find::text("Send feedback")));
  EXPECT_FALSE(t.exists(find::text("Sending…")));
  // Shows that submitting_ was cleared again; otherwise the button would stay without a handler
  // and no second try could be made.
  EXPECT_TRUE(t.props<ButtonProps>(byKey("beta-send")).enabled);
  EXPECT_FALSE(t.exists(find::text("Thank you for helping us improve!")));
  EXPECT_EQ(t.props<EditableTextProps>(field("beta-works-well")).text, "The job board");
  EXPECT_EQ(t.props<EditableTextProps>(field("beta-not-appreciated")).text, "Pop-ups");
  EXPECT_EQ(t.props<SliderProps>(byKey("beta-rating")).value, 2);
  EXPECT_EQ(t.props<ToggleProps>(byKey("beta-interview")).value, true);
  // The failure must end in the page's own catch block and not reach the framework as an unhandled
  // error.
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace app
