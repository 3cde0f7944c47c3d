/*
 * Builds the two floating action buttons as an ElevatedButton inside a Builder, so the colour
 * scheme is read from the context in which the button is built. Both forms share fabStyle, which
 * turns the scheme and the caller's optional colours into one ButtonStyle. They differ in sizing:
 * the first fixes a square, the second lets its row of icon and label set the width.
 */
#include "engine/widgets/fab.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"

namespace ui {

namespace {

// A raised button in the primary colours, its elevation higher while pressed.
ButtonStyle fabStyle(const ColorScheme& cs, std::optional<Color> bg, std::optional<Color> fg,
                     EdgeInsets padding, BorderRadius radius, std::optional<Size> size) {
  // The colours are settled here and captured by value together with a copy of the scheme, so the
  // closures hold no reference to the caller's theme.
  Color background = bg.value_or(cs.primary), foreground = fg.value_or(cs.onPrimary);
  return ButtonStyle{
      .backgroundColor = [background, cs](const WidgetStates& s) -> std::optional<Color> {
        return s.disabled ? cs.onSurface.withOpacity(0.12) : background;
      },
      .foregroundColor = [foreground, cs](const WidgetStates& s) -> std::optional<Color> {
        return s.disabled ? cs.onSurface.withOpacity(0.38) : foreground;
      },
      .elevation = 6,
      .padding = padding,
      .borderRadius = radius,
      .fixedSize = size,
  };
}

}  // namespace

Widget FloatingActionButton(FloatingActionButtonProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         // A mini button is a 40 by 40 square with radius 12, the normal one 56 by 56 with radius
         // 16.
         const double side = p.mini ? 40 : 56;
         return ElevatedButton(
             {.onPressed = p.onPressed,
              .style = fabStyle(Theme::of(c).colorScheme, p.backgroundColor, p.foregroundColor,
                                EdgeInsets::all(0), BorderRadius::circular(p.mini ? 12 : 16),
                                Size{side, side}),
              .focusNode = p.focusNode,
              .tooltip = p.tooltip,
              .child = p.child});
       }});
}

Widget FloatingActionButton::extended(ExtendedFloatingActionButtonProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         Widget button = ElevatedButton(
             {.onPressed = p.onPressed,
              .style = fabStyle(Theme::of(c).colorScheme, p.backgroundColor, p.foregroundColor,
                                EdgeInsets::symmetric(p.icon ? 16 : 20, 0),
                                BorderRadius::circular(16), std::nullopt),
              .focusNode = p.focusNode,
              .tooltip = p.tooltip,
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = nonNull({p.icon, p.label})})});
         // Equal minimum and maximum pin the height at 56, while the width has just a floor of 80,
         // so a long label widens the button.
         return ConstrainedBox(
             {.constraints = {.minWidth = 80, .minHeight = 56, .maxHeight = 56}, .child = button});
       }});
}

}  // namespace ui
