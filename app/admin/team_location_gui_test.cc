// The team location screen drawn by the GTK renderer under the test X server over tiles made in
// memory: three technicians on the map with their cards, and the empty screen, in the app's light
// and dark themes, saved as PNG files for a developer to look at.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/team_location_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A street-map-like tile: land, a park, a river and a grid of streets, shifted by the tile's
// address so neighbouring tiles differ.
Bytes fakeTile(const std::string& url) {
  const std::size_t seed = std::hash<std::string>{}(url);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.95, 0.94, 0.91);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.78, 0.89, 0.75);
  cairo_rectangle(cr, double(seed % 120), double((seed / 7) % 120), 90, 70);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.67, 0.83, 0.92);
  cairo_set_line_width(cr, 14);
  cairo_move_to(cr, 0, double((seed / 13) % 256));
  cairo_curve_to(cr, 90, 40, 160, 220, 256, double((seed / 17) % 256));
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 5);
  for (int i = 0; i < 256; i += 64) {
    cairo_move_to(cr, i + double(seed % 20), 0);
    cairo_line_to(cr, i + double(seed % 20) + 10, 256);
    cairo_move_to(cr, 0, i + double((seed / 3) % 20));
    cairo_line_to(cr, 256, i + double((seed / 3) % 20) + 6);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  auto out = std::make_shared<std::vector<std::uint8_t>>();
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      out.get());
  cairo_surface_destroy(s);
  return out;
}

class FakeTiles : public ImageLoader {
 public:
  base::Future<Bytes> load(const ImageSource& s) override {
    return base::Future<Bytes>::ready(fakeTile(s.path));
  }
};

Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(TeamLocationGuiTest, TheMapWithTechniciansAndTheEmptyScreenInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  ImageLoader::install(std::make_shared<FakeTiles>());
  const auto now = base::DateTime::now();
  const std::vector<TechLocationPin> pins = {
      {.name = "Ann Marie Lee", .latitude = 45.512, .longitude = -73.561,
       .updatedAt = now.subtract(std::chrono::seconds(40))},
      {.name = "Bo Nakamura", .latitude = 45.478, .longitude = -73.612,
       .updatedAt = now.subtract(std::chrono::minutes(17))},
      {.name = "Cy", .latitude = 45.531, .longitude = -73.655,
       .updatedAt = now.subtract(std::chrono::minutes(71))},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool empty : {false, true}) {
      auto load = [pins, empty] {
        return base::Future<std::vector<TechLocationPin>>::ready(
            empty ? std::vector<TechLocationPin>{} : pins);
      };
      auto shot = ui::testing::capture(
          themed(b, make<TeamLocationScreen>(TeamLocationScreenProps{.loadPins = load})),
          ui::testing::shotPath("app/admin", std::string(empty ? "team-locations-empty-"
                                                               : "team-locations-") +
                                                 name + ".png"),
          {1000, 720});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  ImageLoader::install(nullptr);
}

}  // namespace
}  // namespace app
