/*
 * Draws the tab strip and lays it over the page. The tab service owns the tabs: chip gestures look
 * their tab up there by id, change the service, and then send the router to the page that should
 * show. Changes come back through a listener, which gathers them into one rebuild after the frame,
 * and the rebuild reuses the chips whose look is unchanged. Signing in restores the saved tabs
 * before a home tab is considered, and signing out forgets the session. Work that waits, on a menu
 * or a new window, checks that the strip is still shown before it goes on.
 */
#include "app/workspace/workspace_tab_bar.h"

#include <any>
#include <functional>

#include "app/services/identity/auth_service.h"
#include "app/services/workspace/desktop_window_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/asking_state.h"
#include "engine/core/binding.h"
#include "engine/core/semantics.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"

namespace app {

using namespace ui;

namespace {

// The chip as drawn: in the row, as the drag image, or faded where it was taken from.
Widget tabBody(BuildContext& context, const WorkspaceTab& tab, bool active, bool highlighted,
               std::function<void()> onClose) {
  const WexloomTheme& theme = WexloomTheme::of(context);
  std::optional<Color> tint;
  // A chip hovered by a drag takes the stronger tint even when it is active, so the drop target
  // stands out from the active chip.
  if (highlighted) {
    tint = theme.primary().withOpacity(0.28);
  } else if (active) {
    tint = theme.primary().withOpacity(0.14);
  }
  TextStyle style = theme.bodyMedium();
  style.color = theme.primaryText();
  if (active) style.fontWeight = 700;
  std::vector<Widget> row = {ConstrainedBox(
      {.constraints = BoxConstraints{.maxWidth = 180},
       .child = Text(tab.title, {.style = style, .maxLines = 1, .overflow = TextOverflow::ellipsis})})};
  if (onClose) {
    // The chip's close button.
    row.push_back(SizedBox({.width = 6}));
    row.push_back(Semantics(
        {.semantics = {.label = "Close " + tab.title, .button = true},
         .child = GestureDetector(
             {.onTap = std::move(onClose),
              .child = Icon(Icons::close, {.size = 14, .color = theme.secondaryText()})})}));
  }
  return Container({.padding = EdgeInsets::symmetric(12, 0),
                    .decoration = BoxDecoration{.color = tint,
                                                .border = Border::all({theme.alternate(), 1}),
                                                .borderRadius = BorderRadius::circular(8)},
                    .height = 32,
                    .child = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(row)})});
}

// What a chip can do, handed in by the strip so the chip needs no access to the strip's state.
// Offsets are pointer positions: the last press for the menu, the point of release for the end of
// a drag.
struct ChipActions {
  std::function<void()> activate;
  std::function<void()> close;  // none for the lone home tab
  std::function<void(Offset)> openMenu;
  std::function<void()> dragStarted;
  std::function<void(Offset)> dragEndedAt;
  std::function<void(const WorkspaceTab&)> dropped;
};

// Nests the gestures from the outside in: a drop target, the tooltip, a raw pointer listener,
// taps, and the draggable body. The target rebuilds its content when a drag hovers, which is how
// the highlight gets on and off.
Widget tabChip(const WorkspaceTab& tab, bool active, ChipActions actions) {
  // Shared between the listener and the menu callbacks. Long press and secondary tap carry no
  // position, so the menu opens where the pointer last went down.
  auto pressedAt = std::make_shared<Offset>();
  return DragTarget(
      {.key = ValueKey("workspace-tab-" + tab.id),
       .onWillAccept =
           [id = tab.id](const std::any& data) {
             // The pointer form of any_cast gives null for other data instead of throwing, so
             // foreign drags are refused. A tab is refused on its own chip too, and such a drop
             // then counts as not accepted.
             const auto* dragged = std::any_cast<WorkspaceTab>(&data);
             return dragged && dragged->id != id;
           },
       .onAccept =
           [dropped = actions.dropped](const std::any& data) {
             if (const auto* dragged = std::any_cast<WorkspaceTab>(&data)) dropped(*dragged);
           },
       .builder = [tab, active, actions, pressedAt](BuildContext& context, bool hovering) -> Widget {
         Widget body = tabBody(context, tab, active, hovering, actions.close);
         Widget draggable = Draggable(
             {.data = tab,
              .feedback = Opacity({.opacity = 0.92,
                                   .child = tabBody(context, tab, true, false, actions.close)}),
              .feedbackAtPointer = true,
              .childWhenDragging = Opacity({.opacity = 0.4, .child = body}),
              .onDragStarted = actions.dragStarted,
              .onDragEndWithDetails =
                  [dragEndedAt = actions.dragEndedAt](const DraggableEndDetails& d) {
                    // A drop on another chip has done its work already.
                    if (!d.accepted) dragEndedAt(d.offset);
                  },
              .child = body});
         return Tooltip(
             {.message = tab.title + "\nDrag out for its own window",
              .waitDuration = std::chrono::milliseconds(600),
              .child = Listener(
                  {.onPointerDown =
                       [pressedAt, close = actions.close](const PointerEvent& e) {
                         *pressedAt = e.position;
                         // Acts on the press, not the release. The lone home tab has an empty
                         // close function, which must be tested since calling it would throw.
                         if ((e.buttons & kMiddleButton) && close) close();
                       },
                   .child = GestureDetector(
                       {.onTap = actions.activate,
                        .onLongPress = [open = actions.openMenu, pressedAt] { open(*pressedAt); },
                        .onSecondaryTap = [open = actions.openMenu, pressedAt] { open(*pressedAt); },
                        .child = draggable})})});
       }});
}

}  // namespace

