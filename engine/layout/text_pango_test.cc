// Wrapping of texts with long runs without a space: they wrap by characters and still keep to
// their width, in paragraphs and text fields alike; and icons drawn from their font.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/layout/frame_layout.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/text_pango.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// ctest runs each test in a process of its own, so here an icon is the first text laid out.
TEST(IconText, AnIconLaidOutBeforeAnyTextIsDrawnFromItsFont) {
  const auto [text, style] = iconText(Icons::print, 24, {});
  EXPECT_EQ(style.fontFamily, kMaterialIconsFamily);
  EXPECT_NE(text, "□");
}

TEST(TextWrapping, ARunLongerThanAWordWrapsByCharacters) {
  const std::string x512(512, 'x'), x513(513, 'x');
  struct Case {
    std::string text;
    PangoWrapMode mode;
  } cases[] = {
      {"A few words, and a link https://example.test/a/b", PANGO_WRAP_WORD_CHAR},
      {"", PANGO_WRAP_WORD_CHAR},
      {x512, PANGO_WRAP_WORD_CHAR},
      {x513, PANGO_WRAP_CHAR},
      {x512 + " " + x512, PANGO_WRAP_WORD_CHAR},
      {"words first\n" + x513, PANGO_WRAP_CHAR},
      {x512 + "\t" + x512 + "\n" + x512, PANGO_WRAP_WORD_CHAR},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapModeFor(c.text), c.mode) << c.text.size() << " bytes";
}

TEST(TextWrapping, ALongRunKeepsToItsWidthInAParagraphAndAField) {
  const std::string run(20000, 'x');
  WidgetTester t(TesterOptions{.size = {400, 600}});
  auto controller = TextEditingController::create(run);
  t.pumpWidget(App(
      {.home = Column(
           {.children = {
                SizedBox({.width = 200, .child = Text(run, {.key = ValueKey("p")})}),
                SizedBox({.width = 200,
                          .child = TextField(
                              {.key = ValueKey("f"), .controller = controller, .maxLines = 3})}),
            }})}));
  auto* layout = EngineLayout::of(t.binding());
  auto* paragraph =
      dynamic_cast<RenderParagraph*>(layout->boxOf(t.findOne(find::byKey(ValueKey("p")))));
  ASSERT_TRUE(paragraph);
  EXPECT_LE(paragraph->size().width, 200);
  EXPECT_GT(paragraph->lineCount(), 100);
  EXPECT_LE(layout->boxOf(t.findOne(find::byKey(ValueKey("f"))))->size().width, 200);
}

}  // namespace
}  // namespace ui
