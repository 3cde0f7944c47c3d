// What the renderer and its kind adapters share: CSS rule text, sizes and margins of native
// widgets, signal hooks that find their primitive again, and scroll adjustments kept in step with
// scroll controllers.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/controllers.h"
#include "engine/core/pointer.h"
#include "engine/widgets/basic.h"

namespace ui::render_gtk {

class Renderer;

std::string rgba(Color c);
std::string px(double v);
std::string radiusRule(const BorderRadius& r);
std::string decorationRule(const std::optional<Color>& color, const BoxDecoration* d);
// Swaps w's generated class current for next.
void setClass(GtkWidget* w, std::string& current, const std::string& next);

GtkAlign alignFor(double a);
GtkAlign crossAlign(CrossAxisAlignment c);
void setMargins(GtkWidget* w, const EdgeInsets& e);
// Sizes of 1e6 and more take all the room the parent gives.
void setSize(GtkWidget* w, std::optional<double> width, std::optional<double> height);
// Minimum sizes as a size request, maximum sizes on the limit box.
void setConstraints(GtkWidget* limitBox, const BoxConstraints& c);
GtkWidget* newBox(GtkOrientation o = GTK_ORIENTATION_VERTICAL);
// A primitive whose outer widget frames the one that takes the keyboard (a field with its label
// and icons) names that one under this key; focusTargetOf gives it, else the widget itself.
inline constexpr char kFocusTarget[] = "ui-focus-target";
GtkWidget* focusTargetOf(GtkWidget* outer);
// Takes w out of the container that holds it, if any.
void detach(GtkWidget* w);

// What a signal handler needs to find its primitive again.
struct Hook {
  Renderer* renderer;
  std::uint64_t id;
  int index = 0;
};

Hook* hook(Renderer* r, std::uint64_t id, int index = 0);
void freeHook(gpointer data, GClosure*);

template <typename F>
std::pair<gpointer, gulong> connectHook(gpointer instance, const char* signal, F handler, Hook* h) {
  return {instance, g_signal_connect_data(instance, signal, G_CALLBACK(handler), h, freeHook,
                                          GConnectFlags(0))};
}

RenderElement* elementOf(const Hook* h);
void dispatchTap(const Hook* h, int buttons = kPrimaryButton);

// A controller takes the native view's extent and position.
void followAdjustment(ScrollController& c, GtkAdjustment* adj);
// The native view takes the controller's position.
void moveAdjustment(GtkAdjustment* adj, const ScrollController& c);

}  // namespace ui::render_gtk
