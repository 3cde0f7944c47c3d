/*
 * Carries a key press to the action that handles it. Shortcuts builds a Focus that takes no focus
 * itself but hears keys, and onKey matches them against its activators in order. The matching
 * intent goes to Actions::maybeInvoke, which climbs the element tree from the focused control, or
 * from the Shortcuts widget when no focused context is usable. A key that leads to no enabled
 * action is reported as ignored.
 */
#include "engine/core/actions.h"

#include "engine/core/binding.h"
#include "engine/core/focus.h"

namespace ui {

Widget Actions(ActionsProps props) {
  // The word "class" is needed because this function has the same name and hides the class.
  return make<class Actions>(std::move(props));
}

Action* Actions::find(BuildContext& context, const Intent& intent) {
  // typeid gives the intent's dynamic type and the lookup is exact: an action registered for a
  // base intent is not found for a derived one. CallbackAction's static_cast depends on this.
  const std::type_index type(typeid(intent));
  for (Element* e = &context.element(); e; e = e->parent()) {
    auto* actions = dynamic_cast<const class Actions*>(e->widget().get());
    if (!actions) continue;
    auto it = actions->props.actions.find(type);
    // A null or disabled action does not end the search; an Actions widget further up may still
    // handle the same intent.
    if (it != actions->props.actions.end() && it->second && it->second->isEnabled(intent))
      return it->second.get();
  }
  return nullptr;
}

bool Actions::maybeInvoke(BuildContext& context, const Intent& intent) {
  Action* action = find(context, intent);
  if (!action) return false;
  action->invoke(intent);
  return true;
}

bool isTextEditingKey(const KeyEvent& e) {
  if (e.alt || e.meta) return false;
  switch (e.key) {
    case LogicalKey::backspace:
    case LogicalKey::del:
    case LogicalKey::arrowLeft:
    case LogicalKey::arrowRight:
    case LogicalKey::arrowUp:
    case LogicalKey::arrowDown:
    case LogicalKey::home:
    case LogicalKey::end:
      return true;
    default:
      break;
  }
  // The caret and deleting keys above count with or without Control. Of the other Control
  // combinations only these letters do, so Ctrl+S returns false here even if the event carries a
  // character.
  if (e.control) {
    switch (e.key) {
      case LogicalKey::keyA:
      case LogicalKey::keyC:
      case LogicalKey::keyV:
      case LogicalKey::keyX:
      case LogicalKey::keyY:
      case LogicalKey::keyZ:
        return true;
      default:
        return false;
    }
  }
  return !e.character.empty();
}

namespace {

// A scope holds the focus when its focused node went; keys then reach shortcuts inside it, whose
// actions are nearer than the scope's.
bool isBelow(BuildContext& inner, BuildContext& outer) {
  // Starts at inner itself, so an element counts as below itself.
  for (Element* e = &inner.element(); e; e = e->parent())
    if (e == &outer.element()) return true;
  return false;
}

bool focusEditsText() {
  auto* binding = Binding::maybeInstance();
  FocusNode* focused = binding ? binding->focusManager().primaryFocus() : nullptr;
  return focused && focused->editsText;
}

class ShortcutsWidget : public StatefulWidget {
 public:
  explicit ShortcutsWidget(ShortcutsProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  ShortcutsProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ShortcutsState : public State<ShortcutsWidget> {
 public:
  Widget build(BuildContext&) override {
    return Focus({.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                  .canRequestFocus = false,
                  .skipTraversal = true,
                  .child = widget().props.child});
  }

 private:
  KeyEventResult onKey(const KeyEvent& e) {
    // Key releases are ignored while repeats fire again. The text check comes before the table, so
    // a shortcut on Ctrl+C does not take the copy key from a focused text field.
    if (!e.isDownOrRepeat() || (focusEditsText() && isTextEditingKey(e)))
      return KeyEventResult::ignored;
    for (const auto& [activator, intent] : widget().props.shortcuts) {
      if (!intent || !activator.accepts(e)) continue;
      // Stays the Shortcuts widget's own context when nothing is focused, the focused node has no
      // context, or the focus rests on a scope outside this widget.
      BuildContext* where = &context();
      auto* binding = Binding::maybeInstance();
      if (FocusNode* focused = binding ? binding->focusManager().primaryFocus() : nullptr)
        if (focused->context() && (!focused->isScope() || isBelow(*focused->context(), *where)))
          where = focused->context();
      // When no action takes the intent the loop goes on, so a later entry with the same keys gets
      // its turn.
      if (Actions::maybeInvoke(*where, *intent)) return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
};

std::shared_ptr<StateBase> ShortcutsWidget::createState() const {
  return std::make_shared<ShortcutsState>();
}

}  // namespace

Widget Shortcuts(ShortcutsProps props) {
  return make<ShortcutsWidget>(std::move(props));
}

}  // namespace ui
