// What the headless tests of the plan screens read off the screen and keep of it: the words of
// a widget and pictures in both themes (BALTRUNE_SHOTS_DIR, else a temporary folder). Test-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/text.h"

namespace app::testing {

// The texts under the widget of that key run together, icon glyphs left out.
inline std::string planWordsOf(ui::WidgetTester& t, const std::string& key) {
  std::string out;
  for (ui::Element* e : t.findAll(
           ui::find::descendant(ui::find::byKey(ui::ValueKey(key)), ui::find::byKind("Text")))) {
    const auto* props = static_cast<ui::RenderElement*>(e)->propsAs<ui::RawTextProps>();
    if (props && !props->text.empty() && static_cast<unsigned char>(props->text[0]) < 0xEE)
      out += props->text;
  }
  return out;
}

// "<stem>-dark.png" and "<stem>-light.png" of what the tester shows.
inline void writePlanPictures(ui::WidgetTester& t, const std::string& stem) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (ui::Brightness b : {ui::Brightness::dark, ui::Brightness::light}) {
    t.setBrightness(b);
    t.pump();
    const std::string path =
        folder + "/" + stem + "-" + (b == ui::Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(ui::EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace app::testing
