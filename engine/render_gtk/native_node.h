// The native widgets the renderer keeps for one primitive, and what it must drop with them.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/controllers.h"

namespace ui::render_gtk {

struct KindAdapter;

struct NativeNode {
  const KindAdapter* kind = nullptr;  // how this primitive's kind is drawn
  GtkWidget* outer = nullptr;         // what the parent holds (owned reference)
  GtkWidget* host = nullptr;          // where the children go; null for leaves
  std::vector<GtkWidget*> placed;
  std::string cssClass;
  std::string hostCssClass;
  // Boxes of their own for children in named slots (an app bar's tabs, a list tile's parts).
  struct SlotHost {
    std::vector<std::string> slots;
    GtkWidget* box;
    std::vector<GtkWidget*> placed;
  };
  std::vector<SlotHost> slotHosts;
  GtkWidget* canvas = nullptr;  // custom paint's drawing area
  bool listWatched = false;
  // A scroll view's controller and the listener that moves the native view with it.
  std::shared_ptr<ScrollController> scrollController;
  base::Listenable::ListenerId scrollListener = 0;
  GtkAdjustment* scrollAdjustment = nullptr;
  guint tick = 0;  // a frame-clock callback of the native widget (an indeterminate bar's pulse)
  // A lazy list's room for the rows before and after the built ones.
  GtkWidget* before = nullptr;
  GtkWidget* after = nullptr;
  // Signal handlers of this node (on its widgets or their adjustments), dropped on release.
  std::vector<std::pair<gpointer, gulong>> handlers;
};

}  // namespace ui::render_gtk
