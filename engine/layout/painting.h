// Cairo helpers shared by the painters: colours, rounded rectangles, decorations.
#pragma once

#include <cairo.h>

#include "engine/core/geometry.h"

namespace ui::painting {

void setColor(cairo_t* cr, Color c);
// Adds a rectangle with the given corner radii to the current path.
void roundedRect(cairo_t* cr, Rect r, const BorderRadius& radius);
// Shadows, fill and border of a decoration drawn in r.
void paintDecoration(cairo_t* cr, Rect r, const BoxDecoration& d);
// Clips to r with rounded corners (the caller saves and restores).
void clipRounded(cairo_t* cr, Rect r, const BorderRadius& radius);

}  // namespace ui::painting
