// Drag and drop: a draggable carries a value under the pointer (its feedback drawn above the
// page) and drops it on the drag target under the pointer, which accepts or refuses it. Drops are
// found by the layout's hit test, so they need laid-out frames (the painted host, the tester).
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "base/change_notifier.h"
#include "engine/core/controllers.h"

#include "base/clock.h"
#include "engine/core/widget.h"

namespace ui {

// How a drag ended: whether a target took the value, and where the feedback's top-left was in
// window coordinates (the pointer itself for a feedback anchored at the pointer).
struct DraggableEndDetails {
  bool accepted = false;
  Offset offset;
};

struct DraggableProps {
  Key key;
  std::any data;
  // Shown under the pointer while dragging, held by the point where the child was taken (the
  // child itself when none).
  Widget feedback;
  // The feedback's top-left follows the pointer itself, wherever the child was taken, so the
  // drag's end position is the pointer's.
  bool feedbackAtPointer = false;
  // Shown in the child's place while it is dragged (the child when none).
  Widget childWhenDragging;
  std::function<void()> onDragStarted;
  // Whether a target took the value.
  std::function<void(bool accepted)> onDragEnd;
  // Called after onDragEnd, for sources that act on where a drag left off.
  std::function<void(const DraggableEndDetails&)> onDragEndWithDetails;
  Widget child;
};
Widget Draggable(DraggableProps p);

// A draggable that starts once the pointer has been held still for `delay`; moving first leaves
// the press to what lies below (a list scrolls). Once it starts, the pointer is the drag's.
struct LongPressDraggableProps {
  Key key;
  std::any data;
  Widget feedback;
  Widget childWhenDragging;
  base::Duration delay = std::chrono::milliseconds(500);
  // A press let go before the delay (a tap on the child below would never see the long press).
  std::function<void()> onTap;
  std::function<void()> onDragStarted;
  std::function<void(bool accepted)> onDragEnd;
  Widget child;
};
Widget LongPressDraggable(LongPressDraggableProps p);

// A drop as the target takes it: the value, and where the feedback's top-left was in window
// coordinates (the place of what was carried, not of the pointer that held it somewhere inside).
struct DragTargetDetails {
  std::any data;
  Offset offset;
};

struct DragTargetProps {
  Key key;
  // Whether this target takes the value (all values when none).
  std::function<bool(const std::any&)> onWillAccept;
  std::function<void(const std::any&)> onAccept;
  // Called after onAccept, for targets that place what is dropped.
  std::function<void(const DragTargetDetails&)> onAcceptWithDetails;
  // hovering: a value it would take is over it.
  std::function<Widget(BuildContext&, bool hovering)> builder;
};
Widget DragTarget(DragTargetProps p);

// The pointer of the value being carried (in window coordinates), none while nothing is; its
// listeners hear each move, the start and the end of a drag.
class CarriedDrag {
 public:
  static std::optional<Offset> pointer();
  static base::Listenable& changes();
};

// Scrolls the scroll view or list it holds (sharing `controller`) while a carried drag rests
// within `edge` pixels of its start or end along `axis`, faster the nearer the edge, up to
// `speed` pixels a second; it stops once the pointer leaves the edges, the view or the drag ends.
// Meant for boards whose columns are lists: a card dragged to the bottom of a column reaches the
// rows below what shows.
struct DragEdgeScrollProps {
  Key key;
  std::shared_ptr<ScrollController> controller;
  Axis axis = Axis::vertical;
  double edge = 48;
  double speed = 600;
  Widget child;
};
Widget DragEdgeScroll(DragEdgeScrollProps p);

}  // namespace ui
