/*
 * Queues snack bars and shows the front one over the messenger's child. Showing a bar appends an
 * entry that pairs it with a completer; hiding one erases the front entry, completes its future
 * with the reason and starts the timer for the next. The timeout, the action, the close button and
 * clearing all go through that same hide step, which keeps the queue, the timer and the futures in
 * step.
 */
#include "engine/widgets/snack_bar.h"

#include <stdexcept>

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace ui {

std::shared_ptr<const SnackBarProps> SnackBar(SnackBarProps p) {
  return std::make_shared<const SnackBarProps>(std::move(p));
}

ScaffoldMessengerState& ScaffoldMessenger::of(BuildContext& context) {
  if (auto* s = context.findAncestorState<ScaffoldMessengerState>()) return *s;
  throw std::logic_error("ScaffoldMessenger::of: no snack-bar host above this widget");
}

Widget ScaffoldMessenger(Widget child, Key key) {
  return make<ScaffoldMessengerWidget>(std::move(child), std::move(key));
}

base::Future<SnackBarClosedReason> ScaffoldMessengerState::showSnackBar(
    std::shared_ptr<const SnackBarProps> bar) {
  auto done = std::make_shared<base::Completer<SnackBarClosedReason>>();
  auto f = done->future();
  setState([&] { queue_.push_back({std::move(bar), done}); });
  // A size of 1 means this bar is the one on show. Otherwise the timer belongs to the front bar
  // and must not restart: a second bar's 4 seconds begin when the first closes.
  if (queue_.size() == 1) startTimer();
  return f;
}

void ScaffoldMessengerState::startTimer() {
  timer_.cancel();
  // A persistent front bar gets no timer, so the bars behind it wait until it is hidden.
  if (queue_.empty() || queue_.front().bar->persist) return;
  timer_ = base::Timer::oneShot(queue_.front().bar->duration,
                                [this] { hideCurrentSnackBar(SnackBarClosedReason::timeout); });
}

void ScaffoldMessengerState::hideCurrentSnackBar(SnackBarClosedReason reason) {
  if (queue_.empty()) return;
  timer_.cancel();
  // Erasing destroys the entry, so its completer is held here. Completing after the erase means a
  // listener run by complete() finds the queue already moved on.
  auto done = queue_.front().done;
  setState([&] { queue_.erase(queue_.begin()); });
  if (!done->isCompleted()) done->complete(reason);
  startTimer();
}

void ScaffoldMessengerState::clearSnackBars() {
  while (!queue_.empty()) hideCurrentSnackBar(SnackBarClosedReason::remove);
}

void ScaffoldMessengerState::dispose() {
  // The timer's callback captures this, so it must not fire once the state is gone. The loop below
  // then settles the futures still waiting.
  timer_.cancel();
  for (auto& e : queue_)
    if (!e.done->isCompleted()) e.done->complete(SnackBarClosedReason::remove);
  queue_.clear();
}

Widget ScaffoldMessengerState::build(BuildContext& c) {
  SlotChildren layers;
  layers.add(widget().child, "child");
  if (!queue_.empty()) {
    const auto& bar = *queue_.front().bar;
    SnackBarPrimitiveProps shown{
        .backgroundColor = bar.backgroundColor.value_or(Theme::of(c).colorScheme.onSurface)};
    std::vector<Widget> parts;
    parts.push_back(DefaultTextStyle(
        {.style = TextStyle{.color = Theme::of(c).colorScheme.surface}, .child = bar.content}));
    if (bar.action) {
      // The handler keeps its own copy, since it runs after build returns and the entry behind bar
      // may be erased by then.
      auto action = *bar.action;
      parts.push_back(TextButton({.onPressed =
                                      [this, action] {
                                        if (action.onPressed) action.onPressed();
                                        // onPressed may have taken the messenger out of the tree,
                                        // so this is checked before its state is changed.
                                        if (mounted())
                                          hideCurrentSnackBar(SnackBarClosedReason::action);
                                      },
                                  .child = Text(action.label)}));
    }
    if (bar.showCloseIcon) {
      // In the text's colour: the icon's own default is as dark as the bar.
      parts.push_back(
          IconButton({.onPressed = [this] { hideCurrentSnackBar(SnackBarClosedReason::dismiss); },
                      .tooltip = "Close",
                      .child = Icon(Icons::close, {.color = Theme::of(c).colorScheme.surface})}));
    }
    layers.add(Positioned({.left = 0,
                           .right = 0,
                           .bottom = 0,
                           .child = makePrimitive(shown, std::move(parts), bar.key)}),
               "snackBar");
  }
  return makePrimitive(SnackBarHostProps{}, std::move(layers.widgets), {}, std::move(layers.names));
}

}  // namespace ui
