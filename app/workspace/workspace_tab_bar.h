// The strip of document tabs above every page of a wide window: a chip per tab with its menu,
// reordering by drag and drop, middle-click closing and tearing a chip off into a window of its
// own. It starts the tab session when a user is signed in and ends it at sign-out.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/services/workspace/workspace.h"
#include "base/change_notifier.h"
#include "engine/core/key.h"
#include "engine/core/overlay.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr double kWorkspaceStripHeight = 44;
// How far below the strip a chip must be let go to open in a window of its own.
inline constexpr double kTearOffDistance = 24;

class WorkspaceDocumentTabBar : public ui::StatefulWidget {
 public:
  WorkspaceDocumentTabBar() = default;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class WorkspaceDocumentTabBarState : public ui::State<WorkspaceDocumentTabBar> {
 public:
  void initState() override;
  void dispose() override;
  ui::Widget build(ui::BuildContext& context) override;

  // How many times the strip was built; the coalescing of notifications is measured by it.
  int builds() const { return builds_; }

 private:
  void onTabsChanged();
  void onAuthChanged();
  base::Future<void> startSession();
  void openTab(const WorkspaceTab& tab);
  void activateTab(const WorkspaceTab& tab);
  void closeTab(const WorkspaceTab& tab);
  void newTab();
  void moveTab(const WorkspaceTab& dragged, const WorkspaceTab& target);
  void dragEnded(const WorkspaceTab& tab, ui::Offset at);
  base::Future<void> tearOff(WorkspaceTab tab);
  base::Future<void> showTabMenu(WorkspaceTab tab, ui::Offset position);

  // A chip is built again only when what it shows changes; an unchanged one is the same widget,
  // which the engine leaves as it is.
  struct BuiltChip {
    std::string title;
    bool active = false;
    bool closable = false;
    ui::Widget widget;
  };
  ui::Widget chipFor(const WorkspaceTab& tab, bool active, bool closable);

  std::map<std::string, BuiltChip> chips_;
  ui::GlobalKey<> stripKey_;
  std::optional<std::string> draggingId_;
  bool rebuildScheduled_ = false;
  int builds_ = 0;
  std::optional<base::Listenable::ListenerId> tabsListener_, authListener_;
};

// The page with the strip on top, in an overlay of its own so the strip's drags draw above it.
class WorkspaceAppOverlayWidget : public ui::StatefulWidget {
 public:
  explicit WorkspaceAppOverlayWidget(ui::Widget child) : child(std::move(child)) {}
  ui::Widget child;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget WorkspaceAppOverlay(ui::Widget child);

}  // namespace app
