// One job as the dispatch board and the schedule sheet see it: the device's time, status, title,
// client and hours, with the backend's id, planning status, technician and shop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"

namespace app {

struct DispatchBoardEntry {
  std::string jobId;  // business id; empty when the local row has none
  std::optional<std::int64_t> supabaseJobId;
  std::string title;
  std::string clientName;
  base::DateTime scheduledAt;  // local time
  std::optional<double> estimatedHours;
  std::string planningStatus;  // "unknown", "waiting_parts", "at_risk", ...
  std::string status;          // as kept on the device
  std::optional<std::int64_t> technicianId;
  std::optional<std::string> technicianName;
  std::optional<std::string> address;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int64_t> organizationLocationId;

  DispatchBoardEntry copyWith(std::optional<std::string> newAddress,
                              std::optional<double> newLatitude,
                              std::optional<double> newLongitude) const {
    DispatchBoardEntry copy = *this;
    copy.address = std::move(newAddress);
    copy.latitude = newLatitude;
    copy.longitude = newLongitude;
    return copy;
  }
};

}  // namespace app
