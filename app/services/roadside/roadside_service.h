// The staff side of roadside calls: the board's list, one call, a call taken by phone, status and
// arrival promises, the dispatcher's own position, and the photos of the job a call is linked to.
// Everything is scoped to the signed-in user's organization; backend errors reach the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_photo.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/roadside/roadside_call.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace device {
class Geolocation;
}

namespace app {

// A call taken over the phone; unset answers are not written.
struct RoadsideCallDraft {
  RoadsideServiceType serviceType = RoadsideServiceType::other;
  bool onHighway = false;
  std::optional<bool> isSafeLocation;
  std::optional<bool> spareAvailable;
  std::optional<bool> wheelLockKeyAvailable;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<RoadsideLocationSource> locationSource;
  std::optional<std::string> locationNote;
  std::optional<std::int64_t> vehicleYear;
  std::optional<std::string> vehicleMake;
  std::optional<std::string> vehicleModel;
  std::optional<std::string> contactName;
  std::optional<std::string> contactPhone;
  std::optional<std::string> customerNotes;
};

// Where the portal keeps the customers' photos: a private bucket read with the staff's session.
std::string roadsidePhotoAddressPrefix();
// The address of a stored customer photo on this backend: rows hold the object's name, or an
// older private-read address of whichever host the upload reached. Other values stay as they are.
std::string roadsidePhotoAddress(const std::string& stored);
// Whether url is an object of that bucket in the organization's folder.
bool isRoadsidePhotoAddress(const std::string& url, const std::string& prefix,
                            const std::string& organizationId);

class RoadsideService {
 public:
  static RoadsideService& instance();

  static constexpr std::int64_t kListLimit = 100;

  // Newest first, at most kListLimit; empty without an organization.
  base::Future<std::vector<RoadsideCall>> list(bool openOnly);
  base::Future<std::optional<RoadsideCall>> byId(std::int64_t id);
  // The stored call, or none (also without an organization).
  base::Future<std::optional<RoadsideCall>> create(RoadsideCallDraft draft);
  // Writes only the given columns, with the update time.
  base::Future<void> update(std::int64_t id, base::Json changes);
  // Stamps the time a status is reached; earlier stamps stay.
  base::Future<void> setStatus(std::int64_t id, RoadsideStatus status);
  base::Future<void> setPromisedEta(std::int64_t id, base::DateTime eta);
  // The position stored on the call, or none when the device gave none.
  base::Future<std::optional<DevicePositionFix>> pinCurrentPosition(
      std::int64_t id, device::Geolocation* geolocation = nullptr);
  base::Future<JobPhotoGrouping> jobPhotos(std::int64_t jobId);
  // Adds the customer's photos not on the job yet; the number added.
  base::Future<int> importCustomerPhotosToJob(RoadsideCall call, std::int64_t jobId);

 private:
  RoadsideService() = default;
};

}  // namespace app
