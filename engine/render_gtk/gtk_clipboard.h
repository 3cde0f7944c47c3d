// The clipboard on GTK: plain text on the display's CLIPBOARD selection (what Ctrl+C and Ctrl+V
// use in every program), the one GTK's own text fields use too.
#pragma once

#include "engine/core/clipboard.h"

namespace ui::render_gtk {

class GtkClipboardPlatform : public ClipboardPlatform {
 public:
  // Both fail when there is no display.
  base::Future<void> setText(std::string text) override;
  base::Future<std::optional<std::string>> getText() override;
};

}  // namespace ui::render_gtk
