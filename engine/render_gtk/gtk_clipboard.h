// The clipboard on GTK: plain text on the display's CLIPBOARD selection (what Ctrl+C and Ctrl+V
// use in every program), the one GTK's own text fields use too.
#pragma once

#include <gdk/gdk.h>

#include "engine/core/clipboard.h"

namespace ui::render_gtk {

class GtkClipboardPlatform : public ClipboardPlatform {
 public:
  // GDK_SELECTION_PRIMARY for the primary selection.
  explicit GtkClipboardPlatform(GdkAtom selection = GDK_SELECTION_CLIPBOARD)
      : selection_(selection) {}
  // Both fail when there is no display.
  base::Future<void> setText(std::string text) override;
  base::Future<std::optional<std::string>> getText() override;

 private:
  GdkAtom selection_;
};

}  // namespace ui::render_gtk
