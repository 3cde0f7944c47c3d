/*
 * Keeps the scroll offset and the selected tab, and moves each either at once or through an
 * animation. Scroll targets are clamped to the range from 0 to the extent last reported through
 * applyDimensions, so a target given before the first report becomes 0. A tab change updates the
 * index first and lets the animation value catch up, with changing_ marking the time between.
 */
#include "engine/core/controllers.h"

#include <algorithm>

#include "engine/core/binding.h"

namespace ui {

void ScrollController::jumpTo(double offset) {
  if (anim_) anim_->stop();
  offset = std::clamp(offset, 0.0, std::max(0.0, max_));
  if (offset == offset_) return;
  offset_ = offset;
  notifyListeners();
  // Views laid out by the engine move in the next frame; without one a wheel turn shows nothing.
  if (Binding* binding = Binding::maybeInstance()) binding->scheduleFrame();
}

base::Future<void> ScrollController::animateTo(double target, base::Duration duration,
                                               Curve curve) {
  target = std::clamp(target, 0.0, std::max(0.0, max_));
  double from = offset_;
  anim_ = std::make_unique<AnimationController>(AnimationControllerOptions{.duration = duration});
  anim_->addListener([this, from, target, curve] {
    // With from 100, target 300 and a curve value of 0.25 the offset is 150.
    offset_ = from + (target - from) * curve(anim_->value());
    notifyListeners();
  });
  return anim_->forward();
}

void ScrollController::applyDimensions(double maxScrollExtent, double viewport) {
  max_ = std::max(0.0, maxScrollExtent);
  viewport_ = viewport;
  // Content that shrank pulls the offset back without notifying listeners.
  if (offset_ > max_) offset_ = max_;
}

TabController::TabController(Options o)
    : length_(o.length),
      index_(std::clamp(o.initialIndex, 0, std::max(0, o.length - 1))),
      previous_(index_),
      duration_(o.animationDuration) {
  // The animation runs in index units: value 1.5 is halfway between tabs 1 and 2.
  animation_ = std::make_unique<AnimationController>(
      AnimationControllerOptions{.duration = o.animationDuration,
                                 .value = static_cast<double>(index_),
                                 .lowerBound = 0,
                                 .upperBound = static_cast<double>(std::max(0, o.length - 1)),
                                 .vsync = o.vsync});
}

TabController::~TabController() {
  // Cleared first, so a completion that runs while the animation is destroyed returns before
  // notifying.
  changing_ = false;
  animation_.reset();
}

void TabController::animateTo(int index, std::optional<base::Duration> duration, Curve curve) {
  index = std::clamp(index, 0, length_ - 1);
  if (index == index_) return;
  previous_ = index_;
  index_ = index;
  changing_ = true;
  notifyListeners();
  auto f = animation_->animateTo(index, duration.value_or(duration_), std::move(curve));
  f.onComplete([this] {
    if (!changing_) return;
    changing_ = false;
    notifyListeners();
  });
}

void TabController::setIndex(int index) {
  index = std::clamp(index, 0, length_ - 1);
  if (index == index_) return;
  previous_ = index_;
  index_ = index;
  // Cleared before setValue, so the completion of a change cut short here finds nothing to report
  // and listeners hear only from the call below.
  changing_ = false;
  animation_->setValue(index);
  notifyListeners();
}

}  // namespace ui
