/*
 * Builds a chip by resolving its colours from the theme at build time, choosing one tap action,
 * and laying avatar, label and delete button in a row inside a primitive. It holds no state: a
 * selection changes when the caller rebuilds it with a new value.
 */
#include "engine/widgets/chip.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace ui {

Widget Chip(ChipProps p) {
  Key key = p.key;
  return Builder(
      {.key = std::move(key), .builder = [p](BuildContext& c) -> Widget {
         const ColorScheme& cs = Theme::of(c).colorScheme;
         ChipPrimitiveProps chip{
             .selected = p.selected,
             .enabled = p.enabled,
             .backgroundColor = p.selected
                                    ? p.selectedColor.value_or(cs.secondary.withOpacity(0.24))
                                    : p.backgroundColor.value_or(Colors::transparent),
             .borderColor = p.borderColor.value_or(cs.outline)};
         // Disabling overrides the caller's colours as well and leaves the tap unset.
         if (!p.enabled) {
           chip.backgroundColor = p.selected ? cs.onSurface.withOpacity(0.12) : Colors::transparent;
           chip.borderColor = cs.onSurface.withOpacity(0.12);
         } else if (p.onSelected) {
           // Wins over onPressed when both are given. The callback gets the state wanted, so a
           // selected chip passes false.
           chip.gestures.onTap = [cb = p.onSelected, sel = p.selected] { cb(!sel); };
         } else if (p.onPressed) {
           chip.gestures.onTap = p.onPressed;
         }
         std::vector<Widget> parts;
         if (p.avatar) {
           parts.push_back(p.avatar);
           // Material's gap between a chip's avatar and its label.
           parts.push_back(SizedBox({.width = 8}));
         }
         parts.push_back(p.label);
         // The button stays in place on a disabled chip, with a null handler.
         if (p.onDeleted)
           parts.push_back(IconButton({.onPressed = p.enabled ? p.onDeleted : nullptr,
                                       .child = Icon(Icons::close, {.size = 18})}));
         Widget content = Row({.mainAxisSize = MainAxisSize::min, .children = parts});
         if (!p.enabled)
           content = DefaultTextStyle(
               {.style = {.color = cs.onSurface.withOpacity(0.38)}, .child = std::move(content)});
         return makePrimitive(std::move(chip), {std::move(content)});
       }});
}

}  // namespace ui