std::shared_ptr<StateBase> WorkspaceDocumentTabBar::createState() const {
  return std::make_shared<WorkspaceDocumentTabBarState>();
}

// The listeners go in at once, but the session starts only after the first frame, so the tabs it
// brings do not change the service while the strip is being built.
void WorkspaceDocumentTabBarState::initState() {
  tabsListener_ = WorkspaceTabService::instance().addListener([this] { onTabsChanged(); });
  authListener_ = AuthService::instance().addListener([this] { onAuthChanged(); });
  Binding::of(context()).addPostFrameCallback([self = weak_from_this(), this] {
    if (!shownState(self)) return;
    if (AuthService::instance().currentUser()) base::unawaited(startSession());
  });
}

// Both listeners capture a bare this, so they must be gone before the state is.
void WorkspaceDocumentTabBarState::dispose() {
  if (tabsListener_) WorkspaceTabService::instance().removeListener(*tabsListener_);
  if (authListener_) AuthService::instance().removeListener(*authListener_);
}

void WorkspaceDocumentTabBarState::onTabsChanged() {
  // One rebuild per frame, however many changes a frame brings.
  if (!mounted() || rebuildScheduled_) return;
  // Set by the first change and tested by the later ones: of fifty notifications before a frame,
  // one registers a callback and forty-nine return early.
  rebuildScheduled_ = true;
  Binding& binding = Binding::of(context());
  binding.addPostFrameCallback([self = weak_from_this(), this] {
    if (!shownState(self)) return;
    // Cleared before the rebuild, so a change that comes from here on schedules its own.
    rebuildScheduled_ = false;
    setState([] {});
  });
  // The callback waits for a frame to end, and an idle window may have none coming, so one is
  // asked for.
  binding.scheduleFrame();
}

// Runs on each notification while mounted, not just on a change of user, so a session can be
// started again for somebody already signed in. The rebuild is asked for directly because build()
// itself tests the user.
void WorkspaceDocumentTabBarState::onAuthChanged() {
  if (!mounted()) return;
  if (!AuthService::instance().currentUser()) {
    base::unawaited(WorkspaceTabService::instance().forgetSession());
  } else {
    base::unawaited(startSession());
  }
  setState([] {});
}

// The order matters: the home tab is considered only once the saved tabs are back, so it is judged
// against the restored list and not an empty one.
base::Future<void> WorkspaceDocumentTabBarState::startSession() {
  co_await WorkspaceTabService::instance().restore();
  WorkspaceTabService::instance().ensureHomeTab(false);
}

void WorkspaceDocumentTabBarState::openTab(const WorkspaceTab& tab) {
  Router* router = WorkspaceTabService::instance().router();
  if (!router) return;
  if (tab.extra.empty()) {
    router->go(tab.location());
  } else {
    router->go(tab.location(), navExtraJson(tab.extra));
  }
}

void WorkspaceDocumentTabBarState::activateTab(const WorkspaceTab& tab) {
  WorkspaceTabService::instance().activateTab(tab.id);
  if (mounted()) openTab(tab);
}

void WorkspaceDocumentTabBarState::closeTab(const WorkspaceTab& tab) {
  auto& tabs = WorkspaceTabService::instance();
  // Read before closing, which moves the active id on. Closing a background tab leaves the page
  // alone; closing the active one navigates to the tab the service chose in its place.
  const bool wasActive = tabs.activeId() == tab.id;
  tabs.closeTab(tab.id);
  if (!wasActive || !mounted()) return;
  // Passes a copy, since navigating can change the list the pointer leads into.
  if (const WorkspaceTab* next = tabs.activeTab()) openTab(WorkspaceTab(*next));
}

