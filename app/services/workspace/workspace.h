// The desktop workspace as the shell uses it: the launch configuration of a sub-window, the tabs
// the workspace keeps, the observer that tells it where the router is, and the two wrappers the
// root puts around every page.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"
#include "app/services/workspace/url_safe_extra.h"
#include "engine/router/router.h"

namespace app {

struct SubWindowLaunchConfig {
  std::string route;
  std::optional<base::Json> extra;  // an object with text keys
  std::optional<std::string> title;
};

// The window's launch configuration, from its launch arguments (JSON); none in the main window.
base::Future<std::optional<SubWindowLaunchConfig>> readSubWindowLaunchConfig();
// The same, from the arguments text itself.
std::optional<SubWindowLaunchConfig> parseSubWindowLaunchConfig(const std::string& arguments);

struct WorkspaceTab {
  std::string id;
  std::string title;
  std::string route;  // the path, without a query
  TextParams query;
  NavParams extra;  // kept in memory only
};

class WorkspaceTabService : public base::ChangeNotifier {
 public:
  static WorkspaceTabService& instance();

  void ensureHomeTab(bool activate);
  // A tab of the same id is replaced where it stands, another one is added at the end.
  void openTab(WorkspaceTab tab, bool activate = true);
  void trackRoute(const std::string& location);
  void attachRouter(std::shared_ptr<ui::Router> router) { router_ = std::move(router); }

  const std::vector<WorkspaceTab>& tabs() const { return tabs_; }
  const std::optional<std::string>& activeTabId() const { return active_; }
  const std::optional<std::string>& lastRoute() const { return lastRoute_; }
  void resetForTesting();

 private:
  std::vector<WorkspaceTab> tabs_;
  std::optional<std::string> active_;
  std::optional<std::string> lastRoute_;
  std::shared_ptr<ui::Router> router_;
};

// Follows the router for the workspace while attached.
class WorkspaceRouteObserver {
 public:
  explicit WorkspaceRouteObserver(std::shared_ptr<ui::Router> router);
  ~WorkspaceRouteObserver();
  void attach();
  void detach();

 private:
  void onRouteChanged();
  static void trackIfSignedIn(const ui::Router& router);
  std::shared_ptr<ui::Router> router_;
  std::optional<base::Listenable::ListenerId> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

ui::Widget WorkspaceShortcuts(ui::Widget child);
ui::Widget WorkspaceAppOverlay(ui::Widget child);

}  // namespace app
