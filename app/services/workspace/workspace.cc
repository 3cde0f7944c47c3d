#include "app/services/workspace/workspace.h"

#include <algorithm>

#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"

namespace app {

std::optional<SubWindowLaunchConfig> parseSubWindowLaunchConfig(const std::string& arguments) {
  if (arguments.empty()) return std::nullopt;
  const base::Json parsed = base::Json::parse(arguments, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto route = parsed.find("route");
  if (route == parsed.end() || !route->is_string() || route->get<std::string>().empty()) {
    return std::nullopt;
  }
  SubWindowLaunchConfig config{.route = route->get<std::string>()};
  if (auto extra = parsed.find("extra"); extra != parsed.end() && extra->is_object()) {
    config.extra = *extra;
  }
  if (auto title = parsed.find("title"); title != parsed.end() && title->is_string()) {
    config.title = title->get<std::string>();
  }
  return config;
}

base::Future<std::optional<SubWindowLaunchConfig>> readSubWindowLaunchConfig() {
  try {
    base::Json window =
        co_await ui::MethodChannel("baltrune/multi_window").invokeMethod("currentWindow");
    auto arguments = window.find("arguments");
    if (arguments == window.end() || !arguments->is_string()) co_return std::nullopt;
    co_return parseSubWindowLaunchConfig(arguments->get<std::string>());
  } catch (const std::exception& e) {
    base::debugConsole(std::string("readSubWindowLaunchConfig: ") + e.what());
    co_return std::nullopt;
  }
}

WorkspaceTabService& WorkspaceTabService::instance() {
  static WorkspaceTabService* service = new WorkspaceTabService();
  return *service;
}

void WorkspaceTabService::ensureHomeTab(bool activate) {
  auto home = std::find_if(tabs_.begin(), tabs_.end(),
                           [](const WorkspaceTab& t) { return t.id == "home"; });
  if (home == tabs_.end()) {
    const bool first = tabs_.empty();
    tabs_.push_back({"home", "Home", "/Dashboard"});
    if (activate || first) active_ = "home";
    notifyListeners();
    return;
  }
  if (activate && active_ != "home") {
    active_ = "home";
    notifyListeners();
  }
}

void WorkspaceTabService::openTab(WorkspaceTab tab, bool activate) {
  auto same = std::find_if(tabs_.begin(), tabs_.end(),
                           [&](const WorkspaceTab& t) { return t.id == tab.id; });
  const std::string id = tab.id;
  if (same == tabs_.end()) {
    tabs_.push_back(std::move(tab));
  } else {
    *same = std::move(tab);
  }
  if (activate) active_ = id;
  notifyListeners();
}

void WorkspaceTabService::trackRoute(const std::string& location) {
  lastRoute_ = location;
}

void WorkspaceTabService::resetForTesting() {
  tabs_.clear();
  active_.reset();
  lastRoute_.reset();
  router_.reset();
}

WorkspaceRouteObserver::WorkspaceRouteObserver(std::shared_ptr<ui::Router> router)
    : router_(std::move(router)) {}

WorkspaceRouteObserver::~WorkspaceRouteObserver() {
  detach();
}

void WorkspaceRouteObserver::attach() {
  if (listener_) return;
  WorkspaceTabService::instance().attachRouter(router_);
  listener_ = router_->addListener([this] { onRouteChanged(); });
  // The first route is reported once the first frame is up.
  ui::Binding::instance().addPostFrameCallback([router = router_, alive = alive_] {
    if (*alive) trackIfSignedIn(*router);
  });
}

void WorkspaceRouteObserver::detach() {
  *alive_ = false;
  if (!listener_) return;
  router_->removeListener(*listener_);
  listener_.reset();
}

void WorkspaceRouteObserver::onRouteChanged() {
  trackIfSignedIn(*router_);
}

void WorkspaceRouteObserver::trackIfSignedIn(const ui::Router& router) {
  if (!AuthService::instance().currentUser()) return;
  const std::string& path = router.current().path;
  // The sign-in and public pages are not places a workspace tab returns to.
  for (std::string_view open : {"/LoginPage", "/portal/", "/quote/", "/book/", "/s/", "/embed/"}) {
    if (path.starts_with(open)) return;
  }
  WorkspaceTabService::instance().trackRoute(router.location());
}

ui::Widget WorkspaceShortcuts(ui::Widget child) {
  return child;
}
ui::Widget WorkspaceAppOverlay(ui::Widget child) {
  return child;
}

}  // namespace app
