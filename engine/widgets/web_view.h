// A web page inside the painted window: an HTML text with JavaScript on, statements run in the
// page and awaited, every pointer event over it going to the page. The view itself comes from
// the installed WebViewPlatform (the GTK host's WebKit child, a fake in the tester).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

// What the app does with a page once its view exists.
class WebViewController {
 public:
  virtual ~WebViewController() = default;
  // Runs a statement in the page; resolves to its value as text, fails with the page's error.
  virtual base::Future<std::string> runJavaScript(std::string statement) = 0;
};

// Where a view is laid out, in window coordinates: its whole rectangle and the part of it that
// shows (what the scroll views around it and the window do not clip away).
struct WebViewPlacement {
  Rect rect;
  Rect visible;
  bool operator==(const WebViewPlacement&) const = default;
};

// One view made by a platform; it lives as long as the widget's state holds it.
class PlatformWebView : public WebViewController {
 public:
  // After each frame; none when nothing of it shows (offstage, or clipped away).
  virtual void place(std::optional<WebViewPlacement> at) { (void)at; }
  // A pointer event over the view, in its own coordinates (hosts whose view takes the real
  // events ignore these).
  virtual void pointer(const PointerEvent& event, Offset local) {
    (void)event;
    (void)local;
  }
};

class WebViewPlatform {
 public:
  virtual ~WebViewPlatform() = default;
  // A view showing html, its relative links read from baseUrl; none when this host has no web
  // view. The view stays on that page: it follows no link and opens no window.
  virtual std::shared_ptr<PlatformWebView> create(const std::string& html,
                                                  const std::string& baseUrl) = 0;
  static WebViewPlatform& current();
  // Null puts back the default, which makes no views.
  static void install(std::shared_ptr<WebViewPlatform> platform);
};

// The height a view takes when its parent leaves the height open.
inline constexpr double kWebViewUnboundedHeight = 360;

struct WebViewProps {
  // A new key makes a new view (and page); the same key keeps it across rebuilds.
  Key key;
  std::string html;
  // Where the page's relative links point (the folder of its scripts); empty for none.
  std::string baseUrl;
  // Once, when the view is made.
  std::function<void(std::shared_ptr<WebViewController>)> onCreated;
};
// Fills its constraints; an open width takes the window's, an open height 360. A new html text
// on the same key is not loaded: the page is the one it was made with.
Widget WebView(WebViewProps p);

// a ∩ b, empty (zero size) when they do not meet.
Rect intersectRects(Rect a, Rect b);

// The size the view takes within c in a window of that size.
Size webViewSize(const BoxConstraints& c, Size window);

}  // namespace ui
