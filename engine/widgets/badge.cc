/*
 * Puts a counter or a dot on the corner of another widget. The counting form turns its number into
 * a text label and hands over to the general form, which reads its default colours from the theme
 * inside a Builder and stacks the mark over the child.
 */
#include "engine/widgets/badge.h"

#include <string>

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

Widget Badge(BadgeProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         // Hidden without a child still returns a real, zero-sized widget instead of a null one.
         if (!p.isLabelVisible) return p.child ? p.child : SizedBoxShrink();
         const ThemeData& theme = Theme::of(c);
         const Color bg = p.backgroundColor.value_or(theme.colorScheme.error);
         const Color fg = p.textColor.value_or(theme.colorScheme.onError);
         Widget mark;
         if (p.label) {
           TextStyle style =
               theme.textTheme.labelSmall.merge(TextStyle{.color = fg, .fontSize = 11});
           // With a radius of half the height, the minimum width of 16 makes a short label a
           // circle, while a longer one such as "999+" stretches it into a pill.
           mark = Container(
               {.alignment = Alignments::center,
                .padding = EdgeInsets::symmetric(4, 0),
                .decoration = BoxDecoration{.color = bg, .borderRadius = BorderRadius::circular(8)},
                .height = 16,
                .constraints = BoxConstraints{.minWidth = 16},
                .child = DefaultTextStyle({.style = style, .child = p.label})});
         } else {
           mark = Container(
               {.decoration = BoxDecoration{.color = bg, .borderRadius = BorderRadius::circular(3)},
                .width = 6,
                .height = 6});
         }
         // With nothing to sit on, the mark stands alone as an ordinary widget.
         if (!p.child) return mark;
         // Over the child's top end corner, inside its bounds so nothing around clips it.
         return Stack({.clipBehavior = Clip::none,
                       .children = {p.child, Positioned({.top = 0, .right = 0, .child = mark})}});
       }});
}

// The limit itself is still shown in full: with maxCount 999, 999 reads "999" and 1000 reads
// "999+". Zero is not hidden; it reads "0".
Widget Badge::count(BadgeCountProps p) {
  std::string text =
      p.count > p.maxCount ? std::to_string(p.maxCount) + "+" : std::to_string(p.count);
  // Inside this member plain Badge names the class; the ui:: qualifier selects the function of the
  // same name.
  return ui::Badge(BadgeProps{.key = p.key,
                              .label = Text(text),
                              .isLabelVisible = p.isLabelVisible,
                              .backgroundColor = p.backgroundColor,
                              .textColor = p.textColor,
                              .child = p.child});
}

}  // namespace ui
