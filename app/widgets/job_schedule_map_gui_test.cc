// The job map drawn by the GTK renderer under the test X server on fake street tiles, light and
// dark: a day with its batch banner, the same day with a pin's card open, and the week, saved as
// PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/services/maps/job_map_planning_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_schedule_map_widget.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Street-map-like tiles: a pale ground with a grid of roads and a park, the same for an address.
class FakeStreetTiles : public ImageLoader {
 public:
  // Draws a tile in memory, so no network is needed. The tile's path is hashed into a seed that
  // shifts the park and the roads: neighbouring tiles look different, while the same path gives
  // the same tile in the light and the dark picture of a run.
  base::Future<Bytes> load(const ImageSource& s) override {
    const std::size_t seed = std::hash<std::string>()(s.path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.94, 0.91);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.78, 0.9, 0.74);
    // The left edge falls between 20 and 109 and the top between 30 and 99, so the park of 70 by
    // 50 always fits into the 256 pixels.
    cairo_rectangle(cr, 20 + seed % 90, 30 + seed % 70, 70, 50);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 4; ++i) {
      // Roads lie 64 pixels apart with a shift of 0 to 11; the last one is at 235 at most and
      // stays on the tile. Shifting the seed by i gives each road its own offset.
      const double at = 32 + 64 * i + static_cast<double>((seed >> i) % 12);
      cairo_move_to(cr, at, 0);
      cairo_line_to(cr, at, 256);
      cairo_move_to(cr, 0, at);
      cairo_line_to(cr, 256, at);
    }
    // One stroke draws all eight lines, since the moves and lines above only extend the current
    // path.
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.98, 0.85, 0.55);
    cairo_set_line_width(cr, 9);
    // The seed is unsigned, but its remainder is at most 59, so the subtraction cannot wrap: the
    // road starts between 141 and 200.
    cairo_move_to(cr, 0, 200 - seed % 60);
    cairo_line_to(cr, 256, 60 + seed % 60);
    cairo_stroke(cr);
    // Only the drawing context ends here. The surface has its own reference and is still needed
    // for the PNG below.
    cairo_destroy(cr);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // cairo takes a plain function pointer, so the lambda captures nothing and gets the vector
    // through the closure argument. The data may arrive in several pieces, which is why each call
    // appends.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
          auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
          v->insert(v->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        bytes.get());
    cairo_surface_destroy(surface);
    return base::Future<Bytes>::ready(Bytes(std::move(bytes)));
  }
};

// Calls the tap handler of the first gesture detector (or chip) inside the widget keyed `key`.
bool tapInside(Element& root, const std::string& key) {
  // The handler is called directly, without a pointer event, so the position of the widget on
  // screen does not matter. Pins are found by their gesture detector, the Day and Week toggles by
  // their chip.
  auto detectors =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("GestureDetector")));
  if (!detectors.empty()) {
    static_cast<RenderElement*>(detectors.front())
        ->propsAs<GestureDetectorPrimitiveProps>()
        ->gestures.onTap();
  } else {
    auto chips = findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Chip")));
    if (chips.empty()) return false;
    static_cast<RenderElement*>(chips.front())->propsAs<ChipPrimitiveProps>()->gestures.onTap();
  }
  // Gives the state change, and the load that the week toggle starts, time to reach the screen
  // before the picture is taken.
  ui::testing::spinFrames(25);
  return true;
}

