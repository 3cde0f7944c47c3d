// Screen furniture: scaffold, app bar, cards, tiles, tabs, progress, dialogs, sheets, menus,
// snack bars and the App root that puts theme, strings, snack-bar host and navigator in place.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/text.h"

namespace ui {

struct AppProps {
  Key key;
  GlobalKey<NavigatorState> navigatorKey;  // the root navigator, for services
  ThemeData theme = ThemeData::light();
  ThemeData darkTheme = ThemeData::dark();
  ThemeMode themeMode = ThemeMode::system;
  std::optional<Locale> locale;  // else resolved from the window's languages
  std::vector<Locale> supportedLocales{{"en", ""}, {"es", ""}};
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> localizationsDelegates;
  Widget home;
  // Wraps the navigator (a router's shell); gets the navigator as child.
  std::function<Widget(BuildContext&, Widget navigator)> builder;
  // Supplies the navigator itself (routers); `home` is ignored then.
  std::function<Widget(BuildContext&)> navigatorBuilder;
};
Widget App(AppProps p);

struct AppBarProps {
  static constexpr const char* kind = "AppBar";
  Key key;
  Widget leading;
  bool automaticallyImplyLeading = true;
  Widget title;
  std::vector<Widget> actions;
  Widget bottom;                         // tabs or chips
  std::optional<Color> backgroundColor;  // resolved: the theme's surface when unset
  std::optional<Color> foregroundColor;  // resolved: the theme's on-surface when unset
  double elevation = 0;
  bool centerTitle = false;
};
// Without a leading widget, a back arrow shows when the navigator can pop.
Widget AppBar(AppBarProps p);

struct ScaffoldProps {
  static constexpr const char* kind = "Scaffold";
  Key key;
  Widget appBar;
  Widget body;
  Widget drawer;
  Widget bottomNavigationBar;
  Widget floatingActionButton;
  std::optional<Color> backgroundColor;
  bool resizeToAvoidBottomInset = true;
};
class ScaffoldState;
Widget Scaffold(ScaffoldProps p);
class ScaffoldState : public State<class ScaffoldWidget> {
 public:
  void openDrawer() {
    setState([&] { drawerOpen_ = true; });
  }
  void closeDrawer() {
    setState([&] { drawerOpen_ = false; });
  }
  bool isDrawerOpen() const { return drawerOpen_; }
  Widget build(BuildContext& c) override;
  static ScaffoldState* of(BuildContext& c) { return c.findAncestorState<ScaffoldState>(); }

