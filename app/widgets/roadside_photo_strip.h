// A titled row of roadside photo thumbnails, cropped to fill with rounded corners; a picture that
// cannot be had shows a broken-image box of the same size.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/widget.h"

namespace app {

struct RoadsidePhotoStripProps {
  std::string strip;  // keys: "roadside-<strip>-photos", each "roadside-photo-<strip>-<index>"
  std::string title;
  std::vector<std::string> urls;
  double size = 80;
  // The headers sent with one photo's request (the staff's session for the private bucket only:
  // a strip may mix addresses of any host).
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& url)>
      headersFor;
  ui::Widget trailing;  // beside the title
};
ui::Widget RoadsidePhotoStrip(RoadsidePhotoStripProps p);

}  // namespace app
