// The naming rules screen headless: defaults, token chips, the preview, saving and its refusal,
// and a failed read with its retry.
#include "app/admin/part_naming_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/services/parts/part_naming.h"
#include "engine/core/text_input.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

struct Saved {
  bool autoApply;
  std::string description, number;
};

// The real load and save are replaced by coroutines steered through the members, which are read at
// each call and can be changed while the screen is open.
class PartNamingScreenTest : public ::testing::Test {
 protected:
  PartNamingScreenActions actions() {
    return {.load = [this]() -> base::Future<base::Json> {
              ++loads_;
              if (failLoad_) throw std::runtime_error("network is unreachable");
              co_return stored_;
            },
            .save = [this](bool autoApply, std::string description,
                           std::string number) -> base::Future<void> {
              // While held_ is set the save waits here, which gives a test time to look at the
              // button in its saving state.
              if (held_) co_await held_->future();
              // Comes before the recording, so saved_ stays empty after a refusal and tells an
              // accepted save from a refused one.
              if (refuse_) throw std::runtime_error(PartNamingService::kOnlyAdmins);
              saved_ = Saved{autoApply, description, number};
            }};
  }
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = std::make_shared<PartNamingScreen>(actions())}));
    t.pumpAndSettle();
  }
  // The key sits on the whole text field, so the editable part that holds the text is looked up
  // below it.
  static std::string text(WidgetTester& t, const std::string& k) {
    return t.props<EditableTextProps>(find::descendant(key(k), find::byKind("EditableText"))).text;
  }
  static bool switchOn(WidgetTester& t) {
    return t.props<ToggleProps>(find::descendant(key("part-naming-auto"), find::byKind("Toggle")))
        .value.value_or(false);
  }
  // Takes the first match without a check, so it may be called only when the form is showing, not
  // the spinner or the error.
  static std::string preview(WidgetTester& t) {
    return static_cast<RenderElement*>(
               t.findAll(find::descendant(key("part-naming-preview"), find::byKind("Text")))
                   .front())
        ->propsAs<RawTextProps>()
        ->text;
  }

  base::Json stored_ = PartNamingService::defaults();
  std::optional<Saved> saved_;
  std::optional<base::Completer<void>> held_;
  bool refuse_ = false, failLoad_ = false;
  int loads_ = 0;
};

TEST_F(PartNamingScreenTest, OpensWithTheDefaultsAndPreviewsTheSample) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Part naming conventions")));
  EXPECT_EQ(text(t, "part-naming-description"), PartNamingService::kDefaultDescriptionTemplate);
  EXPECT_EQ(text(t, "part-naming-number"), "");
  EXPECT_TRUE(switchOn(t));
  // The default template filled with the part type, the manufacturer number and the description of
  // the sample.
  EXPECT_EQ(preview(t), "fitting ABC-123 - 1/2 inch brass");

  // An empty template gives an empty preview, for which the screen shows a dash. It also lets the
  // first chip insert its token without a leading space.
  t.enterText(key("part-naming-description"), "");
  t.pump();
  EXPECT_EQ(preview(t), "\u2014");
  t.tap(key("part-naming-token-part_type"));
  t.pump();
  t.tap(key("part-naming-token-barcode"));
  t.pump();
  EXPECT_EQ(text(t, "part-naming-description"), "{part_type} {barcode}");
  EXPECT_EQ(preview(t), "fitting 012345678905");
}

TEST_F(PartNamingScreenTest, SavesWhatIsShownAndReportsARefusal) {
  // Each value differs from the defaults, so the checks cannot pass on the initial state of the
  // screen.
  stored_ = {{"description_template", "{brand} {part_type}"},
             {"part_number_template", "PN-{barcode}"},
             {"auto_apply_description", false}};
  WidgetTester t;
  open(t);
  EXPECT_EQ(preview(t), "milwaukee fitting");
  EXPECT_FALSE(switchOn(t));
  t.enterText(key("part-naming-number"), "");
  held_.emplace();
  t.tap(key("part-naming-save"));
  // A single frame is enough to show the new label, as the save cannot finish before the completer
  // does.
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Saving\u2026")));
  held_->complete();
  // With the completer gone, the second save of this test runs straight through.
  held_.reset();
  t.pumpAndSettle();
  ASSERT_TRUE(saved_);
  EXPECT_FALSE(saved_->autoApply);
  EXPECT_EQ(saved_->description, "{brand} {part_type}");
  EXPECT_EQ(saved_->number, "");
  EXPECT_EQ(t.snackBarText(), "Naming rules saved.");
  EXPECT_TRUE(t.exists(find::text("Save naming rules")));

  saved_.reset();
  refuse_ = true;
  t.pump(std::chrono::seconds(10));  // the first snack bar goes
  t.tap(key("part-naming-save"));
  t.pumpAndSettle();
  EXPECT_FALSE(saved_);
  EXPECT_EQ(t.snackBarText(), "Only admins can update naming conventions.");
}

TEST_F(PartNamingScreenTest, AFailedReadOffersARetry) {
  failLoad_ = true;
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load the naming rules.\nnetwork is unreachable")));
  failLoad_ = false;
  t.tap(key("part-naming-retry"));
  t.pumpAndSettle();
  // One failed read at opening and one from the retry.
  EXPECT_EQ(loads_, 2);
  EXPECT_EQ(preview(t), "fitting ABC-123 - 1/2 inch brass");
}

}  // namespace
}  // namespace app
