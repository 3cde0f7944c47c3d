// Swipe to dismiss: a row slides sideways over a background; past the threshold it may ask
// first (confirmDismiss), then slides off, folds its height away and reports onDismissed, after
// which the owner drops it from its list. A swipe short of the threshold, or one refused, slides
// back.
#pragma once

#include <functional>

#include "base/clock.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace ui {

enum class DismissDirection { horizontal, endToStart, startToEnd };

struct DismissibleProps {
  Key key;            // tells the rows of a list apart: the dismissed one is removed by its key
  Widget background;  // behind the row as it slides
  Widget secondaryBackground;  // behind an end-to-start swipe, when given
  DismissDirection direction = DismissDirection::horizontal;
  double dismissThreshold = 0.4;  // of the row's width
  base::Duration movementDuration = std::chrono::milliseconds(200);
  base::Duration resizeDuration = std::chrono::milliseconds(300);
  // Asked once a swipe passed the threshold; false (or a failure) slides the row back.
  std::function<base::Future<bool>(DismissDirection)> confirmDismiss;
  std::function<void(DismissDirection)> onDismissed;
  Widget child;
};
// A mostly vertical drag over the row scrolls the list or scroll view around it instead.
Widget Dismissible(DismissibleProps p);

}  // namespace ui
