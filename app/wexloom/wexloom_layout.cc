/*
 * Turns window measurements into layout choices and builds new child lists. The functions that
 * take a context read MediaQuery and pass plain values to a pure counterpart, so the arithmetic
 * can be checked without a window. The list functions leave their input untouched and return a new
 * vector.
 */
#include "app/wexloom/wexloom_layout.h"

#include <algorithm>

#include "engine/core/media_query.h"

namespace app {

WidthClass widthClassFor(double width) {
  // Ascending order matters, as each test relies on the smaller widths having returned already. A
  // NaN width fails every comparison and ends as desktop.
  if (width < 479) return WidthClass::phone;
  if (width < 767) return WidthClass::tablet;
  if (width < 991) return WidthClass::tabletLandscape;
  return WidthClass::desktop;
}

bool responsiveVisibility(ui::BuildContext& context, ResponsiveFlags flags) {
  switch (widthClassFor(ui::MediaQuery::sizeOf(context).width)) {
    case WidthClass::phone:
      return flags.phone;
    case WidthClass::tablet:
      return flags.tablet;
    case WidthClass::tabletLandscape:
      return flags.tabletLandscape;
    case WidthClass::desktop:
      return flags.desktop;
  }
  // Reached only if the enum holds a value outside its four names.
  return flags.desktop;
}

double modalBottomInsetFor(const ui::EdgeInsets& keyboard, const ui::EdgeInsets& padding) {
  return std::max(keyboard.bottom, padding.bottom);
}

double scrollBottomInsetFor(const ui::EdgeInsets& keyboard, const ui::EdgeInsets& padding,
                            double base) {
  // The floor at 0 matters once the keyboard is taller than the padding: keyboard 300 and padding
  // 34 give 0 uncovered, so base + 300.
  double uncovered = std::max(0.0, padding.bottom - keyboard.bottom);
  return base + std::max(keyboard.bottom, uncovered);
}

double modalBottomInset(ui::BuildContext& context) {
  const auto& m = ui::MediaQuery::of(context);
  return modalBottomInsetFor(m.viewInsets, m.padding);
}

double scrollBottomInset(ui::BuildContext& context, double base) {
  const auto& m = ui::MediaQuery::of(context);
  return scrollBottomInsetFor(m.viewInsets, m.padding, base);
}

std::vector<ui::Widget> divide(const std::vector<ui::Widget>& items, const ui::Widget& divider) {
  std::vector<ui::Widget> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The divider precedes every item but the first, so three items get two dividers and an empty
    // or single-item list gets none.
    if (i > 0) out.push_back(divider);
    out.push_back(items[i]);
  }
  return out;
}

std::vector<ui::Widget> addToStart(const std::vector<ui::Widget>& items, ui::Widget first) {
  std::vector<ui::Widget> out{std::move(first)};
  out.insert(out.end(), items.begin(), items.end());
  return out;
}

std::vector<ui::Widget> addToEnd(const std::vector<ui::Widget>& items, ui::Widget last) {
  std::vector<ui::Widget> out = items;
  out.push_back(std::move(last));
  return out;
}

std::vector<std::pair<std::size_t, ui::Widget>> enumerate(const std::vector<ui::Widget>& items) {
  std::vector<std::pair<std::size_t, ui::Widget>> out;
  for (std::size_t i = 0; i < items.size(); ++i) out.emplace_back(i, items[i]);
  return out;
}

ui::Color applyAlpha(ui::Color color, double alpha) {
  return color.withOpacity(alpha);
}

void safeSetState(ui::StateBase& state, const std::function<void()>& change) {
  // The change itself is skipped too, not postponed, so whatever it would have set keeps its old
  // value.
  if (!state.mounted()) return;
  state.setState(change);
}

}  // namespace app
