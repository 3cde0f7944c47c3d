#include "app/models/show_camera_view.h"

namespace app {

std::vector<ShowCameraView> ShowCameraView::listFrom(const base::Json& raw) {
  std::vector<ShowCameraView> out;
  base::Json list = raw;
  if (list.is_string()) list = base::json::tryParse(list.get<std::string>()).value_or(nullptr);
  if (!list.is_array()) return out;
  for (const auto& entry : list)
    if (entry.is_object()) out.push_back({entry});
  return out;
}

}  // namespace app