// Fonts, time zone, tile loader and database rows are all set up before the first widget is built,
// because the map starts to load as soon as it is mounted. Three scenes in two themes then give
// six pictures.
TEST(JobScheduleMapGuiTest, DayWeekAndPinCardInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, this call returns false when there is no display, so the test can stop with a
  // hint and not end the whole process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Set before any date is computed: the Monday below and the job hours are local times, and the
  // pictures should not depend on the machine's zone.
  base::testing::ScopedTimeZone zone("America/Los_Angeles");
  ImageLoader::install(std::make_shared<FakeStreetTiles>());
  app::testing::ManagedDatabase local;
  auto& geocoder = JobGeocodingService::instance();
  // With both host lists empty there is no server to ask, so positions come from the cache rows
  // inserted below.
  geocoder.hosts().photon.clear();
  geocoder.hosts().nominatim.clear();
  // Run for its side effect: the inserts into local_geocode_cache below need the table to exist.
  base::runUntil(geocoder.geocodeAddress("make the cache table"));
  const base::DateTime monday = base::DateTime::local(2026, 3, 2);
  struct Job {
    const char *id, *title, *street;
    double lat, lng;
    std::optional<double> hours;
    int hour, day;
  };
  // The first three jobs lie a couple of kilometres apart and give the batch banner; J-1044 is on
  // the same day but about 11 km to the south. The last two fall on Wednesday and Thursday and
  // show only in the week. J-1043 has no estimate, to show the fallback label.
  const Job jobs[] = {
      {"J-1041", "Water heater swap", "1450 Harbor Way", 45.523, -122.676, 3, 8, 0},
      {"J-1042", "Panel upgrade", "22 Alder St", 45.529, -122.664, 9.5, 10, 0},
      {"J-1043", "Roof leak", "810 Burnside St", 45.515, -122.684, std::nullopt, 13, 0},
      {"J-1044", "Deck rebuild", "3 Lake View Dr", 45.420, -122.670, 26, 15, 0},
      {"J-1045", "Furnace service", "77 Elm Ct", 45.49, -122.80, 5, 9, 2},
      {"J-1046", "New build wiring", "5 Ridge Rd", 45.60, -122.55, 44, 9, 3},
  };
  for (const auto& j : jobs) {
    // Must read exactly like the address made from the street, city and state of the job row, or
    // the cache lookup misses and the job gets no pin.
    const std::string address = std::string(j.street) + ", Portland, OR";
    local.db()
        .insert("local_geocode_cache", {{"address_key", JobGeocodingService::normalizeKey(address)},
                                        {"latitude", j.lat},
                                        {"longitude", j.lng},
                                        {"updated_at", 1}})
        .get();
    // The date is stored in microseconds since the epoch. J-1045, with day 2 and hour 9, lands 57
    // hours after Monday midnight, which is Wednesday at 09:00.
    local.db()
        .insert("local_jobs",
                {{"job_Id", j.id},
                 {"title", j.title},
                 {"scheduled_date",
                  monday.add(std::chrono::hours(24 * j.day + j.hour)).microsecondsSinceEpoch()},
                 {"service_street", j.street},
                 {"service_city", "Portland"},
                 {"service_state", "OR"},
                 {"estimated_hours", j.hours}})
        .get();
  }
  // Each scene's step runs on the mounted tree just before the picture is taken.
  const struct {
    const char* name;
    std::function<void(Element&)> during;
  } scenes[] = {
      {"job-map-day", [](Element&) { ui::testing::spinFrames(25); }},
      {"job-map-pin-card",
       [](Element& root) { EXPECT_TRUE(tapInside(root, "job-map-pin-J-1042")); }},
      {"job-map-week", [](Element& root) { EXPECT_TRUE(tapInside(root, "job-map-week")); }},
  };
  for (const auto& scene : scenes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name =
          std::string(scene.name) + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      // The planning service is a singleton and outlives each capture; clearing its pins makes
      // every picture go through a full load.
      JobMapPlanningService::instance().invalidatePinCache();
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = Scaffold({.body = make<JobScheduleMapWidget>(
                                     JobScheduleMapProps{.initialDay = monday})})}),
          out(name + ".png"), {900, 760}, [&](Element& root) {
            // The first load has to finish here, since the pin that a scene taps does not exist
            // before it.
            ui::testing::spinFrames(25);
            scene.during(root);
          });
      // A coarse check that something was drawn; whether it looks right is left to the person who
      // opens the files.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Takes the fake loader out again so that later tests in this process do not get its tiles.
  ImageLoader::install(nullptr);
}

}  // namespace
}  // namespace app
