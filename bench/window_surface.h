// An image surface the size of a window and its Cairo context, for benches that paint a frame.
#pragma once

#include <cairo.h>

namespace bench {

struct WindowSurface {
  WindowSurface(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr(cairo_create(surface)) {}
  ~WindowSurface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  cairo_surface_t* surface;
  cairo_t* cr;
};

}  // namespace bench
