/*
 * Opens web windows through the plugin's channel and passes each window's reports to the listener
 * given at open. The difficulty is order: a window may report before the answer to open has told
 * this side its id. Such reports wait in early while an open is in flight; finishOpen then
 * attaches the listener and replays them. The state sits in Shared, which running opens hold, so
 * they can finish after the WebViewWindows object is gone.
 */
#include "plugins/webview_window/webview_window.h"

#include <map>
#include <vector>

#include "engine/channels/method_channel.h"

namespace plugins {

struct WebViewWindows::Shared {
  struct Report {
    std::string method;
    std::string url;
  };

  explicit Shared(ui::MessageEndpoint* e) : endpoint(e) {}

  ui::MethodChannel channel() const { return ui::MethodChannel(kWebViewWindowChannel, endpoint); }

  base::Future<base::Json> handle(const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    auto id = ui::requireArgument<std::int64_t>(call, "windowId");
    Report report{call.method, ""};
    if (call.method == "onNavigation") {
      report.url = ui::requireArgument<std::string>(call, "url");
    } else if (call.method != "onClose") {
      throw ui::PlatformException(ui::kNotImplemented, "unknown method " + call.method);
    }
    // With no open in flight, a report for an unknown id has no possible listener and is dropped;
    // the plugin still gets a normal answer.
    auto it = listeners.find(id);
    if (it == listeners.end()) {
      // The page can start before the answer to open has reached us.
      if (opening > 0) early[id].push_back(std::move(report));
    } else {
      deliver(id, report);
    }
    return base::Future<base::Json>::ready(nullptr);
  }

  // The listener goes in first and the kept reports are moved out of the map, so a listener that
  // calls back into this object cannot disturb the loop.
  void attach(std::int64_t id, WebViewWindowListener listener) {
    listeners[id] = std::move(listener);
    auto reports = std::move(early[id]);
    early.erase(id);
    for (const auto& r : reports) {
      // A replayed onClose removes the listener. For onNavigation, onClose, the loop delivers both
      // and then stops.
      if (!listeners.count(id)) break;
      deliver(id, r);
    }
  }

  // The id must have a listener: operator[] would otherwise add an empty one.
  void deliver(std::int64_t id, const Report& report) {
    if (report.method == "onClose") {
      // Moved out and erased before the call, so the callback runs from a local copy and already
      // finds the window gone from the map.
      auto listener = std::move(listeners[id]);
      listeners.erase(id);
      if (listener.onClose) listener.onClose(id);
      return;
    }
    // Copied: the listener may close the window, and a close may end the listener.
    auto onNavigation = listeners[id].onNavigation;
    if (onNavigation) onNavigation(id, report.url);
  }

  static base::Future<std::int64_t> finishOpen(std::shared_ptr<Shared> shared,
                                               base::Future<base::Json> call,
                                               WebViewWindowListener listener);

  ui::MessageEndpoint* endpoint;
  std::map<std::int64_t, WebViewWindowListener> listeners;
  // Reports by window id, in order of arrival, for windows whose open has not answered yet.
  // Cleared when no open is left in flight.
  std::map<std::int64_t, std::vector<Report>> early;
  int opening = 0;
};

WebViewWindows::WebViewWindows(ui::MessageEndpoint* endpoint)
    : shared_(std::make_shared<Shared>(endpoint)) {}

WebViewWindows::~WebViewWindows() = default;

WebViewWindows& WebViewWindows::instance() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static auto* windows = new WebViewWindows();
  return *windows;
}

base::Future<std::int64_t> WebViewWindows::open(WebViewWindowOptions options,
                                                WebViewWindowListener listener) {
  // Set at every open: the app's endpoint may have been replaced since the last one.
  std::weak_ptr<Shared> weak = shared_;
  auto channel = shared_->channel();
  // The handler holds a weak pointer, so the channel does not keep the state alive. Reports that
  // come afterwards are answered with null.
  channel.setMethodCallHandler([weak](const ui::MethodCall& call) {
    auto shared = weak.lock();
    if (!shared) return base::Future<base::Json>::ready(nullptr);
    return shared->handle(call);
  });
  base::Json args = {{"url", options.url},
                     {"title", options.title},
                     {"width", options.width},
                     {"height", options.height}};
  // Counted before the call goes out, so a report that overtakes the answer is kept.
  ++shared_->opening;
  return Shared::finishOpen(shared_, channel.invokeMethod("open", std::move(args)),
                            std::move(listener));
}

base::Future<std::int64_t> WebViewWindows::Shared::finishOpen(std::shared_ptr<Shared> shared,
                                                              base::Future<base::Json> call,
                                                              WebViewWindowListener listener) {
  base::Json answer;
  try {
    answer = co_await call;
  } catch (...) {
    // The kept reports may belong to another open, so only the last one to end clears them. With
    // two in flight, the first failure takes opening from 2 to 1 and leaves early alone.
    if (--shared->opening == 0) shared->early.clear();
    throw;
  }
  --shared->opening;
  if (!answer.is_object() || !answer.contains("windowId") ||
      !answer["windowId"].is_number_integer()) {
    if (shared->opening == 0) shared->early.clear();
    throw ui::PlatformException("bad_answer", "open: the plugin named no window");
  }
  auto id = answer["windowId"].get<std::int64_t>();
  shared->attach(id, std::move(listener));
  // Checked again after attach, because a listener called there may have started another open
  // whose reports must be kept.
  if (shared->opening == 0) shared->early.clear();
  co_return id;
}

base::Future<void> WebViewWindows::close(std::int64_t windowId) {
  auto call = shared_->channel().invokeMethod("close", {{"windowId", windowId}});
  // Drops the plugin's answer but lets its error through. The future is a parameter and not a
  // capture, so it lives in the coroutine's frame after the lambda is gone.
  return [](base::Future<base::Json> call) -> base::Future<void> { co_await call; }(call);
}

}  // namespace plugins
