/*
 * Builds a title line above a horizontally scrolling row of square thumbnails, all sized from one
 * side length. Each address becomes either a network image or a placeholder box, and the same
 * placeholder also stands in when a load fails.
 */
#include "app/widgets/roadside_photo_strip.h"

#include "app/utils/network_image_loader.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {
const IconData kBrokenImage{0xe3ad};
}  // namespace

Widget RoadsidePhotoStrip(RoadsidePhotoStripProps p) {
  // The props live in the builder's closure, so each rebuild reads them again and picks up the
  // current theme; they are copied from there, not moved out.
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const Color muted = theme.secondaryText();
    const Color box = theme.alternate();
    const double side = p.size;
    std::vector<Widget> thumbs;
    for (std::size_t i = 0; i < p.urls.size(); ++i) {
      // Captures plain values rather than references, because the image may call it for a failed
      // load long after this loop has ended.
      const auto broken = [muted, box, side](BuildContext&) {
        return Container({.alignment = Alignments::center,
                          .color = box,
                          .width = side,
                          .height = side,
                          .child = Icon(kBrokenImage, {.color = muted})});
      };
      // Only web addresses are fetched; anything else (a local file, a script) shows as broken.
      Widget picture = NetworkImageLoader::isFetchable(p.urls[i])
                           ? ImageNetwork(p.urls[i],
                                          {.width = side,
                                           .height = side,
                                           .fit = BoxFit::cover,
                                           .errorBuilder = broken},
                                          p.headersFor ? p.headersFor(p.urls[i])
                                                       : std::vector<std::pair<std::string,
                                                                               std::string>>{})
                           : broken(context);
      // The key joins strip name and index, so the first photo of strip "sent" is
      // "roadside-photo-sent-0". Each thumbnail carries its own gap of 8 on the right, the last
      // one included.
      thumbs.push_back(Padding(
          {.key = ValueKey("roadside-photo-" + p.strip + "-" + std::to_string(i)),
           .padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
           .child = ClipRRect({.borderRadius = BorderRadius::circular(8), .child = picture})}));
    }
    Widget title = Text(p.title, {.style = theme.labelMedium()});
    if (p.trailing)
      title = Row({.children = {Expanded({.child = std::move(title)}), p.trailing}});
    // The fixed height is needed because a horizontal list takes its height from its parent, and
    // this column only shrinks to its children. With no addresses the title and an empty row of
    // that height remain.
    return Column({.key = ValueKey("roadside-" + p.strip + "-photos"),
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = {std::move(title),
                                SizedBox({.height = side,
                                          .child = ListView({.scrollDirection = Axis::horizontal,
                                                             .children = std::move(thumbs)})})}});
  }});
}

}  // namespace app