 private:
  bool drawerOpen_ = false;
};
class ScaffoldWidget : public StatefulWidget {
 public:
  explicit ScaffoldWidget(ScaffoldProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  ScaffoldProps props;
  std::shared_ptr<StateBase> createState() const override {
    return std::make_shared<ScaffoldState>();
  }
};

struct DrawerProps {
  static constexpr const char* kind = "Drawer";
  Key key;
  double width = 304;
  std::optional<Color> backgroundColor;
  Widget child;
};
Widget Drawer(DrawerProps p);

struct BottomNavigationBarItem {
  Widget icon;
  std::string label;
};
struct BottomNavigationBarProps {
  static constexpr const char* kind = "BottomNavigationBar";
  Key key;
  std::vector<BottomNavigationBarItem> items;
  int currentIndex = 0;
  std::function<void(int)> onTap;
  std::optional<Color> backgroundColor;
  std::optional<Color> selectedItemColor;
};
Widget BottomNavigationBar(BottomNavigationBarProps p);

struct CardProps {
  static constexpr const char* kind = "Card";
  Key key;
  std::optional<Color> color;  // resolved: the theme's card colour when unset
  double elevation = 1;
  BorderRadius borderRadius = BorderRadius::circular(12);
  EdgeInsets margin = EdgeInsets::all(4);
  Widget child;
};
Widget Card(CardProps p);

struct ListTileProps {
  static constexpr const char* kind = "ListTile";
  Key key;
  Widget leading;
  Widget title;
  Widget subtitle;
  Widget trailing;
  bool dense = false;
  bool isThreeLine = false;
  bool enabled = true;
  bool selected = false;
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  GestureCallbacks gestures;
};
Widget ListTile(ListTileProps p);

struct ExpansionTileProps {
  Key key;  // a stable key keeps the open state when the list changes
  Widget title;
  Widget subtitle;
  Widget leading;
  bool initiallyExpanded = false;
  std::function<void(bool)> onExpansionChanged;
  std::vector<Widget> children;
};
Widget ExpansionTile(ExpansionTileProps p);

struct DividerProps {
  static constexpr const char* kind = "Divider";
  Key key;
  double height = 16;
  double thickness = 1;
  std::optional<Color> color;
  Axis axis = Axis::horizontal;
};
Widget Divider(DividerProps p = {});

struct ProgressProps {
  static constexpr const char* kind = "Progress";
  enum class Shape { circular, linear } shape = Shape::circular;
  Key key;
  std::optional<double> value;  // none: indeterminate (the renderer animates it)
  std::optional<Color> color;
  std::optional<Color> backgroundColor;
  double strokeWidth = 4;
  double minHeight = 4;
};
Widget CircularProgressIndicator(ProgressProps p = {});
Widget LinearProgressIndicator(ProgressProps p = {});

struct TooltipProps {
  static constexpr const char* kind = "Tooltip";
  Key key;
  std::string message;
  base::Duration waitDuration = std::chrono::milliseconds(0);
  Widget child;
  bool visible = false;  // resolved: the pointer has rested on the child for waitDuration
  GestureCallbacks gestures;
};
// While visible, the message is the primitive's second child (slot "message").
Widget Tooltip(TooltipProps p);

// Tabs follow a TabController (made by the caller with a ticker provider).
struct Tab {
  std::string text;
  Widget icon;
  Widget child;  // replaces text and icon
};
struct TabBarProps {
  static constexpr const char* kind = "TabBar";
  Key key;
  std::shared_ptr<TabController> controller;
  std::vector<Tab> tabs;
  bool isScrollable = false;
  std::optional<Color> labelColor;
  std::optional<Color> indicatorColor;  // resolved: the theme's primary when unset
  std::function<void(int)> onTap;
  double animationValue = 0;  // resolved: the controller's animation at build time
  int index = 0;              // resolved
};
Widget TabBar(TabBarProps p);
struct TabBarViewProps {
  static constexpr const char* kind = "TabBarView";
  Key key;
  std::shared_ptr<TabController> controller;
  std::vector<Widget> children;  // only the selected page is built
  int index = 0;
};
Widget TabBarView(TabBarViewProps p);

struct AlertDialogProps {
  static constexpr const char* kind = "Dialog";
  Key key;
  Widget title;
  Widget content;
  std::vector<Widget> actions;
  std::optional<Color> backgroundColor;  // resolved: the theme's card colour when unset
  std::optional<double> width;
  EdgeInsets insetPadding = EdgeInsets::symmetric(40, 24);
};
Widget AlertDialog(AlertDialogProps p);
Widget Dialog(AlertDialogProps p);

struct DialogOptions {
  WidgetBuilder builder;
  bool barrierDismissible = true;
  Color barrierColor = Colors::black54;
  bool useRootNavigator = true;
  RouteSettings settings;
};
base::Future<std::any> showDialogAny(BuildContext& context, DialogOptions o);
template <typename T>
base::Future<std::optional<T>> showDialog(BuildContext& context, DialogOptions o) {
  return castPopResult<T>(showDialogAny(context, std::move(o)));
}

struct BottomSheetProps {
  static constexpr const char* kind = "BottomSheet";
  std::optional<double> heightFactor;  // of the window height
  std::optional<Color> backgroundColor;
  bool showDragHandle = false;
  bool enableDrag = true;
};
struct BottomSheetOptions {
  WidgetBuilder builder;
  bool isDismissible = true;
  bool isScrollControlled = false;
  std::optional<double> heightFactor;
  std::optional<Color> backgroundColor;
  Color barrierColor = Colors::black54;
  bool showDragHandle = false;
  bool useRootNavigator = false;
};
base::Future<std::any> showModalBottomSheetAny(BuildContext& context, BottomSheetOptions o);
template <typename T>
base::Future<std::optional<T>> showModalBottomSheet(BuildContext& context, BottomSheetOptions o) {
  return castPopResult<T>(showModalBottomSheetAny(context, std::move(o)));
}

struct PopupMenuItem {
  std::string value;
  Widget child;
  bool enabled = true;
};
// The primitive showMenu puts on its route: a card of rows, at a position for context menus.
struct PopupMenuProps {
  static constexpr const char* kind = "Menu";
  std::optional<Offset> position;
  Color backgroundColor = Colors::white;  // resolved: the theme's card colour
};
struct MenuOptions {
  std::vector<PopupMenuItem> items;
  std::optional<Offset> position;        // global position for context menus
  std::optional<Color> backgroundColor;  // none: the theme's card colour
};
// Resolves to the chosen value, or none when dismissed. Drop-downs open theirs with it too.
base::Future<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions o);
struct PopupMenuButtonProps {
  Key key;
  std::function<std::vector<PopupMenuItem>(BuildContext&)> itemBuilder;
  std::function<void(const std::string&)> onSelected;
  std::string tooltip;
  Widget icon;
  Widget child;
};
Widget PopupMenuButton(PopupMenuButtonProps p);

// ---- Snack bars ---------------------------------------------------------------------------------

struct SnackBarAction {
  std::string label;
  std::function<void()> onPressed;
};
struct SnackBarProps {
  static constexpr const char* kind = "SnackBar";
  Key key;
  Widget content;
  base::Duration duration = std::chrono::seconds(4);
  std::optional<Color> backgroundColor;
  std::optional<SnackBarAction> action;
  bool persist = false;  // stays until hidden
  bool showCloseIcon = false;
};
std::shared_ptr<const SnackBarProps> SnackBar(SnackBarProps p);

enum class SnackBarClosedReason { timeout, action, hide, remove, dismiss };

class ScaffoldMessengerState : public State<class ScaffoldMessengerWidget> {
 public:
  // Queues the bar; one shows at a time. Resolves when it closes.
  base::Future<SnackBarClosedReason> showSnackBar(std::shared_ptr<const SnackBarProps> bar);
  void hideCurrentSnackBar(SnackBarClosedReason reason = SnackBarClosedReason::hide);
  void removeCurrentSnackBar() { hideCurrentSnackBar(SnackBarClosedReason::remove); }
  void clearSnackBars();
  const SnackBarProps* current() const {
    return queue_.empty() ? nullptr : queue_.front().bar.get();
  }

  Widget build(BuildContext& c) override;
  void dispose() override;

 private:
  struct Entry {
    std::shared_ptr<const SnackBarProps> bar;
    std::shared_ptr<base::Completer<SnackBarClosedReason>> done;
  };
  void startTimer();
  std::vector<Entry> queue_;
  base::Timer timer_;
};
class ScaffoldMessengerWidget : public StatefulWidget {
 public:
  ScaffoldMessengerWidget(Widget child, Key key)
      : StatefulWidget(std::move(key)), child(std::move(child)) {}
  Widget child;
  std::shared_ptr<StateBase> createState() const override {
    return std::make_shared<ScaffoldMessengerState>();
  }
};
class ScaffoldMessenger {
 public:
  // The nearest host; throws when there is none.
  static ScaffoldMessengerState& of(BuildContext& context);
};
// The snack-bar host; App puts one above the navigator so bars survive navigation.
Widget ScaffoldMessenger(Widget child, Key key = {});

}  // namespace ui
