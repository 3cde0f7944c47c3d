/*
 * Asks the shared ImmichService for an address and headers and starts a load only when it gets
 * both. The two icons tell the cases apart: cloud-off means no request was made, the image icon
 * means that one failed.
 */
#include "app/widgets/immich_network_image.h"

#include "app/services/photos/immich_service.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"

namespace app {
namespace {

ui::Widget placeholder(ui::BuildContext& context, const ui::IconData& icon) {
  return ui::Center(ui::Icon(icon, {.color = ui::Theme::of(context).disabledColor}));
}

}  // namespace

ui::Widget ImmichNetworkImage::build(ui::BuildContext& context) const {
  // The configuration already in memory: the photo panel loads it when it opens.
  const auto& immich = ImmichService::instance();
  // Either call can return nothing, so both results are tested before being dereferenced.
  const auto url = options.useOriginal ? immich.originalUrl(assetId) : immich.thumbnailUrl(assetId);
  const auto headers = immich.imageHeaders();
  if (!url || !headers) return placeholder(context, ui::Icons::cloud_off);
  return ui::ImageNetwork(
      *url,
      {.width = options.width,
       .height = options.height,
       .fit = options.fit,
       .errorBuilder = [](ui::BuildContext& c) { return placeholder(c, ui::Icons::image); },
       .placeholder =
           [](ui::BuildContext&) {
             // Center lets the indicator keep its 20 by 20 size inside a larger picture area.
             return ui::Center(ui::SizedBox(
                 {.width = 20, .height = 20, .child = ui::CircularProgressIndicator()}));
           }},
      *headers);
}

}  // namespace app
