// The keyboard-wedge field: each Enter hands over the trimmed code, clears the field and keeps
// the focus for the next scan.
#include "app/widgets/wedge_barcode_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;

// Holds one tester per test. The global key finds the field and gives access to its state, and
// codes_ collects what the owner would receive, in order.
class WedgeBarcodeFieldTest : public ::testing::Test {
 protected:
  void show(bool enabled = true) {
    t_.pumpWidget(App(
        {.home =
             Scaffold({.body = make<WedgeBarcodeField>(WedgeBarcodeFieldProps{
                           .key = key_,
                           .onScanned = [this](const std::string& code) { codes_.push_back(code); },
                           .label = "Scan barcode",
                           .hint = "Scanner, or type + Enter",
                           .enabled = enabled,
                       })})}));
    // The field asks for the focus only after its first frame, so it takes another pump before the
    // focus can be seen.
    t_.pump();
  }
  // Looks the props up anew; call it again after each change instead of keeping the reference.
  const EditableTextProps& field() {
    return t_.props<EditableTextProps>(find::descendant(byKey(key_), find::byKind("EditableText")));
  }

  WidgetTester t_;
  GlobalKey<WedgeBarcodeFieldState> key_;
  std::vector<std::string> codes_;
};

TEST_F(WedgeBarcodeFieldTest, EachEnterHandsOverTheTrimmedCodeAndLeavesTheFieldEmptyAndFocused) {
  show();
  EXPECT_TRUE(field().focused) << "the field takes the focus when shown";
  struct Case {
    const char* typed;
    LogicalKey enter;
    std::vector<std::string> codes;
  };
  // The cases run one after another in the same field, so each also relies on the one before
  // leaving it empty and focused. Blank input must give no call, yet still be cleared, and the
  // numeric pad's Enter must work like the main one.
  const Case cases[] = {
      {"  4006381333931", LogicalKey::enter, {"4006381333931"}},
      {"   ", LogicalKey::enter, {}},
      {"", LogicalKey::enter, {}},
      {"ABC-1 ", LogicalKey::numpadEnter, {"ABC-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    codes_.clear();
    t_.enterText(byKey(key_), c.typed);
    t_.sendKey(c.enter);
    EXPECT_EQ(codes_, c.codes);
    EXPECT_EQ(field().text, "");
    EXPECT_TRUE(field().focused);
  }
}

// Nothing is pumped here between the scans, so a code that was lost or joined to the next, such as
// "111222", would show in the list.
TEST_F(WedgeBarcodeFieldTest, TwoQuickScansGiveTwoCallsInOrderAndTheButtonSubmitsToo) {
  show();
  t_.enterText(byKey(key_), "111");
  t_.sendKey(LogicalKey::enter);
  t_.enterText(byKey(key_), "222");
  t_.sendKey(LogicalKey::enter);
  t_.enterText(byKey(key_), "333");
  t_.tap(byKey(ValueKey("wedge-submit")));
  EXPECT_EQ(codes_, (std::vector<std::string>{"111", "222", "333"}));
}

TEST_F(WedgeBarcodeFieldTest, ADisabledFieldTakesNoInputAndRefocusLeavesTheFocusAlone) {
  show(/*enabled=*/false);
  EXPECT_FALSE(field().enabled);
  EXPECT_FALSE(field().focused);
  EXPECT_FALSE(t_.props<ButtonProps>(byKey(ValueKey("wedge-submit"))).enabled);
  // Called through the key as an owner would; being disabled, the field must not take the focus.
  key_.currentState()->refocus();
  t_.pump();
  EXPECT_FALSE(field().focused);
}

}  // namespace
}  // namespace app
