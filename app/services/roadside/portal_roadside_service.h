// The customer's side of roadside calls in the client portal, reached through the portal token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/roadside/roadside_types.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// A roadside call as the customer sees it.
struct PortalRoadsideCall {
  RoadsideServiceType serviceType = RoadsideServiceType::other;
  RoadsideStatus status = RoadsideStatus::newCall;
  std::optional<std::string> locationNote;
  std::optional<base::DateTime> promisedEtaAt;
  std::vector<std::string> customerPhotoUrls;
  std::vector<std::string> afterPhotoUrls;

  // A text key holding another type raises base::JsonTypeError.
  static PortalRoadsideCall fromJson(const base::Json& object);
  bool isOpen() const { return roadsideStatusIsOpen(status); }
};

struct PortalRoadsideCalls {
  std::vector<PortalRoadsideCall> calls;
  bool enabled = false;
};

// The customer's request for help; there is no caller's name, the portal knows its client.
struct RoadsideRequestDraft {
  RoadsideServiceType serviceType = RoadsideServiceType::other;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> locationAccuracyM;
  std::string locationNote;
  std::optional<std::int64_t> vehicleYear;
  std::string vehicleMake, vehicleModel, vehicleColor, vehiclePlate;
  std::optional<bool> isSafeLocation;
  bool onHighway = false;
  std::optional<bool> occupantsStaying;
  std::optional<bool> spareAvailable;
  std::optional<bool> wheelLockKeyAvailable;
  std::optional<TirePosition> tirePosition;
  std::string contactPhone;
  std::string notes;

  // Without a position or a description there is nowhere to send help.
  std::optional<std::string> validationError() const;
  base::Json toBody() const;
};

struct RoadsideRequestResult {
  std::optional<std::string> error;
  std::optional<std::int64_t> id;
};

class PortalRoadsideService {
 public:
  static PortalRoadsideService& instance();

  // Never raises: a refused link or a failed call gives no calls and not enabled.
  base::Future<PortalRoadsideCalls> load(std::string token);
  // The "list_roadside_calls" answer; no calls and not enabled when it is not ok.
  static PortalRoadsideCalls callsFromAnswer(const base::Json& answer);
  // Never raises: an error text for the customer, or the new call's id.
  base::Future<RoadsideRequestResult> request(std::string token, RoadsideRequestDraft draft);
  // Never raises: none when the photo was kept with the call, else an error text.
  base::Future<std::optional<std::string>> uploadPhoto(std::string token,
                                                       std::vector<std::uint8_t> bytes,
                                                       std::int64_t callId, std::string mimeType);

 private:
  PortalRoadsideService() = default;
};

}  // namespace app
