// Animation controllers ticking from the frame clock, curves and tweens.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/future.h"
#include "engine/core/geometry.h"
#include "engine/core/ticker.h"

namespace ui {

// A curve maps 0..1 to 0..1.
using Curve = std::function<double(double)>;

namespace Curves {
double linear(double t);
double ease(double t);
double easeIn(double t);
double easeOut(double t);
double easeInOut(double t);
// A cubic Bézier through (0,0), (a,b), (c,d), (1,1).
Curve cubic(double a, double b, double c, double d);
}  // namespace Curves

enum class AnimationStatus { dismissed, forward, reverse, completed };

// The listeners of a status, each told of every change; a listener may remove itself or another
// while they are told.
class AnimationStatusListeners {
 public:
  base::Listenable::ListenerId add(std::function<void(AnimationStatus)> fn);
  void remove(base::Listenable::ListenerId id);
  void notify(AnimationStatus status);

 private:
  std::map<base::Listenable::ListenerId, std::function<void(AnimationStatus)>> listeners_;
  base::Listenable::ListenerId nextId_ = 1;
};

// A value that changes over time; listeners hear every change.
class Animation : public base::ChangeNotifier {
 public:
  virtual double value() const = 0;
};

struct AnimationControllerOptions {
  base::Duration duration = std::chrono::milliseconds(300);
  base::Duration reverseDuration{0};  // 0: same as duration
  double value = 0;
  double lowerBound = 0;
  double upperBound = 1;
  TickerProvider* vsync = nullptr;  // usually the State that owns the controller
};

class AnimationController : public Animation {
 public:
  explicit AnimationController(AnimationControllerOptions options = {});
  ~AnimationController() override;

  double value() const override { return value_; }
  // Jumps to v (clamped), stopping any run.
  void setValue(double v);
  AnimationStatus status() const { return status_; }
  bool isAnimating() const;
  base::Duration duration() const { return duration_; }
  void setDuration(base::Duration d) { duration_ = d; }

  // Each completes when the run ends (or is stopped).
  base::Future<void> forward(std::optional<double> from = std::nullopt);
  base::Future<void> reverse(std::optional<double> from = std::nullopt);
  base::Future<void> animateTo(double target, std::optional<base::Duration> duration = std::nullopt,
                               Curve curve = Curves::linear);
  void stop();
  void reset() { setValue(lowerBound_); }
  // Runs from lower to upper over and over until stopped.
  void repeat(bool reverse = false);

  base::Listenable::ListenerId addStatusListener(std::function<void(AnimationStatus)> fn);
  void removeStatusListener(base::Listenable::ListenerId id);

 private:
  void run(double target, base::Duration d, Curve curve);
  void onTick(base::Duration elapsed);
  void setStatus(AnimationStatus s);
  void finishRun();

  double value_;
  double lowerBound_, upperBound_;
  base::Duration duration_, reverseDuration_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  std::unique_ptr<Ticker> ticker_;
  double from_ = 0, to_ = 0;
  base::Duration runDuration_{0};
  Curve curve_;
  bool repeating_ = false, repeatReverse_ = false;
  std::unique_ptr<base::Completer<void>> run_;
  AnimationStatusListeners statusListeners_;
};

// A parent animation seen through a curve.
class CurvedAnimation : public Animation {
 public:
  CurvedAnimation(std::shared_ptr<Animation> parent, Curve curve);
  ~CurvedAnimation() override;
  double value() const override { return curve_(parent_->value()); }

 private:
  std::shared_ptr<Animation> parent_;
  Curve curve_;
  base::Listenable::ListenerId id_;
};

// Linear interpolation between begin and end.
template <typename T>
struct Tween {
  T begin{};
  T end{};
  T transform(double t) const;
};

double lerp(double a, double b, double t);
Offset lerp(Offset a, Offset b, double t);
Color lerp(Color a, Color b, double t);

template <typename T>
T Tween<T>::transform(double t) const {
  return lerp(begin, end, t);
}

}  // namespace ui
