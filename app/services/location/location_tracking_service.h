// Sharing this device's position with the office: the per-user switch, the position stream while
// it is on, and one backend row per user (technician_locations) written at most once a minute and
// after moves of 50 m or more. Also the team's recent positions as pins.
//
// The switch belongs to the user who turned it on: tracking stops when that user signs out or
// another account takes over, and it resumes only for them. Turning it off clears the row's
// coordinates; an opt-out the backend did not take is sent again at the next start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "base/stream.h"
#include "base/time.h"
#include "platform/device/geolocation.h"

namespace app {

// One technician's last shared position.
struct TechLocationPin {
  std::string name;  // "Tech" without an active technician record
  double latitude = 0;
  double longitude = 0;
  base::DateTime updatedAt = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local

  // "Just now" below 2 minutes (or in the future), "<m>m ago" below an hour, else "<h>h ago".
  std::string lastSeenLabel(base::DateTime now = base::DateTime::now()) const;
  // The first letters of the first two pieces of the name cut at single spaces, in capitals.
  std::string initials() const;
};

class LocationTrackingService : public base::ChangeNotifier {
 public:
  static LocationTrackingService& instance();

  // Per user: the key followed by ":" and the user's id.
  static constexpr const char* kPreferenceKey = "baltrune_location_sharing";
  // An opt-out still to be sent: the key, ":" and the user's id, holding the organization.
  static constexpr const char* kPendingOptOutKey = "baltrune_location_sharing_opt_out";
  static constexpr std::uint32_t kDistanceFilterMeters = 50;
  static constexpr int kUploadSpacingSeconds = 60;
  static constexpr int kRecentSeconds = 7200;

  bool sharingEnabled() const { return sharingEnabled_; }
  const std::optional<device::Position>& lastPosition() const { return lastPosition_; }

  // The signed-in user's switch; starts tracking when it is on. Sends a pending opt-out first.
  base::Future<void> loadSharingPreference();
  // Location services on and the permission granted (asking when undecided).
  base::Future<bool> requestPermission();
  // False without permission (nothing changes) or without a signed-in user.
  base::Future<bool> enableSharing();
  base::Future<void> disableSharing();
  // The organization's sharing technicians seen in the last two hours; empty on any error.
  base::Future<std::vector<TechLocationPin>> loadTeamLocations();

  // Tests: another position facility (null: the process's), another clock, and a fresh start.
  void setGeolocationForTesting(device::Geolocation* geolocation) { geolocation_ = geolocation; }
  void setNowForTesting(std::function<base::DateTime()> now) { now_ = std::move(now); }
  void resetForTesting();
  // Uploads finished since the start, for tests that wait for one.
  int uploadsFinished() const { return uploadsFinished_; }

 private:
  LocationTrackingService();
  device::Geolocation& geolocation();
  base::DateTime now() const { return now_ ? now_() : base::DateTime::now(); }
  void startTracking();
  void stopTracking();
  void onPosition(const device::Position& position);
  base::Future<void> uploadStep(device::Position position, std::string userId,
                                base::DateTime moment);
  base::Future<void> uploadPosition(device::Position position, std::string userId);
  // Writes the switch to the backend row; false when the write failed.
  base::Future<bool> updateSharingFlag(bool enabled, std::string userId, std::string organization);
  base::Future<void> sendPendingOptOut(std::string userId);
  // Clears the user's row; marked pending until the backend took it.
  base::Future<void> sendOptOut(std::string userId);
  void onAuthChanged();

  device::Geolocation* geolocation_ = nullptr;
  std::function<base::DateTime()> now_;
  bool sharingEnabled_ = false;
  std::string trackingUser_;  // whose switch is on in this run
  std::string announcedUser_;  // the signed-in user last seen with an organization
  base::Subscription subscription_;
  std::optional<device::Position> lastPosition_;
  std::optional<base::DateTime> lastUpload_;
  int uploadsFinished_ = 0;
  int optOuts_ = 0;
  int accountRuns_ = 0;  // account changes that ended a run of tracking  // disableSharing calls, so an upload can tell one happened while it ran
};

// One fix on demand, for screens that want a position rather than a stream.
struct DevicePositionFix {
  double lat = 0;
  double lng = 0;
  std::optional<double> accuracyM;
};
class DevicePosition {
 public:
  static constexpr base::Duration kTimeLimit = std::chrono::seconds(20);
  // None when location is off or refused, or no fix came in time.
  static base::Future<std::optional<DevicePositionFix>> current(device::Geolocation* geolocation = nullptr);
};

}  // namespace app
