// The clipboard service headless: what a state copies and pastes, and the tester's own clipboard.
#include "engine/core/clipboard.h"

#include <gtest/gtest.h>

#include "engine/core/task.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

class CopyPastePage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class CopyPasteState : public State<CopyPastePage> {
 public:
  Widget build(BuildContext&) override {
    return Column({.children = {
                       TextButton({.onPressed = [this] { (void)copy(); }, .child = Text("Copy")}),
                       TextButton({.onPressed = [this] { (void)paste(); }, .child = Text("Paste")}),
                       Text("pasted: " + pasted_),
                   }});
  }

 private:
  Task<> copy() { co_await Clipboard::setText("JBSWY3DPEHPK3PXP"); }
  Task<> paste() {
    auto text = co_await Clipboard::getText();
    // An empty clipboard gives nullopt, which shows as (nothing), so the page tells no text apart
    // from empty text.
    setState([&] { pasted_ = text.value_or("(nothing)"); });
  }
  std::string pasted_;
};

std::shared_ptr<StateBase> CopyPastePage::createState() const {
  return std::make_shared<CopyPasteState>();
}

TEST(Clipboard, AStateCopiesAndPastesThroughTheTestersClipboard) {
  WidgetTester t;
  t.pumpWidget(App({.home = Scaffold({.body = make<CopyPastePage>()})}));
  // Pasting before any copy shows that the tester starts with an empty clipboard.
  t.tap(find::text("Paste"));
  EXPECT_TRUE(t.exists(find::text("pasted: (nothing)")));

  t.tap(find::text("Copy"));
  EXPECT_EQ(t.clipboard().text, "JBSWY3DPEHPK3PXP");
  t.tap(find::text("Paste"));
  EXPECT_TRUE(t.exists(find::text("pasted: JBSWY3DPEHPK3PXP")));

  // Writing the field directly goes round Clipboard::setText, as text from another program would,
  // so the next paste must read the clipboard afresh rather than reuse what Copy stored.
  t.clipboard().text = "from elsewhere";
  t.tap(find::text("Paste"));
  EXPECT_TRUE(t.exists(find::text("pasted: from elsewhere")));
}

TEST(Clipboard, EachTesterHasItsOwnAndPutsTheInstalledOneBack) {
  auto outer = std::make_shared<InMemoryClipboard>();
  outer->text = "outer";
  Clipboard::install(outer);
  {
    WidgetTester t;
    auto seen = Clipboard::getText();
    // The in-memory clipboard answers at once, so get() can follow without pumping.
    ASSERT_TRUE(seen.isReady());
    // Empty although outer holds text: the tester's clipboard has taken outer's place.
    EXPECT_FALSE(seen.get());
    (void)Clipboard::setText("inside the test");
    EXPECT_EQ(t.clipboard().text, "inside the test");
  }
  // The tester is destroyed by now. outer kept its text through the write inside the block, and it
  // is the installed clipboard again.
  EXPECT_EQ(outer->text, "outer");
  EXPECT_EQ(Clipboard::getText().get(), "outer");
  // Installing nothing gives an empty in-memory clipboard, never none.
  Clipboard::install(nullptr);
  EXPECT_FALSE(Clipboard::getText().get());
  (void)Clipboard::setText("kept");
  EXPECT_EQ(Clipboard::getText().get(), "kept");
  // The slot is shared by the whole process, so later tests are left a fresh clipboard instead of
  // one holding "kept".
  Clipboard::install(nullptr);
}

}  // namespace
}  // namespace ui
