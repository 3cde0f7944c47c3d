// What the engine hands the app library at its entry point. No GTK: the app includes this.
//
// The app library exports:   extern "C" void ui_app_main(const ui::AppLaunch* launch);
// It runs on the main thread, after the window's plugins are registered, and returns at once;
// the app keeps running on the main loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/channels/message_endpoint.h"

namespace ui {

struct AppLaunch {
  // The command line without the program name, in order.
  std::vector<std::string> arguments;
  // The app's side of the plugin channels; valid for the life of the process.
  MessageEndpoint* endpoint = nullptr;
  // The window's engine view (a GtkWidget*), for the GTK renderer; opaque so that the app needs no
  // GTK header. Lives as long as the window.
  void* view = nullptr;
};

using AppEntry = void (*)(const AppLaunch* launch);
inline constexpr char kAppEntrySymbol[] = "ui_app_main";

// The engine's own channel: "registeredPlugins" (names in registration order) is answered by the
// engine; "firstFrame" is sent to the app once the window has drawn after the app started.
inline constexpr char kEngineChannel[] = "ui/engine";

// What every entry point does first: channels made without an endpoint reach this launch's engine,
// and the engine's own calls are answered; onFirstFrame runs once the window has first drawn.
void attachToEngine(const AppLaunch& launch, std::function<void()> onFirstFrame = {});

}  // namespace ui

#define UI_APP_ENTRY extern "C" __attribute__((visibility("default"))) void ui_app_main
