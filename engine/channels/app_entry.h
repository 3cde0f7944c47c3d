// What the engine hands the app library at its entry point. No GTK: the app includes this.
//
// The app library exports:   extern "C" void ui_app_main(const ui::AppLaunch* launch);
// It runs on the main thread, after the window's plugins are registered, and returns at once;
// the app keeps running on the main loop.
#pragma once

#include <string>
#include <vector>

#include "engine/channels/message_endpoint.h"

namespace ui {

struct AppLaunch {
  // The command line without the program name, in order.
  std::vector<std::string> arguments;
  // The app's side of the plugin channels; valid for the life of the process.
  MessageEndpoint* endpoint = nullptr;
};

using AppEntry = void (*)(const AppLaunch* launch);
inline constexpr char kAppEntrySymbol[] = "ui_app_main";

// The engine's own channel: "registeredPlugins" (names in registration order) is answered by the
// engine; "firstFrame" is sent to the app once the window has drawn after the app started.
inline constexpr char kEngineChannel[] = "ui/engine";

}  // namespace ui

#define UI_APP_ENTRY extern "C" __attribute__((visibility("default"))) void ui_app_main
