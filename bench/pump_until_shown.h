// Frames of a headless tester until something shows, turning the main loop between them and not
// settling afterwards: what follows the first frame is not part of it.
#pragma once

#include <glib.h>

#include <chrono>

#include "engine/testing/widget_tester.h"

namespace bench {

inline void pumpUntilShown(ui::WidgetTester& t, const ui::Finder& f) {
  while (!t.exists(f)) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    t.pump(std::chrono::milliseconds(1));
  }
}

}  // namespace bench
