// Small value types that route parameters and table rows carry.
#pragma once

#include <cstddef>
#include <string>

namespace app {

class LatLng {
 public:
  LatLng(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }

  // "lat,lng", each in its shortest round-trip text ("1.0,2.0").
  std::string serialize() const;
  std::string toString() const;

  // Numeric equality: a NaN coordinate never compares equal.
  bool operator==(const LatLng& o) const {
    return latitude_ == o.latitude_ && longitude_ == o.longitude_;
  }
  std::size_t hash() const;

 private:
  double latitude_;
  double longitude_;
};

}  // namespace app

template <>
struct std::hash<app::LatLng> {
  std::size_t operator()(const app::LatLng& p) const { return p.hash(); }
};
