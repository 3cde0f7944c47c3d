// Lets a result list be driven from the keyboard while the focus stays in its search field: the
// arrows move the highlight, Enter activates the highlighted row. Keys the field does not use reach
// this scope; everything else passes through.
#pragma once

#include <functional>

#include "engine/core/focus_widgets.h"
#include "engine/core/widget.h"

namespace app {

struct KeyboardListNavScopeProps {
  int itemCount = 0;
  int highlightedIndex = 0;
  std::function<void(int)> onHighlight;
  std::function<void()> onActivate;
  ui::Widget child;
  bool enabled = true;
};

class KeyboardListNavScope : public ui::StatelessWidget {
 public:
  explicit KeyboardListNavScope(KeyboardListNavScopeProps props) : props(std::move(props)) {}
  KeyboardListNavScopeProps props;
  ui::Widget build(ui::BuildContext& context) const override;

  // The key rule, open to tests without a tree.
  static ui::KeyEventResult onKey(const KeyboardListNavScopeProps& props,
                                  const ui::KeyEvent& event);
};

ui::Widget makeKeyboardListNavScope(KeyboardListNavScopeProps props);

}  // namespace app
