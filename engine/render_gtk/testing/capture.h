// Draws a widget tree with the GTK renderer in an off-screen window and saves what shows as a PNG,
// for gui tests that leave pictures for a developer to look at.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace ui::testing {

struct Shot {
  int width = 0, height = 0;
  std::size_t colours = 0;  // distinct colours on a 2-pixel grid: a blank picture has one or two
};

// Runs the tree in an off-screen window of `size`, lets its first frames (and entrance
// animations, on the real clock) run, calls `during` with the shown tree (to open a dialog, say)
// and lets that settle, then saves the window to `path`.
Shot capture(Widget root, const std::string& path, Size size,
             const std::function<void(Element& root)>& during = {});

// Where a picture named `file` is saved: in the folder BALTRUNE_SHOTS_DIR names, else in
// `folder`; the folder is made when it is missing.
std::string shotPath(const std::string& folder, const std::string& file);

// Lets the main loop and the renderer run for about `rounds` × 20 ms.
void spinFrames(int rounds);

// Taps the first button inside the widget keyed `key` of the shown tree and lets what it opens
// settle; false when there is no such button.
bool pressButton(Element& root, const std::string& key);

}  // namespace ui::testing
