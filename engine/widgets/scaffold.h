// The scaffold of a page with its app bar, drawer and bottom navigation bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct AppBarProps {
  Key key;
  Widget leading;
  bool automaticallyImplyLeading = true;
  Widget title;
  std::vector<Widget> actions;
  Widget bottom;                         // tabs or chips
  std::optional<Color> backgroundColor;  // none: the theme's surface
  std::optional<Color> foregroundColor;  // none: the theme's on-surface
  double elevation = 0;
  bool centerTitle = false;
};
// What a renderer draws for an app bar: its colours resolved against the theme; the leading
// widget, title, actions and bottom are its children in slots of those names.
struct AppBarPrimitiveProps {
  static constexpr const char* kind = "AppBar";
  Color backgroundColor;
  Color foregroundColor;
  double elevation = 0;
  bool centerTitle = false;
};
// Without a leading widget, a back arrow shows when the navigator can pop.
Widget AppBar(AppBarProps p);

// Where the scaffold puts its floating button: floating above the bottom bar's start, centre or
// end, or docked (centred on the bar's top edge; floating when there is no bar).
enum class FloatingActionButtonLocation { endFloat, centerFloat, startFloat, endDocked, centerDocked };

struct ScaffoldProps {
  Key key;
  Widget appBar;
  Widget body;
  Widget drawer;
  Widget bottomNavigationBar;
  Widget floatingActionButton;
  FloatingActionButtonLocation floatingActionButtonLocation = FloatingActionButtonLocation::endFloat;
  std::optional<Color> backgroundColor;  // none: the theme's scaffold background
  bool resizeToAvoidBottomInset = true;
};
// What a renderer draws for a scaffold: its colour resolved against the theme; the parts are its
// children in slots named after the fields.
struct ScaffoldPrimitiveProps {
  static constexpr const char* kind = "Scaffold";
  Color backgroundColor;
  bool resizeToAvoidBottomInset = true;
  FloatingActionButtonLocation floatingActionButtonLocation = FloatingActionButtonLocation::endFloat;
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

}  // namespace ui
