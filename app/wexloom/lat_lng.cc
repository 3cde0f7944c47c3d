/*
 * Turns coordinates into text and a hash, with realToText shaping both numbers.
 */
#include "app/wexloom/lat_lng.h"

#include <functional>

#include "app/utils/real_text.h"

namespace app {

std::string LatLng::serialize() const {
  return realToText(latitude_) + "," + realToText(longitude_);
}

std::string LatLng::toString() const {
  return "LatLng(lat: " + realToText(latitude_) + ", lng: " + realToText(longitude_) + ")";
}

// Values equal under operator== hash alike, 0.0 and -0.0 included.
std::size_t LatLng::hash() const {
  return std::hash<double>{}(latitude_) + std::hash<double>{}(longitude_);
}

}  // namespace app
