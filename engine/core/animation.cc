/*
 * Moves values over time on ticker callbacks. The methods that start a run set the status and call
 * run, which stores start, target, duration and curve and starts the ticker; onTick computes each
 * value from the elapsed time, and finishRun settles the status and completes the run's future.
 * run_ holds the completer of the current run, and a new run or a stop completes the old one so
 * that nobody waits on it forever. The curves and lerp functions turn progress into eased values,
 * offsets and colors.
 */
#include "engine/core/animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace Curves {

Curve cubic(double a, double b, double c, double d) {
  return [=](double t) {
    if (t <= 0) return 0.0;
    if (t >= 1) return 1.0;
    // One coordinate of the curve at parameter m. The end points are 0 and 1, so the first Bézier
    // term vanishes and the last is just m cubed; the same formula gives x from a and c, and y
    // from b and d.
    auto at = [](double p1, double p2, double m) {
      return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
    };
    // Find the parameter whose x is t by bisection, then read y there.
    double lo = 0, hi = 1;
    // Forty halvings narrow the range to about 1e-12. Bisection needs x to grow with the
    // parameter, which holds while a and c lie within 0..1.
    for (int i = 0; i < 40; ++i) {
      double mid = (lo + hi) / 2;
      if (at(a, c, mid) < t)
        lo = mid;
      else
        hi = mid;
    }
    return at(b, d, (lo + hi) / 2);
  };
}

double linear(double t) {
  return t;
}
double ease(double t) {
  static const Curve c = cubic(0.25, 0.1, 0.25, 1.0);
  return c(t);
}
double easeIn(double t) {
  static const Curve c = cubic(0.42, 0.0, 1.0, 1.0);
  return c(t);
}
double easeOut(double t) {
  static const Curve c = cubic(0.0, 0.0, 0.58, 1.0);
  return c(t);
}
double easeInOut(double t) {
  static const Curve c = cubic(0.42, 0.0, 0.58, 1.0);
  return c(t);
}

}  // namespace Curves

AnimationController::AnimationController(AnimationControllerOptions o)
    : value_(std::clamp(o.value, o.lowerBound, o.upperBound)),
      lowerBound_(o.lowerBound),
      upperBound_(o.upperBound),
      duration_(o.duration),
      reverseDuration_(o.reverseDuration.count() ? o.reverseDuration : o.duration) {
  auto cb = [this](base::Duration e) { onTick(e); };
  ticker_ = o.vsync ? o.vsync->createTicker(cb) : std::make_unique<Ticker>(cb);
  // A start value between the bounds counts as dismissed until a run or setValue changes it.
  status_ = value_ >= upperBound_ ? AnimationStatus::completed : AnimationStatus::dismissed;
}

AnimationController::~AnimationController() {
  // The ticker goes first so that no tick can arrive while the last future is being completed.
  ticker_.reset();
  if (run_ && !run_->isCompleted()) run_->complete();
}

bool AnimationController::isAnimating() const {
  return ticker_ && ticker_->isActive();
}

void AnimationController::setValue(double v) {
  stop();
  double nv = std::clamp(v, lowerBound_, upperBound_);
  if (nv != value_) {
    value_ = nv;
    notifyListeners();
  }
  // Strictly between the bounds the status is kept: setting 0.5 after a completed run leaves it
  // completed.
  setStatus(value_ >= upperBound_   ? AnimationStatus::completed
            : value_ <= lowerBound_ ? AnimationStatus::dismissed
                                    : status_);
}

base::Future<void> AnimationController::forward(std::optional<double> from) {
  // The jump is not announced here; listeners hear of it with the first tick, or at once if the
  // run has no distance to cover.
  if (from) value_ = std::clamp(*from, lowerBound_, upperBound_);
  repeating_ = false;
  setStatus(AnimationStatus::forward);
  double span = upperBound_ - lowerBound_;
  // Only the remaining distance takes time, which keeps the speed constant: with 400 ms and a
  // value of 0.75 in 0..1, the run lasts 100 ms.
  auto d =
      base::Duration(static_cast<std::int64_t>(duration_.count() * (upperBound_ - value_) / span));
  run(upperBound_, d, Curves::linear);
  return run_->future();
}

base::Future<void> AnimationController::reverse(std::optional<double> from) {
  if (from) value_ = std::clamp(*from, lowerBound_, upperBound_);
  repeating_ = false;
  setStatus(AnimationStatus::reverse);
  double span = upperBound_ - lowerBound_;
  auto d = base::Duration(
      static_cast<std::int64_t>(reverseDuration_.count() * (value_ - lowerBound_) / span));
  run(lowerBound_, d, Curves::linear);
  return run_->future();
}

base::Future<void> AnimationController::animateTo(double target, std::optional<base::Duration> d,
                                                  Curve curve) {
  repeating_ = false;
  target = std::clamp(target, lowerBound_, upperBound_);
  setStatus(target >= value_ ? AnimationStatus::forward : AnimationStatus::reverse);
  // Unlike forward and reverse, the duration is used whole, however short the distance to the
  // target.
  run(target, d.value_or(duration_), std::move(curve));
  return run_->future();
}

