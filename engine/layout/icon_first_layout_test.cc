// An icon laid out before any text still draws from the icon font, not its plain stand-in.
#include <gtest/gtest.h>

#include "engine/layout/paragraph.h"
#include "engine/layout/text_pango.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

TEST(IconFirstLayoutTest, TheFirstIconOfTheProcessUsesTheIconFont) {
  RenderIcon icon;
  icon.setIcon(Icons::add, 24, Colors::black);
  const auto [text, style] = iconText(Icons::add, 24, Colors::black);
  EXPECT_EQ(text, "\uE145");
  EXPECT_EQ(style.fontFamily, kMaterialIconsFamily);
}

}  // namespace
}  // namespace ui
