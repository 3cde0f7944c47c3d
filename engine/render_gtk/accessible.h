// The painted window as assistive technology sees it: ATK objects (and, through GTK's bridge,
// AT-SPI ones) for the nodes of the engine's semantics tree, under the surface's own accessible.
#pragma once

#include <gtk/gtk.h>

#include "engine/core/binding.h"

namespace ui::render_gtk {

// A drawing area whose accessible children are the binding's semantics nodes.
GtkWidget* newAccessibleSurface(Binding& binding);

// Brings the accessible objects in step with the frame just drawn, telling listeners what
// changed (focus, states, text, children), once the main loop has painted it. Costs nothing
// until something asked for them.
void syncAccessibleSurface(GtkWidget* surface);

// The binding is going away: the surface's accessible objects die with it (the widget may live
// on a little longer).
void detachAccessibleSurface(GtkWidget* surface);

}  // namespace ui::render_gtk
