/*
 * Slides a row sideways with the finger and, past a threshold, runs it through confirmation,
 * slide-off and height fold. startDrag() measures the row, drag() locks the gesture to one axis
 * and moves dx_ or scrolls the enclosing list, and release() decides the outcome. release() is a
 * coroutine that awaits each animation in turn, while the two controllers' listeners trigger the
 * rebuilds that show them. busy_ shuts out new drags from the moment the threshold is passed.
 */
#include "engine/widgets/dismissible.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/animation.h"
#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace ui {

namespace {

class DismissibleWidget : public StatefulWidget {
 public:
  explicit DismissibleWidget(DismissibleProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  DismissibleProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class DismissibleState : public State<DismissibleWidget> {
 public:
  void initState() override {
    move_ = std::make_shared<AnimationController>(AnimationControllerOptions{.vsync = this});
    listenTo(move_, [this] {
      setState([&] { dx_ = from_ + (to_ - from_) * Curves::easeOut(move_->value()); });
    });
    resize_ = std::make_shared<AnimationController>(AnimationControllerOptions{.vsync = this});
    listenTo(resize_, [this] { setState(); });
  }

  Widget build(BuildContext&) override {
    // A negative dx_ is an end-to-start swipe; without a secondary background both directions
    // share the main one.
    const auto& p = widget().props;
    Widget behind = dx_ < 0 && p.secondaryBackground ? p.secondaryBackground : p.background;
    if (resizing_) {
      // Slid off: only the background is left while the row's height folds away.
      return SizedBox({.height = height_ * (1 - Curves::easeInOut(resize_->value())),
                       .child = ClipRRect({.child = behind})});
    }
    return GestureDetector(
        {.onPanStart = [this](DragStartDetails) { startDrag(); },
         .onPanUpdate = [this](DragUpdateDetails d) { drag(d.delta); },
         .onPanEnd = [this](DragEndDetails) { (void)release(); },
         .child = Stack({.children = {dx_ != 0 && behind ? PositionedFill(behind) : nullptr,
                                      Transform({.translate = {dx_, 0}, .child = p.child})}})});
  }

 private:
  void startDrag() {
    if (busy_) return;
    move_->stop();
    axis_.reset();
    Size window =
        MediaQuery::maybeOf(context()) ? MediaQuery::maybeOf(context())->size : Size{800, 56};
    // A row with no layout or no width falls back to the window's width, so the threshold is not a
    // share of zero.
    auto rect = laidOutRect(context().element());
    width_ = rect && rect->width > 0 ? rect->width : window.width;
    height_ = rect ? rect->height : 56;
  }

  void drag(Offset delta) {
    if (busy_) return;
    // The first update picks the axis for the whole drag, a tie counting as horizontal: a delta of
    // (3, -4) scrolls, (4, -4) slides.
    if (!axis_) axis_ = std::abs(delta.dy) > std::abs(delta.dx) ? Axis::vertical : Axis::horizontal;
    if (*axis_ == Axis::vertical) {
      if (auto scroll = enclosingScroll(context().element(), Axis::vertical)) {
        // A finger moving up by 10 (dy of -10) adds 10 to the offset; a reversed scroll view takes
        // the opposite sign.
        auto* c = scroll->controller;
        c->jumpTo(c->offset() + (scroll->reverse ? delta.dy : -delta.dy));
      } else if (auto* list = enclosingList()) {
        // Not laid out by the engine: the list's own controller.
        list->controller().jumpTo(list->controller().offset() - delta.dy);
      }
      return;
    }
    auto dir = widget().props.direction;
    double dx = dx_ + delta.dx;
    if (dir == DismissDirection::endToStart) dx = std::min(0.0, dx);
    if (dir == DismissDirection::startToEnd) dx = std::max(0.0, dx);
    setState([&] { dx_ = std::clamp(dx, -width_, width_); });
  }

  Task<> release() {
    if (busy_ || axis_ != Axis::horizontal) co_return;
    const auto& p = widget().props;
    // With a width of 400 and a threshold of 0.4, 150 slides back and 160 goes on. The zero test
    // keeps an unmoved row in place even when the threshold is 0.
    if (std::abs(dx_) < p.dismissThreshold * width_ || dx_ == 0) {
      co_await slideTo(0);
      co_return;
    }
    busy_ = true;
    DismissDirection dir = dx_ < 0 ? DismissDirection::endToStart : DismissDirection::startToEnd;
    bool confirmed = true;
    if (p.confirmDismiss) {
      try {
        confirmed = co_await p.confirmDismiss(dir);
      } catch (...) {
        // Caught here so that the steps below still slide the row back and clear busy_; otherwise
        // the row would stay displaced and deaf to drags.
        base::reportUnhandledError(std::current_exception());
        confirmed = false;
      }
    }
    if (!confirmed) {
      co_await slideTo(0);
      busy_ = false;
      co_return;
    }
    // busy_ stays set from here on, so a dismissed row takes no further drags.
    co_await slideTo(dx_ < 0 ? -width_ : width_);
    setState([&] { resizing_ = true; });
    resize_->setDuration(widget().props.resizeDuration);
    co_await resize_->forward(0.0);
    if (widget().props.onDismissed) widget().props.onDismissed(dir);
  }

  base::Future<void> slideTo(double target) {
    // Starting from the current place avoids a jump: from -180 to -400, an eased value of 0.5 puts
    // dx_ at -290.
    from_ = dx_;
    to_ = target;
    move_->setDuration(widget().props.movementDuration);
    return move_->forward(0.0);
  }

  LazyListElement* enclosingList() {
    LazyListElement* found = nullptr;
    // The visitor returns true until a list is found, so the nearest one wins.
    context().visitAncestors(
        [&](Element& e) { return !(found = dynamic_cast<LazyListElement*>(&e)); });
    return found;
  }

  std::shared_ptr<AnimationController> move_, resize_;
  double dx_ = 0, from_ = 0, to_ = 0;
  double width_ = 800, height_ = 56;
  std::optional<Axis> axis_;
  bool busy_ = false;
  bool resizing_ = false;
};

std::shared_ptr<StateBase> DismissibleWidget::createState() const {
  return std::make_shared<DismissibleState>();
}

}  // namespace

Widget Dismissible(DismissibleProps p) {
  return make<DismissibleWidget>(std::move(p));
}

}  // namespace ui
