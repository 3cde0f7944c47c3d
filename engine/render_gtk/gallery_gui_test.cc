// The gallery app library in the runner, driven from outside with synthetic X events.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/testing/build_paths.h"
#include "tests/runner_harness.h"

namespace runner_test {
namespace {

bool run(const std::vector<std::string>& argv, const std::string& display) {
  Process p(argv, {"DISPLAY=" + display});
  return p.wait(20s) == 0;
}

// How much of the picture its most common colour covers, and how many colours it has.
struct Colours {
  double commonestShare = 1;
  std::size_t distinct = 0;
};

Colours coloursOf(const std::string& png) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pixbuf) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
  std::map<std::uint32_t, std::size_t> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * channels;
      ++counts[(std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]];
    }
  g_object_unref(pixbuf);
  std::size_t most = 0;
  for (const auto& [colour, n] : counts) most = std::max(most, n);
  return {double(most) / (double(w) * h), counts.size()};
}

TEST(GalleryGuiTest, ShowsTheWidgetsAndTheyReachTheApp) {
  // A display of its own: no other test's window can cover the places it clicks or pictures.
  PrivateDisplay display;
  Runner runner({}, display.name(),
                {"OSKENDEL_APP_LIBRARY=" + base::testing::buildPath(GALLERY_LIBRARY)});
  ASSERT_TRUE(runner.event("started")) << runner.process().stderrText();
  ASSERT_TRUE(runner.event("first-frame")) << runner.process().stderrText();
  auto windows = windowsOf(runner.process().pid(), display.name());
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = windows[0].id;

  // Not blank: a plain window is one colour; the gallery has text, buttons, a field and tabs.
  const std::string shot = base::testing::buildPath(SHOT_FOLDER) + "/gallery.png";
  ASSERT_TRUE(run({"import", "-window", id, shot}, display.name()));
  Colours c = coloursOf(shot);
  EXPECT_LT(c.commonestShare, 0.9);
  EXPECT_GT(c.distinct, 50u);
  // The page scrolls inside the window's default size instead of growing the window.
  auto shown = windowsOf(runner.process().pid(), display.name());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].width, 1280);
  EXPECT_EQ(shown[0].height, 720);

  // The name field has the keyboard focus at start; what is typed reaches its controller.
  ASSERT_TRUE(run({"xdotool", "windowfocus", "--sync", id}, display.name()));
  ASSERT_TRUE(run({"xdotool", "type", "--delay", "30", "Ann"}, display.name()));
  std::string typed;
  while (typed != "Ann") {
    auto e = runner.event("text", 10s);
    ASSERT_TRUE(e) << "typed so far: " << typed;
    typed = (*e)["text"];
  }

  // The full-width button under the app bar runs its action when clicked.
  ASSERT_TRUE(
      run({"xdotool", "mousemove", "--window", id, "640", "160", "click", "1"}, display.name()));
  auto pressed = runner.event("pressed", 10s);
  ASSERT_TRUE(pressed) << runner.process().stderrText();
  EXPECT_EQ((*pressed)["count"], 1);
}

}  // namespace
}  // namespace runner_test
