// A tab strip and its pages for a list of tabs that may change between builds (tabs that come
// and go as data loads). Each tab has a name; when the list changes, a new controller starts on
// the tab of the same name as the one selected, or on the first tab when that one is gone.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/widgets/tabs.h"

namespace ui {

struct NamedTab {
  std::string name;
  Tab tab;
  Widget page;
};

struct NamedTabsProps {
  Key key;
  std::vector<NamedTab> tabs;
  bool showStrip = true;
  // With more tabs than this the strip scrolls sideways; up to it the tabs share the width.
  std::size_t fixedUpTo = 4;
  std::optional<Color> labelColor;
  std::optional<Color> indicatorColor;
  std::optional<Color> stripColor;  // none: the strip is transparent
  std::function<void(const std::string& name)> onSelected;
};

// Keys: the strip "named-tabs-strip", the pages "named-tabs-view".
Widget NamedTabs(NamedTabsProps p);

}  // namespace ui
