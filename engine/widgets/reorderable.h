// A list whose rows are moved by dragging their handles. It lays out all its rows like a column,
// so it sits inside a page's scroll view (held near the view's edge, a drag scrolls the page).
// The dragged row lifts (its shadow grows) and follows the pointer; the rows it passes ease
// aside. Dropped, it eases into its place, and then onReorder(oldIndex, newIndex) reports the
// move, newIndex counted in the list before the row is taken out (moving row 0 below row 2 gives
// (0, 3)): remove at oldIndex, then insert at newIndex - 1 when newIndex > oldIndex. Rows need
// keys, so their state follows them.
#pragma once

#include <functional>

#include "base/clock.h"
#include "engine/core/geometry.h"
#include "engine/widgets/scroll.h"

namespace ui {

struct ReorderableListViewProps {
  Key key;
  EdgeInsets padding;
  // A handle at the end of each row; without it rows place their own ReorderableDragStartListener.
  bool buildDefaultDragHandles = true;
  int itemCount = 0;
  IndexedWidgetBuilder itemBuilder;  // each row with its own key
  std::function<void(int oldIndex, int newIndex)> onReorder;
  std::function<void(int index)> onReorderStart;
  std::function<void(int index)> onReorderEnd;
  double elevation = 6;  // of the lifted row (it starts from 2)
  base::Duration animationDuration = std::chrono::milliseconds(200);
  std::vector<Widget> children;  // used when no builder is given
};
Widget ReorderableListView(ReorderableListViewProps p);

// Dragging its child moves row `index` of the enclosing reorderable list.
struct ReorderableDragStartListenerProps {
  Key key;
  int index = 0;
  bool enabled = true;
  Widget child;
};
Widget ReorderableDragStartListener(ReorderableDragStartListenerProps p);

}  // namespace ui
