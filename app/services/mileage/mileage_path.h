// A trip measured from position fixes: fixes too vague, too fast or too close to the last
// accepted one are dropped, the great-circle steps between the others add up.
#pragma once

#include <optional>
#include <string>

#include "base/time.h"

namespace app {

struct MileageFix {
  double latitude = 0, longitude = 0;  // degrees
  base::DateTime time;
  double accuracyMeters = 0;
};

class MileagePath {
 public:
  static constexpr double kWorstAccuracyMeters = 65;
  static constexpr double kFastestMetersPerSecond = 75;
  static constexpr double kShortestStepMeters = 10;

  // True when the fix was taken: as the first anchor, or as a step that adds to the distance. A
  // dropped fix leaves the anchor where it was, so slow movement still adds up in steps.
  bool add(const MileageFix& fix);
  void reset() {
    meters_ = 0;
    lastFix_.reset();
  }
  double meters() const { return meters_; }
  const std::optional<MileageFix>& lastFix() const { return lastFix_; }

 private:
  double meters_ = 0;
  std::optional<MileageFix> lastFix_;
};

// The great-circle distance in metres between two points given in degrees.
double haversineMeters(double lat1, double lon1, double lat2, double lon2);
// Metres in kilometres for "km", in miles for any other unit (hours of operation included).
double distanceForUnit(double meters, const std::string& unit);

}  // namespace app
