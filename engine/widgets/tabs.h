// A tab bar and a tab view that follow one TabController.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

// Tabs follow a TabController (made by the caller with a ticker provider).
struct Tab {
  std::string text;
  Widget icon;
  Widget child;  // replaces text and icon
};
struct TabBarProps {
  Key key;
  std::shared_ptr<TabController> controller;
  std::vector<Tab> tabs;
  bool isScrollable = false;
  std::optional<Color> labelColor;
  std::optional<Color> indicatorColor;  // none: the theme's primary
  std::function<void(int)> onTap;
};
// What a renderer draws for a tab bar; its children are the tabs, one detector each.
struct TabBarPrimitiveProps {
  static constexpr const char* kind = "TabBar";
  bool isScrollable = false;
  std::optional<Color> labelColor;
  Color indicatorColor;
  int index = 0;              // the controller's at build time
  double animationValue = 0;  // the controller's animation at build time
};
Widget TabBar(TabBarProps p);
struct TabBarViewProps {
  Key key;
  std::shared_ptr<TabController> controller;  // none: the DefaultTabController above
  // Pages side by side: a drag moves between them and settles on the tab it ends nearest.
  // A page leaves the tree once out of view unless it is wrapped in KeepAlive (page_view.h).
  std::vector<Widget> children;
};
// What a renderer draws for a tab view; its one child is the page view of its pages.
struct TabBarViewPrimitiveProps {
  static constexpr const char* kind = "TabBarView";
  int index = 0;  // the controller's at build time
};
Widget TabBarView(TabBarViewProps p);

}  // namespace ui
