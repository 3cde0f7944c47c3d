/*
 * Binds Control key combinations around a page and has them act on the shared tab service and its
 * router. Each action looks up the signed-in user, the service and the router when the key is
 * pressed, so the table itself holds no state that could go stale. The actions that switch or
 * close tabs share one path: change the service first, then send the router to whichever tab that
 * left active. The new tab and the search palette bindings bypass that path and do their own
 * navigation or none.
 */
#include "app/workspace/workspace_shortcuts.h"

#include <functional>

#include "app/services/identity/auth_service.h"
#include "app/services/workspace/workspace.h"
#include "app/workspace/workspace_search_box.h"
#include "engine/core/focus_widgets.h"

namespace app {

using namespace ui;

namespace {

SingleActivator accel(LogicalKey key, bool shift = false) {
  return {.key = key, .control = true, .shift = shift};
}

// Signed out, a bound key is taken and does nothing.
std::function<void()> guard(std::function<void()> action) {
  return [action = std::move(action)] {
    if (AuthService::instance().currentUser()) action();
  };
}

void goToActive() {
  auto& tabs = WorkspaceTabService::instance();
  const WorkspaceTab* tab = tabs.activeTab();
  Router* router = tabs.router();
  if (!tab || !router) return;
  // Copied because activeTab() returns a pointer into the service, and navigating can change its
  // tabs while the route and extra are still needed.
  const WorkspaceTab shown = *tab;
  if (shown.extra.empty()) {
    router->go(shown.location());
  } else {
    router->go(shown.location(), navExtraJson(shown.extra));
  }
}

// A tab action, then the page of whichever tab is active, changed or not.
std::function<void()> tabAction(std::function<void(WorkspaceTabService&)> act) {
  return guard([act = std::move(act)] {
    act(WorkspaceTabService::instance());
    goToActive();
  });
}

std::vector<ShortcutBinding> bindings() {
  std::vector<ShortcutBinding> out = {
      {accel(LogicalKey::keyT), guard([] {
         auto& tabs = WorkspaceTabService::instance();
         WorkspaceTab tab = tabs.openBlankTab();
         if (Router* router = tabs.router()) router->go(tab.location());
       })},
      {accel(LogicalKey::keyW), tabAction([](WorkspaceTabService& tabs) {
         // The id is checked because there may be no active tab; the page step after it then finds
         // none either and returns.
         if (tabs.activeId()) tabs.closeTab(*tabs.activeId());
       })},
      {accel(LogicalKey::tab), tabAction([](WorkspaceTabService& tabs) { tabs.cycle(1); })},
      {accel(LogicalKey::tab, true), tabAction([](WorkspaceTabService& tabs) { tabs.cycle(-1); })},
      {accel(LogicalKey::digit9), tabAction([](WorkspaceTabService& tabs) { tabs.activateLast(); })},
      {accel(LogicalKey::keyK), guard([] {
         if (BuildContext* context = WorkspaceTabService::instance().menuContext()) {
           base::unawaited(showSearchPalette(*context));
         }
       })},
  };
  // Relies on the digit key codes being consecutive: i = 0 gives Ctrl+1 and index 0, i = 7 gives
  // Ctrl+8 and index 7. Ctrl+9 is left out because it means the last tab, whatever the count.
  for (int i = 0; i < 8; ++i) {
    const auto key = static_cast<LogicalKey>(static_cast<std::uint32_t>(LogicalKey::digit1) + i);
    out.push_back({accel(key), tabAction([i](WorkspaceTabService& tabs) { tabs.activateIndex(i); })});
  }
  return out;
}

}  // namespace

Widget WorkspaceShortcuts(Widget child) {
  return CallbackShortcuts({.bindings = bindings(), .child = FocusScope({.child = std::move(child)})});
}

}  // namespace app
