// A photo kept in Google Drive: a fresh link from Drive first, the stored address or the public
// thumbnail when Drive gives none, and the file's bytes through the Drive API when the link does
// not load.
#pragma once

#include <optional>
#include <string>

#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

struct GoogleDriveNetworkImageProps {
  ui::Key key;
  std::string fileId;
  std::string fileUrl;
  ui::BoxFit fit = ui::BoxFit::cover;
  std::optional<double> width, height;
  bool interactive = false;  // the download may show the Google sign-in
  double iconSize = 24;
};

class GoogleDriveNetworkImage : public ui::StatefulWidget {
 public:
  explicit GoogleDriveNetworkImage(GoogleDriveNetworkImageProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  GoogleDriveNetworkImageProps props;
};

}  // namespace app
