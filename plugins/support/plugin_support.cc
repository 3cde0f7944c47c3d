/*
 * Ties a plugin to its window and its channel: the registrar supplies the channel's name and
 * endpoint, and the view leads to the window at the moment it is asked for.
 */
#include "plugins/support/plugin_support.h"

namespace plugins {

ViewRef::ViewRef(GtkWidget* view) {
  g_weak_ref_init(&ref_, view);
}
ViewRef::~ViewRef() {
  g_weak_ref_clear(&ref_);
}

GtkWindow* ViewRef::window() const {
  // g_weak_ref_get returns a strong reference, so the view cannot go away during the lookup; the
  // unref below gives it back.
  auto* view = static_cast<GtkWidget*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_)));
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  g_object_unref(view);
  // For a view in no window, GTK returns the topmost widget it finds, which this check turns into
  // null.
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

ui::MethodChannel channelFor(UiPluginRegistrar* registrar) {
  return ui::MethodChannel(std::string("baltrune/") + ui_plugin_registrar_get_name(registrar),
                           ui_plugin_registrar_get_endpoint(registrar));
}

void serveChannel(UiPluginRegistrar* registrar, ui::MethodChannel::Handler handler) {
  channelFor(registrar).setMethodCallHandler(std::move(handler));
}

void unknownMethod(const ui::MethodCall& call) {
  throw ui::PlatformException(ui::kNotImplemented, "unknown method " + call.method);
}

}  // namespace plugins
