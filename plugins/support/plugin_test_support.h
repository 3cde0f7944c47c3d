// A window with an engine view that runs no app library; tests act as the app on its channels.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/json.h"
#include "engine/channels/method_channel.h"
#include "engine/embedding/ui_engine_view.h"

namespace plugins::testing {

using RegisterFn = void (*)(UiPluginRegistrar*);

// Runs the main loop until a shown top-level window of the given type exists (null after 20 s).
GtkWidget* waitForWindow(GType type);

// Moves a file dialog to folder and runs the main loop until it shows it: a save dialog asked
// to answer before its folder is loaded never answers.
void showFolder(GtkWidget* fileDialog, const std::string& folder);

class PluginHarness {
 public:
  // Opens GTK on $DISPLAY (failing the test without one) and registers the plugin as name.
  PluginHarness(const char* name, RegisterFn registerFn);
  ~PluginHarness();

  // Registers one more plugin on the same view.
  void registerPlugin(const char* name, RegisterFn registerFn);

  ui::MethodChannel channel() const;
  ui::MethodChannel channel(const std::string& pluginName) const;
  // Calls and runs the main loop until the answer; rethrows an error answer.
  base::Json call(const std::string& method, base::Json arguments = nullptr) const;
  // The error answer of a call that must fail.
  ui::PlatformException callError(const std::string& method, base::Json arguments) const;

  GtkWidget* window() const { return window_; }
  UiEngineView* view() const { return view_; }

 private:
  std::string name_;
  GtkWidget* window_ = nullptr;
  UiEngineView* view_ = nullptr;
};

}  // namespace plugins::testing
