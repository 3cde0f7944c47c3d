// What the native plugins share: a weak hold on the window's view and GLib-to-Future glue.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "engine/channels/method_channel.h"
#include "engine/embedding/ui_plugin_registrar.h"

namespace plugins {

// A plugin outlives nothing: it holds its view weakly, so a closed window leaves it inert.
class ViewRef {
 public:
  explicit ViewRef(GtkWidget* view);
  ~ViewRef();
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;

  // The view's top-level window, or null when the view is gone or not in a window.
  GtkWindow* window() const;

 private:
  GWeakRef ref_;
};

// Installs handler on the plugin's channel "baltrune/<registrar name>".
void serveChannel(UiPluginRegistrar* registrar, ui::MethodChannel::Handler handler);
ui::MethodChannel channelFor(UiPluginRegistrar* registrar);

// The error answer for a method the channel does not offer.
[[noreturn]] void unknownMethod(const ui::MethodCall& call);

// A pending answer that a GLib callback completes; shared so callbacks can hold it.
using Pending = std::shared_ptr<base::Completer<base::Json>>;
inline Pending makePending() {
  return std::make_shared<base::Completer<base::Json>>();
}

}  // namespace plugins
