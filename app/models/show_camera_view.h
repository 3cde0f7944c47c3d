// One saved camera view of a product's 3D show. The BOM header carries a list of them and never
// looks inside; the storefront reads the view itself.
#pragma once

#include <vector>

#include "base/json.h"

namespace app {

struct ShowCameraView {
  base::Json value = base::Json::object();  // the stored object, as it came

  // The views of a `show_views` column: an array (or its JSON text) gives one view per object
  // entry, in order; anything else, or text that does not parse, gives none.
  static std::vector<ShowCameraView> listFrom(const base::Json& raw);
  bool operator==(const ShowCameraView&) const = default;
};

}  // namespace app
