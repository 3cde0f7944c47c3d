// One screen with the app's own components, for looking at them in light and dark.
#pragma once

#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace app {

ui::Widget foundationGallery(ui::Brightness brightness);

}  // namespace app
