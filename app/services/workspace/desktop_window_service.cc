/*
 * Opens a route in a window of its own through the multi-window channel, or in a workspace tab of
 * this window when that channel call fails. openRoute builds the location first, asks isSupported,
 * and then takes one of the two ways. The text from launchConfiguration has the shape that
 * parseSubWindowLaunchConfig accepts, so the member names must change in both places together.
 */
#include "app/services/workspace/desktop_window_service.h"

#include <cstdint>
#include <exception>

#include "app/services/workspace/workspace.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/channels/method_channel.h"
#include "engine/core/asking_state.h"
#include "engine/router/router.h"

namespace app {
namespace {

constexpr const char* kChannel = "baltrune/multi_window";

}  // namespace

base::Future<bool> NativeMultiWindow::isSupported() {
  // The reply itself is thrown away; that the call comes back without an exception is the answer.
  try {
    (void)co_await ui::MethodChannel(kChannel).invokeMethod("currentWindow");
    co_return true;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("NativeMultiWindow.isSupported: ") + e.what());
    co_return false;
  }
}

std::string NativeMultiWindow::launchConfiguration(const std::string& location,
                                                   const std::string& title,
                                                   const std::optional<base::Json>& extra) {
  // Members in a fixed order: route, title, extra.
  std::string text =
      "{\"route\":" + base::Json(location).dump() + ",\"title\":" + base::Json(title).dump();
  // A null or empty extra leaves the member out altogether, so "/a" titled "A" gives
  // {"route":"/a","title":"A"}.
  if (extra && !extra->is_null() && !extra->empty()) {
    // Throws for a value JSON cannot carry (a text that is not UTF-8).
    text += ",\"extra\":" + extra->dump();
  }
  return text + "}";
}

base::Future<void> NativeMultiWindow::openRouteWindow(const std::string& location,
                                                      const std::string& title,
                                                      const std::optional<base::Json>& extra) {
  // Built before the first channel call, so an extra that cannot be written as JSON throws while
  // no window has been created yet.
  const std::string arguments = launchConfiguration(location, title, extra);
  ui::MethodChannel channel(kChannel);
  base::Json created = co_await channel.invokeMethod(
      "createWindow", {{"arguments", arguments}, {"hiddenAtLaunch", true}});
  // at() throws when the reply has no windowId, which fails the call instead of asking to show an
  // unnamed window.
  co_await channel.invokeMethod("showWindow", {{"windowId", created.at("windowId")}});
}

DesktopWindowService& DesktopWindowService::instance() {
  static DesktopWindowService* service = new DesktopWindowService();
  return *service;
}

base::Future<void> DesktopWindowService::openRoute(ui::BuildContext& context, std::string route,
                                                   std::string title, TextParams query,
                                                   NavParams extra) {
  // Computed before route and query are moved into the tab further down; both ways use the same
  // text.
  const std::string location = locationWithQuery(route, queryOverExtra(extra, query));
  // The context may be gone once the plugin answers; its state tells.
  const std::weak_ptr<ui::StateBase> asking = ui::askingState(context);
  if (co_await NativeMultiWindow::isSupported()) {
    co_await NativeMultiWindow::openRouteWindow(
        location, title, extra.empty() ? std::nullopt : std::optional(navExtraJson(extra)));
    co_return;
  }
  // Microseconds cut to milliseconds for the tab id: 1700000000123456 becomes "tab-1700000000123".
  const std::int64_t micros = base::DateTime::now().microsecondsSinceEpoch();
  WorkspaceTabService::instance().openTab({.id = "tab-" + std::to_string(micros / 1000),
                                           .title = std::move(title),
                                           .route = std::move(route),
                                           .query = std::move(query)});
  // The tab is already open here. When the asking state is gone or has no router above it, just
  // the navigation is skipped.
  if (auto state = ui::shownState(asking)) {
    if (ui::Router* router = ui::Router::maybeOf(state->context())) (void)router->push(location);
  }
}

}  // namespace app