void WorkspaceDocumentTabBarState::newTab() {
  openTab(WorkspaceTabService::instance().openBlankTab());
}

// Only the ids are used, because the dragged tab is a copy made when its chip was built and
// positions may have moved since. With home, boms and invoice-7, dropping the third on the first
// calls reorder(2, 0).
void WorkspaceDocumentTabBarState::moveTab(const WorkspaceTab& dragged, const WorkspaceTab& target) {
  auto& tabs = WorkspaceTabService::instance();
  tabs.reorder(tabs.indexOf(dragged.id), tabs.indexOf(target.id));
}

// Reached only by drags no chip accepted. With the strip at the top of the window its bottom is
// 44, so the limit is 68: a release at 64 does nothing and one at 74 opens a window. Only the
// distance downwards counts.
void WorkspaceDocumentTabBarState::dragEnded(const WorkspaceTab& tab, Offset at) {
  draggingId_.reset();
  if (!mounted()) return;
  // The fixed height stands in when the strip has no laid-out rectangle to measure.
  double bottom = kWorkspaceStripHeight;
  if (BuildContext* strip = stripKey_.currentContext()) {
    if (auto rect = laidOutRect(strip->element())) bottom = rect->top + rect->height;
  }
  if (at.dy > bottom + kTearOffDistance) base::unawaited(tearOff(tab));
}

// Takes the tab by value because the coroutine goes on after its caller's copy is gone.
base::Future<void> WorkspaceDocumentTabBarState::tearOff(WorkspaceTab tab) {
  auto self = weak_from_this();
  // A window that cannot be made fails here, and the tab stays.
  co_await DesktopWindowService::instance().openRoute(context(), tab.route, tab.title,
                                                      tab.queryParams(), tab.extra);
  // The strip may have gone away during the wait. The home tab opens in a window as well but also
  // stays here.
  if (!shownState(self) || tab.id == "home") co_return;
  // The tab may have been closed by other means while the window was being made.
  if (WorkspaceTabService::instance().indexOf(tab.id) < 0) co_return;
  closeTab(tab);
}

base::Future<void> WorkspaceDocumentTabBarState::showTabMenu(WorkspaceTab tab, Offset position) {
  auto& tabs = WorkspaceTabService::instance();
  BuildContext* menuContext = tabs.menuContext();
  if (!menuContext) co_return;
  // Position and count are taken as the menu opens and decide which entries are enabled. At index
  // 1 of three tabs there is something to the right, as 1 < 2; at index 2 there is not. The home
  // tab can be closed only beside another tab.
  const int at = tabs.indexOf(tab.id);
  const int count = static_cast<int>(tabs.tabs().size());
  std::vector<PopupMenuItem> items = {
      {"window", Text("Move to new window"), true},
      {"close", Text("Close tab"), !(tab.id == "home" && count <= 1)},
      {"others", Text("Close other tabs"), count >= 2},
      {"right", Text("Close tabs to the right"), at >= 0 && at < count - 1},
  };
  auto self = weak_from_this();
  std::optional<std::string> chosen =
      co_await showMenu(*menuContext, {.items = std::move(items), .position = position});
  // No choice means the menu was dismissed.
  if (!chosen || !shownState(self)) co_return;
  if (*chosen == "window") {
    co_await tearOff(tab);
  } else if (*chosen == "close") {
    closeTab(tab);
  } else if (*chosen == "others") {
    tabs.closeOthers(tab.id);
    // The kept tab may not have been the one showing, so its page is opened whether it was or not.
    openTab(tab);
  } else if (*chosen == "right") {
    tabs.closeToTheRight(tab.id);
  }
}

// Returns the kept widget while title, active and closable are the same. A change of route or
// extra alone does not rebuild the chip, which is why its actions look the tab up when they run.
Widget WorkspaceDocumentTabBarState::chipFor(const WorkspaceTab& tab, bool active, bool closable) {
  // Adds an empty entry for a new id; its null widget fails the test below, so the chip is built.
  BuiltChip& built = chips_[tab.id];
  if (built.widget && built.title == tab.title && built.active == active &&
      built.closable == closable) {
    return built.widget;
  }
  // The actions find the tab by its id when they run, so a kept chip acts on the tab as it is now.
  auto current = [](const std::string& id) -> std::optional<WorkspaceTab> {
    const auto& tabs = WorkspaceTabService::instance();
    const int at = tabs.indexOf(id);
    if (at < 0) return std::nullopt;
    return tabs.tabs()[static_cast<std::size_t>(at)];
  };
  const std::string id = tab.id;
  ChipActions actions{
      .activate = [this, id, current] { if (auto t = current(id)) activateTab(*t); },
      .openMenu =
          [this, id, current](Offset at) {
            if (auto t = current(id)) base::unawaited(showTabMenu(*t, at));
          },
      .dragStarted = [this, id] { draggingId_ = id; },
      .dragEndedAt = [this, id, current](Offset at) { if (auto t = current(id)) dragEnded(*t, at); },
      .dropped =
          [this, id, current](const WorkspaceTab& dragged) {
            if (auto t = current(id)) moveTab(dragged, *t);
          },
  };
  // Left empty for a tab that cannot be closed, which removes both the close button and the middle
  // click.
  if (closable) actions.close = [this, id, current] { if (auto t = current(id)) closeTab(*t); };
  built = {tab.title, active, closable, tabChip(tab, active, std::move(actions))};
  return built.widget;
}

