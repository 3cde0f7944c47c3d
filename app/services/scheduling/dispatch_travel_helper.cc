/*
 * Turns the straight-line distance between two points into whole drive minutes by arithmetic
 * alone. The form for entries and the asynchronous form both end in estimateDriveMinutesFromKm, so
 * equal coordinates give equal minutes. The asynchronous form asks _distanceMatrixMinutes first,
 * but that returns none, so the estimate follows.
 */
#include "app/services/scheduling/dispatch_travel_helper.h"

#include <algorithm>
#include <cmath>

#include "app/services/maps/job_geocoding_service.h"

namespace app {

namespace {
constexpr double kRoadFactor = 1.35;
constexpr double kKmPerHour = 45;
constexpr int kMaxMinutes = 180;
}  // namespace

int DispatchTravelHelper::estimateDriveMinutesFromKm(double km) {
  // Not a number compares false with everything: it takes no time rather than three hours.
  if (!(km > 0.05)) return 0;
  // For 12 km: 12 * 1.35 = 16.2 road km, at 45 km/h 0.36 h, or 21.6 minutes, rounded up to 22.
  const double minutes = std::ceil(km * kRoadFactor / kKmPerHour * 60);
  // Compared while still a double, because converting infinity or a huge value to int would be
  // undefined.
  if (!(minutes < kMaxMinutes)) return kMaxMinutes;
  return std::max(1, static_cast<int>(minutes));
}

std::optional<int> DispatchTravelHelper::driveMinutesBetween(const DispatchBoardEntry& a,
                                                             const DispatchBoardEntry& b) {
  if (!a.latitude || !a.longitude || !b.latitude || !b.longitude) return std::nullopt;
  return estimateDriveMinutesFromKm(
      JobGeocodingService::distanceKm(*a.latitude, *a.longitude, *b.latitude, *b.longitude));
}

base::Future<std::optional<int>> DispatchTravelHelper::_distanceMatrixMinutes(double, double,
                                                                              double, double) {
  co_return std::nullopt;
}

base::Future<int> DispatchTravelHelper::driveMinutesBetweenAsync(double startLat, double startLng,
                                                                 double endLat, double endLng) {
  if (auto routed = co_await _distanceMatrixMinutes(startLat, startLng, endLat, endLng))
    co_return *routed;
  co_return estimateDriveMinutesFromKm(
      JobGeocodingService::distanceKm(startLat, startLng, endLat, endLng));
}

std::string DispatchTravelHelper::formatDriveLabel(int minutes) {
  if (minutes <= 0) return {};
  return "≈ " + std::to_string(minutes) + " min drive";
}

}  // namespace app
