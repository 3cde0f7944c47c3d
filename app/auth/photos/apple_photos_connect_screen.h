// Where Apple Photos storage can be used: the desktop cannot, so the screen only says so.
#pragma once

#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kApplePhotosAvailability =
    "Apple Photos storage is available on iPhone, iPad, and Mac only.";

class ApplePhotosConnectScreen : public ui::StatelessWidget {
 public:
  static constexpr const char* kRouteName = "ApplePhotosConnect";
  static constexpr const char* kRoutePath = "/apple-photos-connect";

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
