/*
 * Builds the header as a Builder, so that the theme is looked up from the context at build time
 * rather than when the function is called. The tint colours the icon and title and, at 12%
 * opacity, fills the icon box.
 */
#include "app/wexloom_ui/widgets/section_header.h"

#include <utility>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"

namespace app {

using namespace ui;

Widget TintedSectionHeader(TintedSectionHeaderProps p) {
  // The key is taken out before the capture below moves the rest of p into the closure. It goes to
  // the Builder, the outermost widget returned here.
  Key key = std::move(p.key);
  return Builder(
      {.key = std::move(key), .builder = [p = std::move(p)](BuildContext& context) {
         const auto& theme = WexloomTheme::of(context);
         TextOptions subtitle{.style = theme.bodySmall().merge({.color = theme.secondaryText()})};
         // A line limit also brings an ellipsis for the text that is cut. Without one both options
         // keep their defaults.
         if (p.subtitleMaxLines) {
           subtitle.maxLines = *p.subtitleMaxLines;
           subtitle.overflow = TextOverflow::ellipsis;
         }
         return Padding({
             .padding = EdgeInsets::fromLTRB(0, p.top, 0, 8),
             .child = Row({
                 .spacing = 10,
                 .children =
                     {Container(
                          {.padding = EdgeInsets::all(6),
                           .decoration = BoxDecoration{.color = p.colour.withOpacity(0.12),
                                                       .borderRadius = BorderRadius::circular(8)},
                           .child = Icon(p.icon, {.size = 18, .color = p.colour})}),
                      Expanded({.child = Column({
                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                    .children = {Text(p.title, {.style = theme.titleSmall().merge(
                                                                    {.color = p.colour,
                                                                     .fontWeight = 700})}),
                                                 Text(p.subtitle, std::move(subtitle))},
                                })})},
             }),
         });
       }});
}

}  // namespace app
