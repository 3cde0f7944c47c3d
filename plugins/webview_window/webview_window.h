// The app's side of the web-view window plugin (no GTK): open a window on a page, close it, and
// hear where its page goes and when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/future.h"
#include "engine/channels/message_endpoint.h"

namespace plugins {

inline constexpr char kWebViewWindowChannel[] = "baltrune/webview_window";

struct WebViewWindowOptions {
  std::string url;
  std::string title = "Baltrune";
  int width = 900;
  int height = 700;
};

// What one window reports, with its id (a report may come before open has answered). Both run on
// the main loop; either may close the window.
struct WebViewWindowListener {
  std::function<void(std::int64_t windowId, const std::string& url)> onNavigation;
  std::function<void(std::int64_t windowId)> onClose;  // the last report of the window
};

class WebViewWindows {
 public:
  // Without an endpoint, the app's endpoint in force at each call.
  explicit WebViewWindows(ui::MessageEndpoint* endpoint = nullptr);
  ~WebViewWindows();
  // The process's windows, on the app's endpoint.
  static WebViewWindows& instance();

  // The window's id; fails with ui::PlatformException when the plugin cannot open it. The
  // listener hears the window from its first navigation on.
  base::Future<std::int64_t> open(WebViewWindowOptions options, WebViewWindowListener listener);
  // Fails with ui::PlatformException for a window that is already gone.
  base::Future<void> close(std::int64_t windowId);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace plugins
