/*
 * Builds a column of rows that can be dragged into a new order. Handles send pan positions to the
 * list state, which records the row rects when a drag starts, works out a slot from the dragged
 * row's centre as the pointer moves, and eases the row home on release before reporting the move.
 * Rows find the list through the build context, register by index and ask it how to draw
 * themselves, so rebuilding the list is what moves them on screen. The order itself is not changed
 * here: that is left to the owner's onReorder.
 */
#include "engine/widgets/reorderable.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/animation.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/core/ticker.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

const IconData kDragHandle{0xe25d};
constexpr double kRestingElevation = 2;

class ReorderableListWidget : public StatefulWidget {
 public:
  explicit ReorderableListWidget(ReorderableListViewProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  ReorderableListViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ReorderableListState;

// Carries a row's key, so the row's element (and state) moves with it when the list reorders.
class RowWidget : public StatefulWidget {
 public:
  RowWidget(Key key, int index, Widget child)
      : StatefulWidget(std::move(key)), index(index), child(std::move(child)) {}
  int index;
  Widget child;
  std::shared_ptr<StateBase> createState() const override;
};

class RowState : public State<RowWidget> {
 public:
  Widget build(BuildContext&) override;
  void dispose() override;

 private:
  // The list may be disposed before its rows at the end of a frame.
  std::weak_ptr<StateBase> list_;
};

// Two flags give the phases: idle, dragging (only dragging_ set) and dropping (both set). A new
// drag is refused in the last two, and pointer moves count only in the middle one.
class ReorderableListState : public State<ReorderableListWidget> {
 public:
  void initState() override {
    shift_ = std::make_shared<AnimationController>(
        AnimationControllerOptions{.duration = widget().props.animationDuration, .vsync = this});
    listenTo(shift_, [this] { setState(); });
    lift_ = std::make_shared<AnimationController>(
        AnimationControllerOptions{.duration = widget().props.animationDuration, .vsync = this});
    listenTo(lift_, [this] { setState(); });
    drop_ = std::make_shared<AnimationController>(
        AnimationControllerOptions{.duration = widget().props.animationDuration, .vsync = this});
    listenTo(drop_, [this] { setState(); });
  }

  int count() const {
    const auto& p = widget().props;
    return p.itemBuilder ? p.itemCount : static_cast<int>(p.children.size());
  }

  void registerRow(int index, RowState* row) { rows_[index] = row; }
  void unregisterRow(RowState* row) {
    // Erased by pointer, not by index: after a reorder another row may have registered under this
    // one's old index, and its entry must stay.
    std::erase_if(rows_, [row](const auto& entry) { return entry.second == row; });
  }

  void startDrag(int index, Offset at) {
    if (dragging_ || index < 0 || index >= count()) return;
    // Where each row lies now; the gaps and the drop slot are worked out from these.
    rects_.assign(count(), Rect{});
    double y = 0;
    for (int i = 0; i < count(); ++i) {
      auto it = rows_.find(i);
      auto r = it == rows_.end() ? std::nullopt : laidOutRect(it->second->context().element());
      rects_[i] = r ? *r : Rect{0, y, 0, 56};  // without layout: rows of a usual height
      y = rects_[i].top + rects_[i].height;
    }
    dragging_ = true;
    from_ = slot_ = index;
    start_ = at;
    pointer_ = at;
    auto scroll = enclosingScroll(context().element(), Axis::vertical);
    scrollStart_ = scroll ? scroll->controller->offset() : 0;
    offsets_.assign(count(), 0.0);
    startOffsets_ = targetOffsets_ = offsets_;
    (void)lift_->forward(0.0);
    if (widget().props.onReorderStart) widget().props.onReorderStart(index);
    setState();
  }

  void updateDrag(Offset at) {
    if (!dragging_ || dropping_) return;
    pointer_ = at;
    followEdge();
    int slot = slotFor(draggedCentre());
    // The shift animation restarts only when the slot changes; restarting it on each move would
    // hold the rows near their starting offsets.
    if (slot != slot_) {
      slot_ = slot;
      // Taken before the targets change and shift_ restarts, because currentOffset reads both. A
      // row caught at -20 on its way to -40 goes on from -20 instead of jumping.
      for (int i = 0; i < count(); ++i) startOffsets_[i] = currentOffset(i);
      double gap = rects_[from_].height;
      for (int i = 0; i < count(); ++i) {
        double target = 0;
        // Rows between the old and new place close up by the dragged row's height. From 0 to slot
        // 2, rows 1 and 2 go up; from 3 to slot 1, rows 1 and 2 go down. The others ease back to
        // 0.
        if (from_ < slot_ && i > from_ && i <= slot_) target = -gap;
        if (slot_ < from_ && i >= slot_ && i < from_) target = gap;
        targetOffsets_[i] = target;
      }
      (void)shift_->forward(0.0);
    }
    setState();
  }

  void endDrag() {
    if (dragging_ && !dropping_) (void)drop();
  }

  // The lifted row eases into its new place and settles flat; then the move is reported.
  Task<> drop() {
    // Set before the wait: until it ends, moves are ignored and, with dragging_ still true,
    // startDrag refuses a new drag.
    dropping_ = true;
    if (edgeTicker_) edgeTicker_->stop();
    dropFrom_ = draggedTop() - rects_[from_].top;
    const Rect& slot = rects_[slot_];
    // Going down, the row's bottom meets the slot's bottom, since the rows between have moved up
    // by its height. With heights 40, 60 and 60 and row 0 dropped on slot 2, the top is 100 + 60 -
    // 40 = 120, just below the other two. Going up, the tops meet.
    double slotTop = slot_ > from_ ? slot.top + slot.height - rects_[from_].height : slot.top;
    dropTo_ = slotTop - rects_[from_].top;
    liftAtDrop_ = lift_->value();
    lift_->stop();
    co_await drop_->forward(0.0);
    int from = from_, to = slot_;
    // Cleared before the callbacks, so the rows have no offset left when the owner changes the
    // order; otherwise the old offsets would be added to the new layout.
    dragging_ = dropping_ = false;
    shift_->stop();
    lift_->setValue(0);
    setState();
    const auto& p = widget().props;
    // The slot counts places with the row taken out, so a downward move adds 1: from 1 to slot 3
    // gives (1, 4), from 3 to slot 1 gives (3, 1). A row dropped where it began skips onReorder
    // but still gets onReorderEnd.
    if (to != from && p.onReorder) p.onReorder(from, to > from ? to + 1 : to);
    if (p.onReorderEnd) p.onReorderEnd(to);
  }

  // How a row is drawn this frame.
  Widget decorate(int index, Widget child, BuildContext& c) {
    const auto& p = widget().props;
    if (p.buildDefaultDragHandles) {
      child = Row({.children = {Expanded({.child = std::move(child)}),
                                ReorderableDragStartListener(
                                    {.index = index,
                                     .child = Padding({.padding = EdgeInsets::symmetric(8, 0),
                                                       .child = Icon(kDragHandle, {})})})}});
    }
    // The same structure whether dragging or not, so the row's subtree (and the handle's
    // gesture, mid-drag) is kept.
    double dy = 0;
    std::optional<BoxDecoration> lifted;
    if (dragging_ && index < count() && index != from_) dy = currentOffset(index);
    if (dragging_ && index == from_) {
      double lift = lift_->value();
      dy = draggedTop() - rects_[from_].top;
      if (dropping_) {
        double t = Curves::easeInOut(drop_->value());
        dy = dropFrom_ + (dropTo_ - dropFrom_) * t;
        lift = liftAtDrop_ * (1 - t);
      }
      // At lift 0 the shadow is the resting 2, at 1 the full p.elevation; with 6 and the eased
      // lift at one half it is 4.
      double elevation =
          kRestingElevation + (p.elevation - kRestingElevation) * Curves::easeInOut(lift);
      lifted = BoxDecoration{.color = Theme::of(c).colorScheme.surface,
                             .boxShadow = {BoxShadow{.color = Color(0x40000000),
                                                     .offset = {0, elevation / 2},
                                                     .blurRadius = elevation * 2}}};
    }
    return Transform(
        {.translate = {0, dy}, .child = Container({.decoration = lifted, .child = child})});
  }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    std::vector<Widget> rows;
    for (int i = 0; i < count(); ++i) {
      Widget child = p.itemBuilder ? p.itemBuilder(context(), i) : p.children[i];
      if (!child) continue;
      Key key = child->key();
      rows.push_back(make<RowWidget>(std::move(key), i, std::move(child)));
    }
    return Padding({.padding = p.padding,
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(rows)})});
  }

  bool dragging() const { return dragging_; }

 private:
  double currentOffset(int i) const {
    double t = Curves::easeInOut(shift_->value());
    return startOffsets_[i] + (targetOffsets_[i] - startOffsets_[i]) * t;
  }
  // The dragged row's top, kept within the list.
  // How far the page around the list scrolled since the drag began (rows move with it, the
  // pointer does not).
  double scrolled() const {
    auto scroll = enclosingScroll(context().element(), Axis::vertical);
    if (!scroll) return 0;
    double by = scroll->controller->offset() - scrollStart_;
    return scroll->reverse ? -by : by;
  }
  // Near the top or bottom edge of the page's view, the page scrolls on each frame, faster the
  // closer the pointer is, so a row can be taken beyond what shows.
  void followEdge() {
    auto scroll = enclosingScroll(context().element(), Axis::vertical);
    double speed = 0;
    if (scroll) {
      double top = scroll->viewport.top, bottom = top + scroll->viewport.height;
      // Speed grows evenly inside the 48-pixel band: 12 pixels from the top gives (48 - 12) / 48 =
      // 0.75, so -450 pixels a second. Beyond the edge, min holds it at full speed.
      if (pointer_.dy < top + kEdge)
        speed = -kEdgeSpeed * std::min(1.0, (top + kEdge - pointer_.dy) / kEdge);
      if (pointer_.dy > bottom - kEdge)
        speed = kEdgeSpeed * std::min(1.0, (pointer_.dy - bottom + kEdge) / kEdge);
      if (scroll->reverse) speed = -speed;
    }
    edgeSpeed_ = speed;
    if (speed == 0) {
      if (edgeTicker_) edgeTicker_->stop();
      return;
    }
    if (!edgeTicker_) {
      edgeTicker_ = createTicker([this](base::Duration elapsed) {
        double seconds = std::chrono::duration<double>(elapsed - lastTick_).count();
        lastTick_ = elapsed;
        auto scroll = enclosingScroll(context().element(), Axis::vertical);
        if (!scroll || !dragging_ || dropping_) return;
        scroll->controller->jumpTo(scroll->controller->offset() + edgeSpeed_ * seconds);
        // The pointer may be still while the rows slide beneath it, so its last position is played
        // again to find the slot anew.
        updateDrag(pointer_);
      });
    }
    if (!edgeTicker_->isActive()) {
      // Reset with each start, so the first step is measured from zero and not from the end of an
      // earlier run.
      lastTick_ = base::Duration::zero();
      edgeTicker_->start();
    }
  }

  double draggedTop() const {
    const Rect& r = rects_[from_];
    // The page's scroll is added to the pointer's travel because the rects date from the start:
    // pointer 30 down and page 40 on puts the top 70 below its old place.
    double top = r.top + pointer_.dy - start_.dy + scrolled();
    double first = rects_.front().top;
    double last = rects_.back().top + rects_.back().height - r.height;
    // std::clamp needs a low bound no higher than the high one; min and max keep that true even
    // when the rects are out of order.
    return std::clamp(top, std::min(first, last), std::max(first, last));
  }
  double draggedCentre() const { return draggedTop() + rects_[from_].height / 2; }
  // The place among the rows the dragged one would take: it passes a row once its middle
  // reaches that row's middle.
  int slotFor(double centre) const {
    int slot = from_;
    // Each loop goes outward and the last match stays, so the farthest row passed wins. With three
    // 50-pixel rows and row 0 dragged down 50, the centre at 75 meets row 1's middle and the slot
    // is 1.
    for (int j = from_ + 1; j < count(); ++j)
      if (centre >= rects_[j].top + rects_[j].height / 2) slot = j;
    for (int j = from_ - 1; j >= 0; --j)
      if (centre <= rects_[j].top + rects_[j].height / 2) slot = j;
    return slot;
  }

  static constexpr double kEdge = 48;        // pixels from the view's edge
  static constexpr double kEdgeSpeed = 600;  // pixels a second at the very edge
  std::unique_ptr<Ticker> edgeTicker_;
  base::Duration lastTick_{0};
  double edgeSpeed_ = 0;
  double scrollStart_ = 0;
  // Not owned: a row adds itself in build and takes itself out in dispose.
  std::map<int, RowState*> rows_;
  std::shared_ptr<AnimationController> shift_, lift_, drop_;
  bool dragging_ = false;
  bool dropping_ = false;
  double dropFrom_ = 0, dropTo_ = 0, liftAtDrop_ = 0;
  int from_ = 0, slot_ = 0;
  Offset start_, pointer_;
  std::vector<Rect> rects_;
  std::vector<double> offsets_, startOffsets_, targetOffsets_;
};

