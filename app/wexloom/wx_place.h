#pragma once

#include <string>

#include "app/wexloom/lat_lng.h"

namespace app {

struct WxPlace {
  LatLng latLng{0, 0};
  std::string name;
  std::string address;
  std::string city;
  std::string state;
  std::string country;
  std::string zipCode;

  std::string toString() const;
  bool operator==(const WxPlace& o) const = default;
  // The point alone: places at one spot share a bucket.
  std::size_t hash() const { return latLng.hash(); }
};

}  // namespace app

template <>
struct std::hash<app::WxPlace> {
  std::size_t operator()(const app::WxPlace& p) const { return p.hash(); }
};
