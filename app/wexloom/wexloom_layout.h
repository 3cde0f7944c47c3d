// Layout helpers of the generated layer: width classes, bottom insets above the keyboard, spacing
// between list children, colour opacity and guarded state updates.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace app {

enum class WidthClass { phone, tablet, tabletLandscape, desktop };
// Breakpoints 479, 767 and 991: a window exactly 479 wide is already a tablet.
WidthClass widthClassFor(double width);

struct ResponsiveFlags {
  bool phone = true;
  bool tablet = true;
  bool tabletLandscape = true;
  bool desktop = true;
};
bool responsiveVisibility(ui::BuildContext& context, ResponsiveFlags flags = {});

// The larger of the keyboard's inset and the bottom system padding.
double modalBottomInset(ui::BuildContext& context);
// base + the larger of the keyboard's inset and the bottom padding the keyboard leaves uncovered.
double scrollBottomInset(ui::BuildContext& context, double base = 24);
double modalBottomInsetFor(const ui::EdgeInsets& keyboard, const ui::EdgeInsets& padding);
double scrollBottomInsetFor(const ui::EdgeInsets& keyboard, const ui::EdgeInsets& padding,
                            double base = 24);

std::vector<ui::Widget> divide(const std::vector<ui::Widget>& items, const ui::Widget& divider);
std::vector<ui::Widget> addToStart(const std::vector<ui::Widget>& items, ui::Widget first);
std::vector<ui::Widget> addToEnd(const std::vector<ui::Widget>& items, ui::Widget last);
std::vector<std::pair<std::size_t, ui::Widget>> enumerate(const std::vector<ui::Widget>& items);

ui::Color applyAlpha(ui::Color color, double alpha);

// Applies the change and rebuilds only while the state is still mounted; otherwise does nothing.
void safeSetState(ui::StateBase& state, const std::function<void()>& change);

}  // namespace app
