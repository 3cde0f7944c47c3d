// Entrance animations of generated screens: each named animation derives one controller from
// its effects; page-load ones start at once, action-triggered ones wait for the screen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/animation.h"
#include "engine/core/widget.h"

namespace app {

enum class AnimationTrigger { onPageLoad, onActionTrigger };
// "AnimationTrigger.onPageLoad" or "AnimationTrigger.onActionTrigger".
std::string toString(AnimationTrigger t);

struct AnimationEffect {
  enum class Kind { fade, scale, move } kind = Kind::fade;
  base::Duration delay{0};
  base::Duration duration{0};
  ui::Curve curve = ui::Curves::linear;
  double begin = 0, end = 1;          // opacity or scale
  ui::Offset beginOffset, endOffset;  // move
};

struct AnimationInfo {
  AnimationTrigger trigger = AnimationTrigger::onPageLoad;
  bool deferStart = false;
  std::function<std::vector<AnimationEffect>()> effects;
  std::shared_ptr<ui::AnimationController> controller;
};

// The largest delay plus duration over the effects; 300 ms when that is below 1 µs.
base::Duration controllerDuration(const std::vector<AnimationEffect>& effects);

void setupAnimations(const std::vector<AnimationInfo*>& animations, ui::TickerProvider& vsync);
// `child` driven by the info's controller, or `child` itself without effects or controller.
ui::Widget animateOnPageLoad(ui::Widget child, const AnimationInfo& info);
void disposeAnimations(std::map<std::string, AnimationInfo>& animations);

}  // namespace app
