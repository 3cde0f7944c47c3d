// One stranded motorist's call as read from its row, and the texts a dispatcher reads off it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/roadside/roadside_types.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

inline constexpr std::string_view kRoadsideMapsHost = "https://www.google.com";

struct RoadsideCall {
  std::int64_t id = 0;
  std::string organizationId;
  RoadsideServiceType serviceType = RoadsideServiceType::other;
  RoadsideStatus status = RoadsideStatus::newCall;
  std::optional<std::int64_t> jobId;
  std::optional<std::int64_t> clientId;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> locationAccuracyM;
  std::optional<RoadsideLocationSource> locationSource;
  std::optional<base::DateTime> locationCapturedAt;
  std::optional<std::string> locationNote;
  std::optional<std::int64_t> vehicleYear;
  std::optional<std::string> vehicleMake;
  std::optional<std::string> vehicleModel;
  std::optional<std::string> vehicleColor;
  std::optional<std::string> vehiclePlate;
  std::optional<bool> isSafeLocation;
  bool onHighway = false;
  std::optional<bool> occupantsStaying;
  std::optional<std::int64_t> occupantCount;
  std::optional<std::string> hazardNotes;
  std::optional<bool> spareAvailable;
  std::optional<bool> wheelLockKeyAvailable;
  std::optional<TirePosition> tirePosition;
  std::optional<std::string> contactName;
  std::optional<std::string> contactPhone;
  std::optional<std::string> customerNotes;
  std::optional<base::DateTime> promisedEtaAt;
  std::optional<base::DateTime> dispatchedAt;
  std::optional<base::DateTime> arrivedAt;
  std::optional<base::DateTime> completedAt;
  std::optional<base::DateTime> createdAt;
  std::vector<std::string> customerPhotoUrls;

  // Missing columns are absent; a text or yes/no column of another type raises
  // base::JsonTypeError.
  static RoadsideCall fromRow(const base::Json& row);

  std::string title() const;
  std::string vehicleLabel() const;
  std::string locationLabel() const;
  std::string coordinateLabel() const;
  std::optional<std::string> accuracyLabel() const;
  bool locationIsVague() const;
  std::string mapsUrl(std::string_view host = kRoadsideMapsHost) const;
  std::vector<std::string> safetyAlerts() const;
  std::vector<std::string> readinessGaps() const;
  std::vector<std::string> equipmentReminders() const;

  // Tire change and other: the only types asked about the spare and the wheel lock key.
  bool isWheelRelated() const;
};

// Latitude and longitude typed as text (the first pair of numbers found), or nothing when there is
// none or it is out of range.
std::optional<std::pair<double, double>> parseRoadsideCoordinates(std::string_view text);

// The value's text read as a whole integer; nothing when it is null or not one.
std::optional<std::int64_t> roadsideIntegerOf(const base::Json& value);

// Each element's text in order, empty ones dropped; nothing when the value is not a list.
std::vector<std::string> roadsideUrlList(const base::Json& object, const char* key);

}  // namespace app
