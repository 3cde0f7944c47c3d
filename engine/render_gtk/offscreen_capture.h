// Draws a widget tree in an off-screen window and saves what shows as a PNG, for the gui tests
// that keep pictures of screens for a developer to look at.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace ui::render_gtk {

struct OffscreenShot {
  int width = 0, height = 0;
  std::size_t colours = 0;  // distinct colours on every other pixel of every other row
};

// Runs GTK and the engine for a while on the real clock (entrance animations finish), runs
// `during` once the first frames are up (to open a dialog) and runs again, then saves the window
// at path. Needs gtk_init first; an empty shot when nothing could be read back.
OffscreenShot captureOffscreen(Widget root, Size size, const std::string& path,
                               const std::function<void()>& during = {});

}  // namespace ui::render_gtk
