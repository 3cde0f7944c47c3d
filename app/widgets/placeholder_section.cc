/*
 * Draws an outlined box with a construction icon beside a title and a fixed line of text. The
 * title comes from the class name through screenTitle, the same conversion the full-page notice
 * uses. The box is made inside a Builder, whose callback receives the context needed to look up
 * the theme's outline color.
 */
#include "app/widgets/placeholder_section.h"

#include "app/widgets/not_available_screen.h"
#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget PlaceholderSection(Key key, const std::string& component) {
  // The builder can run after this function has returned, so component is captured by copy; a
  // captured reference could outlive the caller's string. The caller's key goes on the Builder,
  // the outermost widget returned here.
  return Builder({.key = std::move(key),
                  .builder =
                      [component](BuildContext& context) {
                        // Looked up during the build, so the border takes its color from the theme
                        // that applies at this place in the tree.
                        const Color outline = Theme::of(context).colorScheme.outline;
                        // Expanded gives the text column the width that the icon and the spacing
                        // leave over. A component "JobResourcePicker" is titled "Job resource
                        // picker".
                        return Container({
                            .padding = EdgeInsets::all(12),
                            .decoration = BoxDecoration{.border = Border::all({.color = outline}),
                                                        .borderRadius = BorderRadius::circular(12)},
                            .child =
                                Row({.spacing = 8,
                                     .children =
                                         {Icon(Icons::construction, {.size = 20}),
                                          Expanded({.child = Column({.crossAxisAlignment =
                                                                         CrossAxisAlignment::start,
                                                                     .mainAxisSize =
                                                                         MainAxisSize::min,
                                                                     .children =
                                                                         {
                                                                             Text(screenTitle(
                                                                                      component),
                                                                                  {.style =
                                                                                       TextStyle{
                                                                                           .fontWeight = 600}}),
                                                                             Text(kSectionNotAvailableYet,
                                                                                  {.style = TextStyle{.fontSize = 12}}),
                                                                         }})})}}),
                        });
                      }});
}

}  // namespace app
