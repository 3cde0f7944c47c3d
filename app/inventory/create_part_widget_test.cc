// The add-part form page headless: what its formatters make of typed text, the inert buttons
// and the title row of narrow windows.
#include "app/inventory/create_part_widget.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

// Counts from 1 like the widget keys, so field(10) is the model's slot 9, the phone.
Finder field(int n) {
  return find::byKey(ValueKey("create-part-field-" + std::to_string(n)));
}

// The key sits on the outer TextField, so the text is read from the EditableText inside it. That
// yields what is shown after the formatters have run, not what was typed.
std::string textOf(WidgetTester& t, int n) {
  return t.props<EditableTextProps>(find::descendant(field(n), find::byKind("EditableText"))).text;
}

void openPage(WidgetTester& t) {
  t.pumpWidget(App({.home = std::make_shared<CreatePartWidget>()}));
  t.pumpAndSettle();
}

TEST(CreatePartWidgetTest, FormatsTypedText) {
  struct Case {
    int field;
    const char* typed;
    const char* shown;
  };
  // Fields 1 to 3 raise the first letter of each word and leave other letters and double spaces
  // alone; 11, 12 and 18 change nothing. The mask on field 10 drops letters, spaces and the
  // eleventh digit, and adds the closing bracket only with a fourth digit.
  const Case cases[] = {
      {1, "hex bolt m8", "Hex Bolt M8"},
      {2, "mIXED case", "MIXED Case"},
      {3, "two  spaces", "Two  Spaces"},
      {11, "hex bolt m8", "hex bolt m8"},
      {12, "mIXED case", "mIXED case"},
      {18, "two  spaces", "two  spaces"},
      {10, "555 abc 123 4567 8", "(555) 123-4567"},
      {10, "555", "(555"},
      {10, "5551", "(555) 1"},
  };
  WidgetTester t;
  t.setWindowSize({1280, 900});
  openPage(t);
  for (const auto& c : cases) {
    // The fields lie in a scroll view that is taller than the window, so each is scrolled into
    // view before typing.
    t.ensureVisible(field(c.field));
    t.enterText(field(c.field), c.typed);
    t.pump();
    EXPECT_EQ(textOf(t, c.field), c.shown) << c.field << " " << c.typed;
  }

  // Neither button changes anything or says anything.
  t.tap(find::byKey(ValueKey("create-part-add")));
  t.pumpAndSettle();
  // The location button scrolls with the form and has moved during the cases above; "Add Part"
  // sits below the scroll view and needs no such step.
  t.ensureVisible(find::byKey(ValueKey("create-part-add-location")));
  t.tap(find::byKey(ValueKey("create-part-add-location")));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "");
  // Field 1 still holds the text of the first case, which shows that neither tap cleared the form.
  EXPECT_EQ(textOf(t, 1), "Hex Bolt M8");
  EXPECT_TRUE(t.exists(find::text("Add Part")));
}

TEST(CreatePartWidgetTest, TheTitleRowShowsOnlyBelow479) {
  // The two widths lie on either side of the limit, and each gets its own tester so that no layout
  // carries over.
  for (const double width : {478.0, 479.0}) {
    WidgetTester t;
    t.setWindowSize({width, 900});
    openPage(t);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("create-part-title-row"))), width < 479) << width;
  }
}

}  // namespace
}  // namespace app
