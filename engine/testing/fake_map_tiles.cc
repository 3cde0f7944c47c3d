/*
 * Draws a small map picture with cairo, with positions derived from a hash of the address, and
 * returns it as PNG bytes held in memory. The loader wraps those bytes in a future that is already
 * complete, so no waiting or network is involved.
 */
#include "engine/testing/fake_map_tiles.h"

#include <cairo.h>

#include <functional>

namespace ui::testing {

std::shared_ptr<const std::vector<std::uint8_t>> fakeMapTilePng(const std::string& address) {
  const std::size_t seed = std::hash<std::string>{}(address);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.95, 0.94, 0.91);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.78, 0.89, 0.75);
  // A seed of 1000 puts the park at x 40 (1000 % 120) and y 22 (142 % 120). Offsets stay below
  // 120, so the park always fits in the tile.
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
        // Cairo may deliver the PNG in several pieces, so each one is appended.
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      out.get());
  // The surface is needed until the PNG is written, so it outlives the drawing context.
  cairo_surface_destroy(s);
  return out;
}

base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> FakeMapTiles::load(
    const ImageSource& s) {
  return base::Future<std::shared_ptr<const std::vector<std::uint8_t>>>::ready(
      fakeMapTilePng(s.path));
}

}  // namespace ui::testing
