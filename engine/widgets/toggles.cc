#include "engine/widgets/toggles.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"

namespace ui {

namespace {
Widget toggle(ToggleProps::Type type, Key key, std::optional<bool> value,
              std::function<void()> onTap, std::optional<Color> active) {
  if (!active)
    // Without a colour of its own, a control is drawn in its theme's primary colour.
    return Builder({.key = std::move(key), .builder = [=](BuildContext& c) {
                      return toggle(type, {}, value, onTap, Theme::of(c).colorScheme.primary);
                    }});
  ToggleProps p{
      .type = type, .value = value, .enabled = static_cast<bool>(onTap), .activeColor = active};
  p.gestures.onTap = std::move(onTap);
  return makePrimitive(std::move(p), {}, std::move(key));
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
