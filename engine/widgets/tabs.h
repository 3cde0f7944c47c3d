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

}  // namespace ui