void AnimationController::repeat(bool reverse) {
  repeating_ = true;
  repeatReverse_ = reverse;
  value_ = lowerBound_;
  setStatus(AnimationStatus::forward);
  run(upperBound_, duration_, Curves::linear);
}

void AnimationController::run(double target, base::Duration d, Curve curve) {
  // Stops just the ticker: the controller's own stop() would clear repeating_, which repeat has
  // just set.
  ticker_->stop();
  // The new completer is in place before the old one completes, so run_ already means the new run
  // by then.
  auto previous = std::move(run_);
  run_ = std::make_unique<base::Completer<void>>();
  if (previous && !previous->isCompleted()) previous->complete();
  from_ = value_;
  to_ = target;
  runDuration_ = d;
  curve_ = std::move(curve);
  // With no time or no distance the run ends here without a tick. This also keeps a zero
  // runDuration_ out of the division in onTick.
  if (d.count() <= 0 || from_ == to_) {
    value_ = to_;
    notifyListeners();
    finishRun();
    return;
  }
  ticker_->start();
}

void AnimationController::onTick(base::Duration elapsed) {
  double t = std::min(1.0, static_cast<double>(elapsed.count()) / runDuration_.count());
  value_ = from_ + (to_ - from_) * curve_(t);
  // Sets the target exactly, so neither rounding nor a curve that does not end at 1 leaves the
  // value short of a bound that finishRun compares with.
  if (t >= 1) value_ = to_;
  notifyListeners();
  if (t >= 1) {
    if (repeating_) {
      // With repeatReverse_ the target swaps ends, so 0..1 goes to 1, then 0, then 1. Otherwise
      // the value returns to the lower bound, after listeners have heard the upper one, and the
      // next tick announces it.
      double next = repeatReverse_ ? (to_ == upperBound_ ? lowerBound_ : upperBound_) : upperBound_;
      if (!repeatReverse_) value_ = lowerBound_;
      from_ = value_;
      to_ = next;
      // Restarting makes the elapsed time count from zero for the next leg.
      ticker_->stop();
      ticker_->start();
      return;
    }
    ticker_->stop();
    finishRun();
  }
}

void AnimationController::finishRun() {
  // A run that ends between the bounds, such as animateTo(0.5), keeps its forward or reverse
  // status. Status listeners are told before the future completes.
  setStatus(value_ >= upperBound_   ? AnimationStatus::completed
            : value_ <= lowerBound_ ? AnimationStatus::dismissed
                                    : status_);
  if (run_ && !run_->isCompleted()) run_->complete();
}

// Leaves value and status where they are: stopping a reverse run halfway still reports reverse.
void AnimationController::stop() {
  if (ticker_) ticker_->stop();
  repeating_ = false;
  if (run_ && !run_->isCompleted()) run_->complete();
}

void AnimationController::setStatus(AnimationStatus s) {
  if (s == status_) return;
  status_ = s;
  statusListeners_.notify(s);
}

base::Listenable::ListenerId AnimationController::addStatusListener(
    std::function<void(AnimationStatus)> fn) {
  return statusListeners_.add(std::move(fn));
}

void AnimationController::removeStatusListener(base::Listenable::ListenerId id) {
  statusListeners_.remove(id);
}

base::Listenable::ListenerId AnimationStatusListeners::add(
    std::function<void(AnimationStatus)> fn) {
  auto id = nextId_++;
  listeners_[id] = std::move(fn);
  return id;
}

void AnimationStatusListeners::remove(base::Listenable::ListenerId id) {
  listeners_.erase(id);
}

void AnimationStatusListeners::notify(AnimationStatus status) {
  // Works on a copy because a listener may change the map while it is called. The lookup skips
  // those removed meanwhile; those added meanwhile wait for the next change.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners)
    if (listeners_.count(id)) fn(status);
}

CurvedAnimation::CurvedAnimation(std::shared_ptr<Animation> parent, Curve curve)
    : parent_(std::move(parent)), curve_(std::move(curve)) {
  // The callback holds this, so the destructor has to remove it. The shared parent_ keeps the
  // parent alive until then, and it must not be null.
  id_ = parent_->addListener([this] { notifyListeners(); });
}

CurvedAnimation::~CurvedAnimation() {
  parent_->removeListener(id_);
}

double lerp(double a, double b, double t) {
  // t is not clamped, so lerp(0, 10, 1.5) gives 15.
  return a + (b - a) * t;
}
Offset lerp(Offset a, Offset b, double t) {
  return {lerp(a.dx, b.dx, t), lerp(a.dy, b.dy, t)};
}
Color lerp(Color a, Color b, double t) {
  // Each channel is blended separately and rounded to the nearest integer: 10 to 13 at 0.5 is
  // 11.5, which becomes 12.
  auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return Color::fromARGB(ch(a.alpha(), b.alpha()), ch(a.red(), b.red()), ch(a.green(), b.green()),
                         ch(a.blue(), b.blue()));
}

}  // namespace ui
