/*
 * Lays out one tappable menu row from a HubTile: tinted icon square, text column, chevron. It
 * keeps no state; colours and text styles are read from the theme in the given context on each
 * call.
 */
#include "app/widgets/hub_tile.h"

#include <utility>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/ink_well.h"

namespace app {

using namespace ui;

Widget hubTile(BuildContext& context, const HubTile& s) {
  static const IconData kChevron{0xe5cc};
  const auto& theme = WexloomTheme::of(context);
  // Square and icon shrink together: 32 with an 18 icon when compact, 40 with a 22 icon otherwise.
  const double square = s.compact ? 32 : 40;
  // The title is always present; the subtitle joins it only if there is one and the tile has room
  // for it.
  std::vector<Widget> words{
      Text(s.title, {.style = theme.bodyLarge().merge({.fontSize = 15, .fontWeight = 600})})};
  if (!s.compact && !s.subtitle.empty())
    words.push_back(
        Text(s.subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  // This gap lies outside the InkWell, so the space between tiles does not react to taps. The
  // InkWell and its Container share the radius of 12, which keeps the tap effect within the
  // rounded corners. Expanded gives the words the spare width and so pushes the chevron to the far
  // end.
  return Padding(
      {.padding = EdgeInsets::symmetric(0, 3),
       .child = InkWell(
           {.key = ValueKey(s.key),
            .onTap = s.onTap,
            .borderRadius = BorderRadius::circular(12),
            .child = Container(
                {.padding = EdgeInsets::symmetric(12, s.compact ? 6 : 10),
                 .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                             .borderRadius = BorderRadius::circular(12)},
                 .child = Row(
                     {.children = {
                          Container({.alignment = Alignments::center,
                                     .decoration =
                                         BoxDecoration{.color = s.accent.withOpacity(0.14),
                                                       .borderRadius = BorderRadius::circular(10)},
                                     .width = square,
                                     .height = square,
                                     .child = Icon(s.icon, {.size = s.compact ? 18 : 22,
                                                            .color = s.accent})}),
                          SizedBox({.width = 12}),
                          Expanded(
                              {.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = std::move(words)})}),
                          Icon(kChevron, {.color = theme.secondaryText()}),
                      }})})})});
}

}  // namespace app
