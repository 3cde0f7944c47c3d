// Widgets that put focus nodes into the tree.
#pragma once

#include "engine/core/focus.h"

namespace ui {

struct FocusProps {
  Key key;
  std::shared_ptr<FocusNode> focusNode;  // made by the widget when absent
  bool autofocus = false;
  KeyHandler onKeyEvent;
  std::optional<bool> canRequestFocus;
  std::optional<bool> skipTraversal;
  std::function<void(bool)> onFocusChange;
  Widget child;
};

class Focus : public StatefulWidget {
 public:
  explicit Focus(FocusProps p, bool scope = false)
      : StatefulWidget(p.key), props(std::move(p)), isScope(scope) {}
  FocusProps props;
  bool isScope;
  std::shared_ptr<StateBase> createState() const override;
  // The node of the nearest Focus above context.
  static FocusNode* of(BuildContext& context);
};

class FocusScope {
 public:
  // The nearest scope node above context.
  static FocusNode* of(BuildContext& context);
};

Widget Focus(FocusProps props);
Widget FocusScope(FocusProps props);

// Handles key combinations for its subtree when a key bubbles up to it unhandled.
struct ShortcutBinding {
  SingleActivator activator;
  std::function<void()> action;
};
struct CallbackShortcutsProps {
  Key key;
  std::vector<ShortcutBinding> bindings;
  Widget child;
};
Widget CallbackShortcuts(CallbackShortcutsProps props);

}  // namespace ui
