/*
 * Turns arrow and Enter presses into highlight and activate callbacks for a list whose focus sits
 * elsewhere. build wraps the child in a Focus node that cannot take focus itself and hands key
 * events to onKey. The index is not changed here: onHighlight reports the new one, and the next
 * step counts from whatever the props then hold.
 */
#include "app/wexloom/keyboard_list_nav_scope.h"

#include <algorithm>

namespace app {

ui::KeyEventResult KeyboardListNavScope::onKey(const KeyboardListNavScopeProps& p,
                                               const ui::KeyEvent& event) {
  using ui::KeyEventResult;
  if (!p.enabled || p.itemCount <= 0) return KeyEventResult::ignored;
  if (!event.isDownOrRepeat()) return KeyEventResult::ignored;
  if (event.key == ui::LogicalKey::arrowDown || event.key == ui::LogicalKey::arrowUp) {
    int step = event.key == ui::LogicalKey::arrowDown ? 1 : -1;
    // Down from -1 gives 0; with 3 items, down from 2 stays at 2, so no callback runs.
    int next = std::clamp(p.highlightedIndex + step, 0, p.itemCount - 1);
    if (next != p.highlightedIndex && p.onHighlight) p.onHighlight(next);
    // Handled even at the ends, so the field's caret does not move.
    return KeyEventResult::handled;
  }
  if (event.isEnter()) {
    if (p.highlightedIndex < 0 || p.highlightedIndex >= p.itemCount) return KeyEventResult::ignored;
    if (p.onActivate) p.onActivate();
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

ui::Widget KeyboardListNavScope::build(ui::BuildContext&) const {
  KeyboardListNavScopeProps p = props;
  return ui::Focus(ui::FocusProps{
      .onKeyEvent = [p](ui::FocusNode&, const ui::KeyEvent& e) { return onKey(p, e); },
      .canRequestFocus = false,
      .skipTraversal = true,
      .child = props.child,
  });
}

ui::Widget makeKeyboardListNavScope(KeyboardListNavScopeProps props) {
  return ui::make<KeyboardListNavScope>(std::move(props));
}

}  // namespace app
