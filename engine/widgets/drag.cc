/*
 * Carries a value from a draggable to the target under the pointer, and scrolls views whose edges
 * it is held near. DraggableState runs a drag as start, move and drop: start puts the feedback in
 * the overlay, move hit-tests for a DragTargetState and switches its hovering, and drop tests once
 * more before handing over the value. The pointer's position is also published through carried(),
 * a single state for the whole process. Each DragEdgeScrollState listens to that state, so it
 * needs no link to the draggable.
 */
#include "engine/widgets/drag.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/binding.h"
#include "engine/core/overlay.h"
#include "engine/widgets/basic.h"

namespace ui {

namespace {

// An empty position means that nothing is being carried.
struct CarriedPointer {
  std::optional<Offset> at;
  base::ChangeNotifier changes;
};
CarriedPointer& carried() {
  // Allocated on first use and never freed, so a state disposed of late in shutdown can still
  // remove its listener.
  static CarriedPointer* state = new CarriedPointer();
  return *state;
}
void setCarried(std::optional<Offset> at) {
  // Stored before notifying, because listeners read the position back from carried() rather than
  // being passed it.
  carried().at = at;
  carried().changes.notifyListeners();
}

class DragTargetWidget : public StatefulWidget {
 public:
  explicit DragTargetWidget(DragTargetProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  DragTargetProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class DragTargetState : public State<DragTargetWidget> {
 public:
  // Asked again on each move over a target that refuses, and once more at the drop, so
  // onWillAccept should be cheap and free of side effects.
  bool wants(const std::any& data) const {
    return !widget().props.onWillAccept || widget().props.onWillAccept(data);
  }
  void setHovering(bool hovering) {
    if (hovering != hovering_) setState([&] { hovering_ = hovering; });
  }
  void accept(const std::any& data, Offset feedbackAt) {
    setHovering(false);
    // Both may rebuild what holds this target; each reads its props afresh.
    if (widget().props.onAccept) widget().props.onAccept(data);
    // onAccept may have removed this target from the tree, hence the mounted check before its
    // widget is read again.
    if (mounted() && widget().props.onAcceptWithDetails)
      widget().props.onAcceptWithDetails({data, feedbackAt});
  }
  Widget build(BuildContext& c) override {
    return widget().props.builder ? widget().props.builder(c, hovering_) : nullptr;
  }

 private:
  bool hovering_ = false;
};

std::shared_ptr<StateBase> DragTargetWidget::createState() const {
  return std::make_shared<DragTargetState>();
}

// The drag target whose widget is under the point, innermost first.
DragTargetState* targetAt(Offset position) {
  // A hit is often a leaf inside the target, so the search climbs from each hit to the nearest
  // enclosing target.
  for (Element* e : elementsAt(position)) {
    if (auto* target = e->findAncestorState<DragTargetState>()) return target;
  }
  return nullptr;
}

// Serves both kinds of draggable: a set longPressDelay selects the long-press path in build(), and
// onTap is used on that path alone.
class DraggableWidget : public StatefulWidget {
 public:
  explicit DraggableWidget(DraggableProps p, std::optional<base::Duration> delay = std::nullopt,
                           std::function<void()> onTap = nullptr)
      : StatefulWidget(p.key),
        props(std::move(p)),
        longPressDelay(delay),
        onTap(std::move(onTap)) {}
  DraggableProps props;
  // Set for a long-press draggable.
  std::optional<base::Duration> longPressDelay;
  std::function<void()> onTap;
  std::shared_ptr<StateBase> createState() const override;
};

class DraggableState : public State<DraggableWidget> {
 public:
  void dispose() override {
    // The feedback lives in the overlay, not below this element, and its builder captures this
    // state; a source removed in mid-drag must take it down itself. Clearing the carried position
    // also stops any edge scrolling.
    if (entry_) entry_->remove();
    entry_.reset();
    if (dragging_) setCarried(std::nullopt);
  }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    Widget shown = dragging_ && p.childWhenDragging ? p.childWhenDragging : p.child;
    if (auto delay = widget().longPressDelay) {
      // The long press starts the drag where the pointer is; raw events carry it from there.
      return Listener({.onPointerDown = [this](const PointerEvent& e) { pointer_ = e.position; },
                       .onPointerMove =
                           [this](const PointerEvent& e) {
                             // Before the drag begins the position is only noted, since
                             // onLongPress brings none of its own and start() needs it.
                             if (dragging_)
                               move(e.position);
                             else
                               pointer_ = e.position;
                           },
                       .onPointerUp =
                           [this](const PointerEvent& e) {
                             if (!dragging_) return;
                             // Brings pointer_ to the release point first, as drop() looks for its
                             // target there.
                             move(e.position);
                             drop();
                           },
                       .child = GestureDetector({.onTap = widget().onTap,
                                                 .onLongPress = [this] { start(pointer_); },
                                                 .longPressDelay = *delay,
                                                 .child = shown})});
    }
    return GestureDetector({.onPanStart = [this](DragStartDetails d) { start(d.globalPosition); },
                            .onPanUpdate = [this](DragUpdateDetails d) { move(d.globalPosition); },
                            .onPanEnd = [this](DragEndDetails) { drop(); },
                            .child = shown});
  }

 private:
  void start(Offset at) {
    pointer_ = start_ = at;
    // The feedback keeps the place where the child was taken hold of under the pointer.
    auto rect = laidOutRect(context().element());
    // A child at (100, 200) taken at (130, 210) gives a grab of (30, 10). Without a layout, or
    // with feedbackAtPointer, it is zero and the feedback's top-left sits at the pointer.
    grab_ = rect && !widget().props.feedbackAtPointer ? Offset{at.dx - rect->left, at.dy - rect->top}
                                                      : Offset{};
    setState([&] { dragging_ = true; });
    // Without an overlay the drag still runs and can be dropped; only the feedback is not shown.
    if (auto* overlay = Overlay::of(context())) {
      // Pointer positions are in window coordinates but the stack places within the overlay. Taken
      // at x 130 with a grab of 30 and an overlay starting at 20, left is 80; moving to 170
      // translates by 40, which shows the feedback at window x 140, or 170 - 30.
      overlayOrigin_ = overlay->originInWindow();
      entry_ = OverlayEntry::create([this](BuildContext&) -> Widget {
        const auto& p = widget().props;
        // The feedback follows the pointer and lets it through to the targets below. An overlay
        // fills each entry, so the stack is what places it: where the drag started, moved from
        // there by a translation, so that a move repaints from there to the feedback rather than
        // the whole window a re-laid-out stack would.
        return IgnorePointer(
            {.child = Stack(
                 {.fit = StackFit::expand,
                  .children = {Positioned(
                      {.left = start_.dx - grab_.dx - overlayOrigin_.dx,
                       .top = start_.dy - grab_.dy - overlayOrigin_.dy,
                       .child = Transform({.translate = pointer_ - start_,
                                           .child = p.feedback ? p.feedback : p.child})})}})});
      });
      overlay->insert(entry_);
    }
    if (widget().props.onDragStarted) widget().props.onDragStarted();
    setCarried(at);
  }
  void move(Offset at) {
    pointer_ = at;
    setCarried(at);
    // The entry is built outside this element's subtree, so it has to be marked for rebuilding
    // separately.
    if (entry_) entry_->markNeedsBuild();
    DragTargetState* over = targetAt(at);
    // hovered_ holds only a target that wants the value. The old one is told to stop before the
    // new one starts, so this drag lights one target at a time.
    if (over != hovered_) {
      if (hovered_) hovered_->setHovering(false);
      hovered_ = over && over->wants(widget().props.data) ? over : nullptr;
      if (hovered_) hovered_->setHovering(true);
    }
  }
  void drop() {
    if (entry_) entry_->remove();
    entry_.reset();
    // Tested afresh rather than taken from hovered_, because an edge scroll can bring another
    // target under a pointer that has not moved.
    DragTargetState* target = targetAt(pointer_);
    bool accepted = target && target->wants(widget().props.data);
    // A target left behind is cleared here; the one that takes the value clears itself in
    // accept().
    if (hovered_ && hovered_ != target) hovered_->setHovering(false);
    hovered_ = nullptr;
    // Cleared before the callbacks run, so edge scrolling has stopped and handlers see no drag in
    // progress.
    setCarried(std::nullopt);
    if (accepted) target->accept(widget().props.data, pointer_ - grab_);
    setState([&] { dragging_ = false; });
    const Offset endedAt = pointer_ - grab_;
    // Either may remove this source: nothing of it is read after the first call.
    auto onEnd = widget().props.onDragEnd;
    auto onEndWithDetails = widget().props.onDragEndWithDetails;
    if (onEnd) onEnd(accepted);
    if (onEndWithDetails) onEndWithDetails({accepted, endedAt});
  }

  bool dragging_ = false;
  // grab_ is the distance from the child's top-left to the pointer; the other two are window
  // positions.
  Offset pointer_, grab_, start_;
  Offset overlayOrigin_;  // the feedback's overlay, in window coordinates
  std::shared_ptr<OverlayEntry> entry_;
  // Not owned; null while no target under the pointer takes the value.
  DragTargetState* hovered_ = nullptr;
};

std::shared_ptr<StateBase> DraggableWidget::createState() const {
  return std::make_shared<DraggableState>();
}

class DragEdgeScrollWidget : public StatefulWidget {
 public:
  explicit DragEdgeScrollWidget(DragEdgeScrollProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  DragEdgeScrollProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class DragEdgeScrollState : public State<DragEdgeScrollWidget> {
 public:
  void initState() override {
    listener_ = carried().changes.addListener([this] { follow(); });
  }
  void dispose() override {
    // The notifier outlives this state and its callback captures this, so the listener must go
    // before the state does.
    carried().changes.removeListener(listener_);
    ticker_.reset();
  }
  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  // The speed the pointer asks for where it now is: toward the nearer edge it is within.
  double speedAt(Offset at) const {
    auto rect = laidOutRect(context().element());
    if (!rect) return 0;
    const auto& p = widget().props;
    const bool vertical = p.axis == Axis::vertical;
    const double along = vertical ? at.dy : at.dx;
    const double across = vertical ? at.dx : at.dy;
    const double start = vertical ? rect->top : rect->left;
    const double length = vertical ? rect->height : rect->width;
    const double crossStart = vertical ? rect->left : rect->top;
    const double crossLength = vertical ? rect->width : rect->height;
    // A pointer beside the view asks for no scrolling, even when it is level with an edge zone.
    if (across < crossStart || across > crossStart + crossLength) return 0;
    if (along < start || along > start + length || p.edge <= 0) return 0;
    // Capped at half the length so the two zones never overlap: a view 60 long gets zones of 30
    // rather than 48. The check above has already ruled out an edge of zero or less, which the
    // divisions below rely on.
    const double edge = std::min(p.edge, length / 2);
    // For a view from 100 to 500 with an edge of 48 and a speed of 600, a pointer at 124 gives
    // -600 * 24 / 48 = -300; at 476 the branch below gives +300.
    if (along < start + edge) return -p.speed * std::min(1.0, (start + edge - along) / edge);
    if (along > start + length - edge)
      return p.speed * std::min(1.0, (along - (start + length - edge)) / edge);
    return 0;
  }

  void follow() {
    const auto at = carried().at;
    // Runs on each pointer change, while the ticker keeps scrolling between changes, so a pointer
    // held still near an edge goes on scrolling.
    speed_ = at ? speedAt(*at) : 0;
    if (speed_ == 0) {
      if (ticker_) ticker_->stop();
      return;
    }
    if (!ticker_) {
      ticker_ = createTicker([this](base::Duration elapsed) {
        // Scrolling by the time since the last tick keeps the speed independent of the frame rate:
        // 600 a second over 16 ms is 9.6 pixels.
        const double seconds = std::chrono::duration<double>(elapsed - lastTick_).count();
        lastTick_ = elapsed;
        auto& controller = widget().props.controller;
        if (!controller || speed_ == 0) return;
        // The inner max keeps the upper bound from falling below 0, as std::clamp requires its
        // bounds in order.
        const double next = std::clamp(controller->offset() + speed_ * seconds, 0.0,
                                       std::max(0.0, controller->maxScrollExtent()));
        if (next != controller->offset()) controller->jumpTo(next);
      });
    }
    if (!ticker_->isActive()) {
      // Elapsed time counts from each start, so a value left from an earlier run would make the
      // first step wrong.
      lastTick_ = base::Duration::zero();
      ticker_->start();
    }
  }

  base::Listenable::ListenerId listener_ = 0;
  std::unique_ptr<Ticker> ticker_;
  base::Duration lastTick_{0};
  // Pixels a second; negative scrolls toward the start, and 0 means the ticker should rest.
  double speed_ = 0;
};

std::shared_ptr<StateBase> DragEdgeScrollWidget::createState() const {
  return std::make_shared<DragEdgeScrollState>();
}

}  // namespace

std::optional<Offset> CarriedDrag::pointer() {
  return carried().at;
}
base::Listenable& CarriedDrag::changes() {
  return carried().changes;
}

Widget DragEdgeScroll(DragEdgeScrollProps p) {
  return make<DragEdgeScrollWidget>(std::move(p));
}

Widget Draggable(DraggableProps p) {
  return make<DraggableWidget>(std::move(p));
}

// feedbackAtPointer and onDragEndWithDetails keep their defaults here, so the feedback stays held
// by the point where the child was taken.
Widget LongPressDraggable(LongPressDraggableProps p) {
  return make<DraggableWidget>(DraggableProps{.key = std::move(p.key),
                                              .data = std::move(p.data),
                                              .feedback = std::move(p.feedback),
                                              .childWhenDragging = std::move(p.childWhenDragging),
                                              .onDragStarted = std::move(p.onDragStarted),
                                              .onDragEnd = std::move(p.onDragEnd),
                                              .child = std::move(p.child)},
                               p.delay, std::move(p.onTap));
}

Widget DragTarget(DragTargetProps p) {
  return make<DragTargetWidget>(std::move(p));
}

}  // namespace ui
