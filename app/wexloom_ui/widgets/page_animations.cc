/*
 * Runs several timed effects on one widget from a single controller. setupAnimations gives each
 * entry a controller long enough for its longest effect, and animateOnPageLoad turns that
 * controller's value back into elapsed time, from which each effect works out its own progress.
 * Setup therefore has to come before the widget is wrapped, and disposeAnimations drops the
 * controllers at the end.
 */
#include "app/wexloom_ui/widgets/page_animations.h"

#include <algorithm>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"

namespace app {

std::string toString(AnimationTrigger t) {
  return t == AnimationTrigger::onPageLoad ? "AnimationTrigger.onPageLoad"
                                           : "AnimationTrigger.onActionTrigger";
}

base::Duration controllerDuration(const std::vector<AnimationEffect>& effects) {
  base::Duration total{0};
  // Effects overlap, so the latest end counts and not the sum: 0 + 600 ms and 200 + 500 ms give
  // 700 ms.
  for (const auto& e : effects) total = std::max(total, e.delay + e.duration);
  // With no effects, or only zero-length ones, the run lasts 300 ms, so the controller never gets
  // a zero duration.
  return total < base::Duration(1) ? base::Duration(std::chrono::milliseconds(300)) : total;
}

void setupAnimations(const std::vector<AnimationInfo*>& animations, ui::TickerProvider& vsync) {
  for (AnimationInfo* info : animations) {
    auto effects = info->effects ? info->effects() : std::vector<AnimationEffect>{};
    info->controller = std::make_shared<ui::AnimationController>(
        ui::AnimationControllerOptions{.duration = controllerDuration(effects), .vsync = &vsync});
    // Entries not started here keep a stopped controller, which stays at rest until the caller
    // runs it.
    if (info->trigger == AnimationTrigger::onPageLoad && !info->deferStart)
      base::unawaited(info->controller->forward(0.0));
  }
}

namespace {

// Progress of one effect at `elapsed` into the whole run.
double effectProgress(const AnimationEffect& e, base::Duration elapsed) {
  // A zero-length effect jumps to its end once the delay is over; this also avoids dividing by
  // zero below.
  if (e.duration <= base::Duration(0)) return elapsed >= e.delay ? 1.0 : 0.0;
  // With a delay of 200 ms and a duration of 400 ms, 300 ms elapsed gives 0.25. Clamping holds the
  // begin value during the delay and the end value afterwards.
  double t = double((elapsed - e.delay).count()) / double(e.duration.count());
  t = std::clamp(t, 0.0, 1.0);
  return e.curve ? e.curve(t) : t;
}

}  // namespace

ui::Widget animateOnPageLoad(ui::Widget child, const AnimationInfo& info) {
  auto effects = info.effects ? info.effects() : std::vector<AnimationEffect>{};
  // Without a controller the child is returned as it is, so an entry that was not set up shows its
  // widget unanimated.
  if (effects.empty() || !info.controller) return child;
  auto controller = info.controller;
  return ui::ListenableBuilder(
      {.listenable = controller,
       .builder =
           [controller, effects](ui::BuildContext&, const ui::Widget& c) {
             // A value of 0.5 in a 700 ms run means 350 ms elapsed.
             auto elapsed = base::Duration(static_cast<base::Duration::rep>(
                 controller->value() * double(controller->duration().count())));
             ui::Widget w = c;
             // Each effect wraps the result of the one before, so the first is innermost and the
             // order of the list affects how moves and scales combine.
             for (const auto& e : effects) {
               double t = effectProgress(e, elapsed);
               double v = e.begin + (e.end - e.begin) * t;
               switch (e.kind) {
                 case AnimationEffect::Kind::fade:
                   w = ui::Opacity({.opacity = v, .child = w});
                   break;
                 case AnimationEffect::Kind::scale:
                   w = ui::Transform({.scale = v, .child = w});
                   break;
                 case AnimationEffect::Kind::move:
                   w = ui::Transform(
                       {.translate = {e.beginOffset.dx + (e.endOffset.dx - e.beginOffset.dx) * t,
                                      e.beginOffset.dy + (e.endOffset.dy - e.beginOffset.dy) * t},
                        .child = w});
                   break;
               }
             }
             return w;
           },
       .child = std::move(child)});
}

void disposeAnimations(std::map<std::string, AnimationInfo>& animations) {
  // Gives up only the map's share: a builder still in the tree holds its own pointer and keeps its
  // controller alive until it goes.
  for (auto& [name, info] : animations) info.controller.reset();
}

}  // namespace app
