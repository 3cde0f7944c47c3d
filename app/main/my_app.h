// The root view of a window: the router, deep links, themes and language, and the wrappers that
// sit above every page.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/services/workspace/workspace.h"
#include "engine/core/theme.h"
#include "engine/core/widget.h"
#include "engine/router/router.h"

namespace app {

class MyAppState;

class MyApp : public ui::StatefulWidget {
 public:
  explicit MyApp(std::optional<SubWindowLaunchConfig> launchConfig = std::nullopt)
      : launchConfig(std::move(launchConfig)) {}
  std::optional<SubWindowLaunchConfig> launchConfig;
  std::shared_ptr<ui::StateBase> createState() const override;

  // Throws std::logic_error where no root view is above.
  static MyAppState& of(ui::BuildContext& context);

  // Runs once, after the first frame that shows a page of the router (the start-up bench).
  static void setFirstPageFrameHook(std::function<void()> hook);
};

class MyAppState : public ui::State<MyApp> {
 public:
  void initState() override;
  void dispose() override;
  ui::Widget build(ui::BuildContext& context) override;

  // Rebuilds with the mode and saves it; does nothing once the root is gone.
  void setThemeMode(ui::ThemeMode mode);
  ui::ThemeMode themeMode() const { return themeMode_; }
  const std::shared_ptr<ui::Router>& router() const { return router_; }

 private:
  ui::ThemeMode themeMode_ = ui::ThemeMode::system;
  std::shared_ptr<ui::Router> router_;
  std::unique_ptr<WorkspaceRouteObserver> routeObserver_;
  std::function<void()> releaseDueWork_;  // the due-work hook, main window only
  std::optional<base::Listenable::ListenerId> localeListener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The light theme of the root: the brand's set with the root's colour scheme.
ui::ThemeData rootLightTheme();

// WxAppState for every view below; rebuilds its readers on each change.
ui::Widget AppStateProvider(ui::Widget child);

}  // namespace app