Widget WorkspaceDocumentTabBarState::build(BuildContext& context) {
  ++builds_;
  const auto& tabs = WorkspaceTabService::instance();
  const auto& path = tabs.currentPath();
  // A missing or empty path does not hide the strip; only a known public route does.
  const bool hidden = !WorkspaceLayoutService::shouldUseWorkspace(context) ||
                      !AuthService::instance().currentUser() ||
                      (path && !path->empty() && WorkspaceLayoutService::isPublicShellRoute(*path)) ||
                      tabs.tabs().empty();
  // Keeps the key and takes no space, so the page below fills the window.
  if (hidden) return SizedBox({.key = stripKey_, .width = 0, .height = 0});
  const WexloomTheme& theme = WexloomTheme::of(context);
  // Home becomes closable as soon as a second tab exists, and that flag is part of the comparison
  // in chipFor, so its chip is rebuilt then.
  const bool loneHome = tabs.tabs().size() == 1 && tabs.tabs()[0].id == "home";
  std::vector<Widget> chips;
  std::map<std::string, BuiltChip> kept;
  for (const WorkspaceTab& tab : tabs.tabs()) {
    const bool active = tabs.activeId() == tab.id;
    const bool closable = !(loneHome && tab.id == "home");
    if (!chips.empty()) chips.push_back(SizedBox({.width = 6}));
    chips.push_back(chipFor(tab, active, closable));
    // Moved only after chipFor has returned its own copy of the widget. Entries not moved belong
    // to closed tabs and go when the map is replaced below.
    kept[tab.id] = std::move(chips_[tab.id]);
  }
  chips_ = std::move(kept);
  Widget newTabButton = Semantics(
      {.semantics = {.label = "New tab", .button = true},
       .child = IconButton({.onPressed = [this] { newTab(); },
                            .tooltip = "New tab",
                            .child = Icon(Icons::add, {.size = 18, .color = theme.primaryText()})})});
  return Container(
      {.key = stripKey_,
       .padding = EdgeInsets::symmetric(8, 0),
       .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                   .border = Border{.bottom = BorderSide{theme.alternate(), 1}}},
       .height = kWorkspaceStripHeight,
       .child = Row({.children = {
                         Expanded({.child = SingleChildScrollView(
                                       {.scrollDirection = Axis::horizontal,
                                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                                      .children = std::move(chips)})})}),
                         newTabButton,
                     }})});
}

// ---- The overlay ----

namespace {

// Holds a single overlay entry for its whole life. The entry's builder reads the current widget
// when it runs, so it picks up a new child without being created again.
class WorkspaceAppOverlayState : public State<WorkspaceAppOverlayWidget> {
 public:
  void initState() override {
    entry_ = OverlayEntry::create([this](BuildContext&) -> Widget {
      return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {std::make_shared<WorkspaceDocumentTabBar>(),
                                  Expanded({.child = widget().child})}});
    });
  }
  void didUpdateWidget(const WorkspaceAppOverlayWidget& old) override {
    // build() returns the same entry every time, so a new child would not show unless the entry
    // itself is marked.
    if (old.child != widget().child) entry_->markNeedsBuild();
  }
  Widget build(BuildContext&) override { return Overlay({.entries = {entry_}}); }

 private:
  std::shared_ptr<OverlayEntry> entry_;
};

}  // namespace

std::shared_ptr<StateBase> WorkspaceAppOverlayWidget::createState() const {
  return std::make_shared<WorkspaceAppOverlayState>();
}

Widget WorkspaceAppOverlay(Widget child) {
  // A null child becomes an empty box, so the column has something to expand.
  if (!child) child = SizedBox({});
  return std::make_shared<WorkspaceAppOverlayWidget>(std::move(child));
}

}  // namespace app
