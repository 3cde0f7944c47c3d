// A tab bar drawn as a joined row of toggle buttons in one rounded, outlined strip. It follows a
// tab controller, cross-fades the old and new selection and keeps the selected tab centred.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/controllers.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct WexloomButtonTabBarProps {
  ui::Key key;
  std::vector<std::string> tabs;
  std::shared_ptr<ui::TabController> controller;  // none: the DefaultTabController's
  ui::Color selectedColor{0xffffffff};
  ui::Color unselectedColor{0xffc8d7e4};
  ui::TextStyle labelStyle;
  ui::Color labelColor{0xff0f172a};
  ui::TextStyle unselectedLabelStyle;
  ui::Color unselectedLabelColor{0xff384e58};
  ui::Color borderColor{0xffc8d7e4};
  double borderWidth = 2;
  double borderRadius = 12;
  ui::Color separatorColor{0x00000000};
  ui::EdgeInsets labelPadding = ui::EdgeInsets::fromLTRB(20, 0, 20, 0);
  ui::EdgeInsets tabMargin = ui::EdgeInsets::all(4);
  ui::EdgeInsets stripPadding = ui::EdgeInsets::fromLTRB(0, 12, 0, 12);
  ui::TextDirection textDirection = ui::TextDirection::ltr;
  std::function<void(int)> onTap;
};

// Start offset of every tab in child order plus the strip width (at the end for left-to-right,
// at the front for right-to-left).
std::vector<double> tabOffsets(const std::vector<double>& tabWidths, ui::TextDirection direction);

// The scroll offset that centres tab `index` in the viewport, clamped to [minExtent, maxExtent].
double tabScrollOffset(const std::vector<double>& offsets, int index, double viewport,
                       double minExtent, double maxExtent, ui::TextDirection direction,
                       double stripWidth, const ui::EdgeInsets& stripPadding);

// The bar's preferred height: 46 plus the vertical insets of the label padding and tab margin.
double buttonTabBarHeight(const WexloomButtonTabBarProps& p);

class WexloomButtonTabBarWidget : public ui::StatefulWidget {
 public:
  explicit WexloomButtonTabBarWidget(WexloomButtonTabBarProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WexloomButtonTabBarProps props;
};
// Each tab's button carries the state's global key for that tab; the strip's scroll view is keyed
// "tab-strip".
ui::Widget WexloomButtonTabBar(WexloomButtonTabBarProps p);

// The bar's state as others may see it: one global key per tab, kept across rebuilds (a new tab
// gets a new key at the end, a removed one loses the last key).
class WexloomButtonTabBarState : public ui::State<WexloomButtonTabBarWidget> {
 public:
  const std::vector<ui::GlobalKeyBase>& tabKeys() const { return tabKeys_; }

 protected:
  std::vector<ui::GlobalKeyBase> tabKeys_;
};

}  // namespace app
