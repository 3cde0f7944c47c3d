// A picture of an Immich asset, loaded with the server's API key: the preview for strips, the
// original for the viewer. Without a server, an id or a key it shows the cloud-off icon and asks
// for nothing.
#pragma once

#include <optional>
#include <string>

#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

class ImmichNetworkImage : public ui::StatelessWidget {
 public:
  struct Options {
    bool useOriginal = false;
    ui::BoxFit fit = ui::BoxFit::cover;
    std::optional<double> width, height;
  };
  ImmichNetworkImage(std::string assetId, Options options, ui::Key key = {})
      : StatelessWidget(std::move(key)), assetId(std::move(assetId)), options(options) {}
  ui::Widget build(ui::BuildContext& context) const override;

  std::string assetId;
  Options options;
};

}  // namespace app