std::shared_ptr<StateBase> ReorderableListWidget::createState() const {
  return std::make_shared<ReorderableListState>();
}

Widget RowState::build(BuildContext& c) {
  auto* list = c.findAncestorState<ReorderableListState>();
  if (!list) return widget().child;
  list_ = list->weak_from_this();
  list->registerRow(widget().index, this);
  return list->decorate(widget().index, widget().child, c);
}

void RowState::dispose() {
  // The lock fails once the list is destroyed, and an unmounted list needs no clean-up. The cast
  // holds because list_ is set only from a ReorderableListState.
  if (auto list = list_.lock(); list && list->mounted())
    static_cast<ReorderableListState&>(*list).unregisterRow(this);
}

std::shared_ptr<StateBase> RowWidget::createState() const {
  return std::make_shared<RowState>();
}

class HandleWidget : public StatelessWidget {
 public:
  explicit HandleWidget(ReorderableDragStartListenerProps p)
      : StatelessWidget(p.key), props(std::move(p)) {}
  ReorderableDragStartListenerProps props;
  Widget build(BuildContext& c) const override {
    if (!props.enabled) return props.child;
    auto* found = c.findAncestorState<ReorderableListState>();
    // Gesture callbacks can outlive the list, so they keep a weak pointer and do nothing once it
    // is gone or unmounted. With no list above, the pointer is empty and a drag has no effect.
    std::weak_ptr<StateBase> weak = found ? found->weak_from_this() : std::weak_ptr<StateBase>();
    auto list = [weak]() -> ReorderableListState* {
      auto s = weak.lock();
      return s && s->mounted() ? static_cast<ReorderableListState*>(s.get()) : nullptr;
    };
    int index = props.index;
    return GestureDetector({.onPanStart =
                                [list, index](DragStartDetails d) {
                                  if (auto* l = list()) l->startDrag(index, d.globalPosition);
                                },
                            .onPanUpdate =
                                [list](DragUpdateDetails d) {
                                  if (auto* l = list()) l->updateDrag(d.globalPosition);
                                },
                            .onPanEnd =
                                [list](DragEndDetails) {
                                  if (auto* l = list()) l->endDrag();
                                },
                            .child = props.child});
  }
};

}  // namespace

Widget ReorderableListView(ReorderableListViewProps p) {
  return make<ReorderableListWidget>(std::move(p));
}

Widget ReorderableDragStartListener(ReorderableDragStartListenerProps p) {
  return make<HandleWidget>(std::move(p));
}

}  // namespace ui
