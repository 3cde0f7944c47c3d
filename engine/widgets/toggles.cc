#include "engine/widgets/toggles.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"

namespace ui {

namespace {
Widget toggle(ToggleProps::Type type, Key key, std::optional<bool> value,
              std::function<void()> onTap, std::optional<Color> active) {
  // Drawn in the theme's colours: its primary one unless the control has a colour of its own.
  // The key stays where it was: on the primitive when a colour is given, else above it.
  Key primitiveKey = active ? std::move(key) : Key();
  Key builderKey = active ? Key() : std::move(key);
  return Builder({.key = std::move(builderKey), .builder = [=](BuildContext& c) {
                    const ColorScheme& cs = Theme::of(c).colorScheme;
                    ToggleProps p{.type = type,
                                  .value = value,
                                  .enabled = static_cast<bool>(onTap),
                                  .activeColor = active.value_or(cs.primary),
                                  .inactiveColor = cs.outline,
                                  .trackColor = cs.onSurface.withOpacity(0.12),
                                  .disabledColor = cs.onSurface.withOpacity(0.38)};
                    p.gestures.onTap = onTap;
                    return makePrimitive(std::move(p), {}, primitiveKey);
                  }});
}
}  // namespace

Widget Checkbox(CheckboxProps p) {
  std::function<void()> tap;
  if (p.onChanged) {
    tap = [v = p.value, tristate = p.tristate, cb = p.onChanged] {
      // false → true → (none when tristate) → false
      std::optional<bool> next;
      if (v == false)
        next = true;
      else if (v == true)
        next = tristate ? std::nullopt : std::optional<bool>(false);
      else
        next = false;
      cb(next);
    };
  }
  return toggle(ToggleProps::Type::checkbox, std::move(p.key), p.value, std::move(tap),
                p.activeColor);
}

Widget Switch(SwitchProps p) {
  std::function<void()> tap;
  if (p.onChanged) tap = [v = p.value, cb = p.onChanged] { cb(!v); };
  return toggle(ToggleProps::Type::switch_, std::move(p.key), p.value, std::move(tap),
                p.activeColor);
}

Widget Radio(RadioProps p) {
  return toggle(ToggleProps::Type::radio, std::move(p.key), p.selected, p.onSelected,
                p.activeColor);
}

}  // namespace ui
