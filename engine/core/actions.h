// Shortcuts, intents and actions: a key combination names an intent (what the user wants done),
// and the nearest Actions widget above the focused control that knows the intent's type does it.
// Screens bind keys once, near the top, while each part of the tree decides what the intent means
// where the focus is.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/focus_widgets.h"
#include "engine/core/keyboard.h"
#include "engine/core/widget.h"

namespace ui {

// Subclass per intent; fields carry what the action needs (which row, which direction).
struct Intent {
  virtual ~Intent() = default;
};

class Action {
 public:
  virtual ~Action() = default;
  // A disabled action lets the key go on to the next handler.
  virtual bool isEnabled(const Intent&) const { return true; }
  virtual void invoke(const Intent& intent) = 0;
};

template <typename I>
class CallbackAction : public Action {
 public:
  explicit CallbackAction(std::function<void(const I&)> onInvoke,
                          std::function<bool(const I&)> enabled = {})
      : onInvoke_(std::move(onInvoke)), enabled_(std::move(enabled)) {}
  bool isEnabled(const Intent& intent) const override {
    return !enabled_ || enabled_(static_cast<const I&>(intent));
  }
  void invoke(const Intent& intent) override {
    if (onInvoke_) onInvoke_(static_cast<const I&>(intent));
  }

 private:
  std::function<void(const I&)> onInvoke_;
  std::function<bool(const I&)> enabled_;
};

using ActionMap = std::unordered_map<std::type_index, std::shared_ptr<Action>>;

// One entry of an ActionMap: {typeid(I), action}.
template <typename I>
std::pair<const std::type_index, std::shared_ptr<Action>> onIntent(
    std::function<void(const I&)> onInvoke, std::function<bool(const I&)> enabled = {}) {
  return {std::type_index(typeid(I)),
          std::make_shared<CallbackAction<I>>(std::move(onInvoke), std::move(enabled))};
}

struct ActionsProps {
  Key key;
  ActionMap actions;
  Widget child;
};

class Actions : public StatelessWidget {
 public:
  explicit Actions(ActionsProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  ActionsProps props;
  Widget build(BuildContext&) const override { return props.child; }

  // The nearest enabled action for the intent's type at or above context; nullptr when none.
  static Action* find(BuildContext& context, const Intent& intent);
  // Invokes that action; false when there is none.
  static bool maybeInvoke(BuildContext& context, const Intent& intent);
};
Widget Actions(ActionsProps props);

struct ShortcutsProps {
  Key key;
  std::vector<std::pair<SingleActivator, std::shared_ptr<const Intent>>> shortcuts;
  Widget child;
};
// Maps key combinations to intents for keys that bubble up to it unhandled from the focused
// control, and invokes them from there. A key a focused text field would use
// (typing, moving the caret, deleting, selecting, copy and paste) is left to the field.
Widget Shortcuts(ShortcutsProps props);

template <typename I, typename... Args>
std::pair<SingleActivator, std::shared_ptr<const Intent>> shortcut(SingleActivator activator,
                                                                    Args&&... args) {
  return {activator, std::make_shared<const I>(std::forward<Args>(args)...)};
}

// Whether a focused text field uses this key itself.
bool isTextEditingKey(const KeyEvent& event);

}  // namespace ui
