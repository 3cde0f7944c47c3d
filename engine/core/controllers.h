// Controllers of scrolling and tabs.
#pragma once

#include <memory>

#include "engine/core/animation.h"

namespace ui {

// Pixels scrolled. The scrollable (or renderer) reports the extent; headless lists estimate it.
class ScrollController : public base::ChangeNotifier {
 public:
  explicit ScrollController(double initialOffset = 0) : offset_(initialOffset) {}
  static std::shared_ptr<ScrollController> create(double initialOffset = 0) {
    return std::make_shared<ScrollController>(initialOffset);
  }
  double offset() const { return offset_; }
  double maxScrollExtent() const { return max_; }
  double viewportDimension() const { return viewport_; }
  bool hasClients() const { return clients_ > 0; }
  void jumpTo(double offset);
  base::Future<void> animateTo(double offset, base::Duration duration, Curve curve = Curves::ease);
  // Within `within` pixels of the end.
  bool isNearEnd(double within = 100) const { return offset_ >= max_ - within; }

  // Called by scrollables.
  void applyDimensions(double maxScrollExtent, double viewport);
  void attach() { ++clients_; }
  void detach() { --clients_; }

 private:
  double offset_;
  double max_ = 0;
  double viewport_ = 0;
  int clients_ = 0;
  std::unique_ptr<AnimationController> anim_;
};

// The selected tab and, while a change runs, an animation value between the two indexes.
class TabController : public base::ChangeNotifier {
 public:
  struct Options {
    int length = 1;
    int initialIndex = 0;
    base::Duration animationDuration = std::chrono::milliseconds(300);
    TickerProvider* vsync = nullptr;
  };
  explicit TabController(Options o);
  ~TabController() override;
  int length() const { return length_; }
  int index() const { return index_; }
  int previousIndex() const { return previous_; }
  bool indexIsChanging() const { return changing_; }
  // Runs from the old index to the new one; listeners of the controller hear once at the start
  // and once when it settles.
  void animateTo(int index, std::optional<base::Duration> duration = std::nullopt,
                 Curve curve = Curves::ease);
  void setIndex(int index);
  AnimationController& animation() { return *animation_; }
  double animationValue() const { return animation_->value(); }

 private:
  int length_, index_, previous_;
  bool changing_ = false;
  base::Duration duration_;
  std::unique_ptr<AnimationController> animation_;
};

}  // namespace ui
