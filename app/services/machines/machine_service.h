// The machine record a build becomes: found again by VIN or serial, created and linked when new,
// listed, moved between statuses and shipped. Always inside the current organization.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/build_order.h"
#include "app/services/machines/machine_records.h"
#include "base/future.h"

namespace app {

class MachineService {
 public:
  static MachineService& instance();

  static constexpr const char* kNotSignedIn = "Not signed in.";

  // The label of a shipping detail key; an unknown key is its own label.
  static std::string shippingFieldLabel(std::string_view key);

  // None without an organization or when nothing identifies a machine. Backend errors, and a
  // lookup that finds several machines, reach the caller.
  base::Future<std::optional<MachineRecord>> ensureForBuildOrder(BuildOrder order);
  base::Future<std::optional<MachineRecord>> getById(std::string machineId);
  // The 100 most recently updated machines, kept when the search text is inside one of their
  // names or identifiers.
  base::Future<std::vector<MachineRecord>> list(std::string search);
  // None on success, else the message to show.
  base::Future<std::optional<std::string>> updateStatus(std::string machineId, std::string status);
  base::Future<std::vector<BuildOrder>> listBuildsForMachine(std::string machineId);
  // None on success, else the message to show. Settings and ready-to-ship failures reach the
  // caller.
  base::Future<std::optional<std::string>> shipMachine(
      std::optional<std::int64_t> buildOrderId, std::string machineId,
      std::map<std::string, std::string> shippingInfo);

 private:
  base::Future<std::optional<base::Json>> findByIdentifier(std::string org, std::string column,
                                                           std::string value);
};

}  // namespace app
