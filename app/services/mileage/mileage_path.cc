/*
 * Measures a trip as the sum of great-circle steps between accepted position fixes.
 * `MileagePath::add` compares each fix with the last accepted one, and `distanceForUnit` turns the
 * metres into the unit shown.
 */
#include "app/services/mileage/mileage_path.h"

#include <cmath>
#include <numbers>

namespace app {

double haversineMeters(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadians = std::numbers::pi / 180;
  const double p1 = lat1 * kRadians, p2 = lat2 * kRadians;
  const double dp = (lat2 - lat1) * kRadians, dl = (lon2 - lon1) * kRadians;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // The haversine formula multiplies the angle by twice the radius, so the factor is the Earth's
  // diameter in metres.
  return 12'742'000.0 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

double distanceForUnit(double meters, const std::string& unit) {
  return unit == "km" ? meters / 1000 : meters / 1609.344;
}

bool MileagePath::add(const MileageFix& fix) {
  if (fix.accuracyMeters > kWorstAccuracyMeters) return false;
  if (!lastFix_) {
    lastFix_ = fix;
    return true;
  }
  const double step =
      haversineMeters(lastFix_->latitude, lastFix_->longitude, fix.latitude, fix.longitude);
  const double seconds = static_cast<double>(fix.time.millisecondsSinceEpoch() -
                                             lastFix_->time.millisecondsSinceEpoch()) /
                         1000;
  // Equal or backward times skip the speed test, which avoids a division by zero. A jump of 1000 m
  // in 5 s is 200 m/s and is dropped.
  if (seconds > 0 && step / seconds > kFastestMetersPerSecond) return false;
  if (step < kShortestStepMeters) return false;
  meters_ += step;
  lastFix_ = fix;
  return true;
}

}  // namespace app
