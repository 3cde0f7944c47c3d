// A lazy list in sections whose header sticks to the top of the view while its section's rows
// scroll under it; the next section's header pushes it out as it arrives. Headers and rows have
// fixed extents, so where each section starts is known without measuring.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/controllers.h"
#include "engine/widgets/scroll.h"

namespace ui {

struct StickyHeaderListViewProps {
  Key key;
  std::shared_ptr<ScrollController> controller;  // made by the list when absent
  double headerExtent = 40;
  double itemExtent = 56;
  int sectionCount = 0;
  std::function<int(int section)> itemCountOf;
  std::function<Widget(BuildContext&, int section)> headerBuilder;
  std::function<Widget(BuildContext&, int section, int index)> itemBuilder;
};
// Fills the space it is given (put it in an Expanded or a sized box).
Widget StickyHeaderListView(StickyHeaderListViewProps p);

// Where the stuck header is for a scroll offset: its section (-1 when none) and its top, 0 or
// above the view's top while the next header pushes it out.
struct StickyHeaderPosition {
  int section = -1;
  double top = 0;
  bool operator==(const StickyHeaderPosition&) const = default;
};
StickyHeaderPosition stickyHeaderAt(const std::vector<double>& sectionTops, double headerExtent,
                                    double offset);

}  // namespace ui
