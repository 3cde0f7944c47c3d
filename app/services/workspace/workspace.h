// The desktop workspace as the shell uses it: the launch configuration of a sub-window, the tabs
// the workspace keeps (and saves for the next session), and the observer that tells it where the
// router is. The strip, the shortcuts and the search screens live in app/workspace/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/workspace/url_safe_extra.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/key.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"

namespace app {

struct SubWindowLaunchConfig {
  std::string route;
  std::optional<base::Json> extra;  // an object with text keys
  std::optional<std::string> title;
  std::int64_t windowId = 0;  // the plugin's id of this window
};

// The window's launch configuration, from its launch arguments (JSON); none in the main window.
base::Future<std::optional<SubWindowLaunchConfig>> readSubWindowLaunchConfig();
// The same, from the arguments text itself. Throws std::invalid_argument for a "title" that is
// not text, which fails the whole configuration.
std::optional<SubWindowLaunchConfig> parseSubWindowLaunchConfig(const std::string& arguments);

struct WorkspaceTab {
  std::string id;
  std::string title;
  std::string route;  // the path, without a query
  TextParams query;
  NavParams extra;  // kept in memory only

  // The link-safe extra values with the query written over them.
  TextParams queryParams() const { return queryOverExtra(extra, query); }
  std::string location() const { return locationWithQuery(route, queryParams()); }
};

// The extra of a navigation as parameters; anything but an object gives none.
NavParams navParamsOf(const base::Json& extra);

// The process's document tabs: their order, the active one, and the copy saved for the next
// session (the first 20, once the session has restored): the main window's under
// "workspace_tabs_v1", each further window's under a key of its own.
class WorkspaceTabService : public base::ChangeNotifier {
 public:
  static constexpr const char* kPrefsKey = "workspace_tabs_v1";
  static constexpr std::size_t kSavedTabs = 20;

  static WorkspaceTabService& instance();
  static WorkspaceTab homeTab();
  // Where a window keeps its tabs: the main window (id 0) where it always has, so tabs saved
  // before stay; any other window apart, so two windows never take or overwrite each other's.
  static std::string prefsKeyForWindow(std::int64_t windowId);
  const std::string& prefsKey() const { return prefsKey_; }
  void setWindowId(std::int64_t windowId) { prefsKey_ = prefsKeyForWindow(windowId); }

  const std::vector<WorkspaceTab>& tabs() const { return tabs_; }
  const std::optional<std::string>& activeId() const { return active_; }
  const WorkspaceTab* activeTab() const;
  int indexOf(std::string_view id) const;
  const std::optional<std::string>& currentPath() const { return currentPath_; }
  void setCurrentPath(std::string path);
  ui::Router* router() const { return router_.get(); }
  // The root navigator's context, where menus and the search palette open; none without a router.
  ui::BuildContext* menuContext() const;
  bool restored() const { return restored_; }

  void attachRouter(std::shared_ptr<ui::Router> router,
                    const ui::GlobalKey<ui::NavigatorState>* navigatorKey = nullptr) {
    router_ = std::move(router);
    navigatorKey_ = navigatorKey;
  }

  // A tab of the same id is replaced where it stands, another one is added at the end.
  void openTab(WorkspaceTab tab, bool activate = true);
  WorkspaceTab openBlankTab();
  void activateTab(std::string_view id);
  void activateIndex(int index);
  void activateLast();
  void cycle(int delta);
  void reorder(int from, int to);
  void closeTab(std::string_view id);
  void closeOthers(std::string_view id);
  void closeToTheRight(std::string_view id);
  void ensureHomeTab(bool activate = false);
  void trackRoute(const std::string& location, const NavParams& extra = {});

  // Once per session: the saved tabs go in front of the open ones. Changes are saved from the
  // moment it starts.
  base::Future<void> restore();
  // Sign-out: no tabs, and no saved copy for the next session.
  base::Future<void> forgetSession();

  void resetForTesting();

 private:
  void persist();

  std::vector<WorkspaceTab> tabs_;
  std::optional<std::string> active_;
  std::optional<std::string> currentPath_;
  std::shared_ptr<ui::Router> router_;
  const ui::GlobalKey<ui::NavigatorState>* navigatorKey_ = nullptr;
  bool restored_ = false;
  std::string prefsKey_ = kPrefsKey;
};

// A document tab's id and title for a router location, or none when it opens no document tab.
struct ParsedDocumentRoute {
  std::string id;
  std::string title;
  std::string route;
  TextParams query;
  NavParams extra;
};
std::optional<ParsedDocumentRoute> parseDocumentRoute(const std::string& location,
                                                      const NavParams& extra);

class WorkspaceLayoutService {
 public:
  static constexpr double kMinWidth = 767;
  // Wide enough for the tab strip.
  static bool shouldUseWorkspace(ui::BuildContext& context);
  // Sign-in and the public pages: no tabs, no strip.
  static bool isPublicShellRoute(std::string_view location);
};

// Follows the router for the workspace while attached.
class WorkspaceRouteObserver {
 public:
  explicit WorkspaceRouteObserver(std::shared_ptr<ui::Router> router,
                                  const ui::GlobalKey<ui::NavigatorState>* navigatorKey = nullptr);
  ~WorkspaceRouteObserver();
  void attach();
  void detach();

 private:
  static void onRouteChanged(const ui::Router& router);
  std::shared_ptr<ui::Router> router_;
  const ui::GlobalKey<ui::NavigatorState>* navigatorKey_;
  std::optional<base::Listenable::ListenerId> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
