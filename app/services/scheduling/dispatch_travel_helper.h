// Drive minutes between two jobs from their straight-line distance, for the dispatch views' hints
// and the minutes an on-my-way notice quotes. No routing service is asked.
#pragma once

#include <optional>
#include <string>

#include "app/services/scheduling/dispatch_board_entry.h"
#include "base/future.h"

namespace app {

class DispatchTravelHelper {
 public:
  // 0 up to 0.05 km; else the distance lengthened by 1.35 at 45 km/h, rounded up, within 1..180.
  static int estimateDriveMinutesFromKm(double km);
  // None when either entry lacks a coordinate. Does no input or output: views call it as they
  // build, once per pair of consecutive jobs.
  static std::optional<int> driveMinutesBetween(const DispatchBoardEntry& a,
                                                const DispatchBoardEntry& b);
  // A routing answer when one is had, else the estimate.
  static base::Future<int> driveMinutesBetweenAsync(double startLat, double startLng, double endLat,
                                                    double endLng);
  // "≈ 22 min drive"; empty for no minutes.
  static std::string formatDriveLabel(int minutes);

  // No routing service is configured, so never an answer.
  static base::Future<std::optional<int>> _distanceMatrixMinutes(double startLat, double startLng,
                                                                 double endLat, double endLng);
};

}  // namespace app
