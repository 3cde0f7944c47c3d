// Where each technician works: the permanent home site on the roster row, and the further sites
// the technician may also be sent to.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/future.h"

namespace app {

class TechnicianLocationService {
 public:
  static TechnicianLocationService& instance();

  // Technician id to the ids of its further sites. Empty for no ids; never fails (a failure is
  // printed and gives an empty map).
  base::Future<std::map<std::int64_t, std::set<std::int64_t>>> allowedLocationsForTechnicians(
      std::vector<std::int64_t> technicianIds);
  // None clears the home site. Errors reach the caller.
  base::Future<void> setHomeLocation(std::optional<std::int64_t> locationId,
                                     std::int64_t technicianId);
  // Makes the technician's further sites exactly `locationIds`. Write errors reach the caller.
  base::Future<void> setAllowedLocations(std::set<std::int64_t> locationIds,
                                         std::int64_t technicianId);

 private:
  TechnicianLocationService() = default;
};

}  // namespace app
