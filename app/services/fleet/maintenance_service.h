// Ad-hoc upkeep of company tools and service trucks (stock places of type truck): requests to
// look after one, and the log of services done. Rows are plain column maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

class MaintenanceService {
 public:
  static MaintenanceService& instance();

  // Each list is empty without an organization, and asks nothing then.
  base::Future<std::vector<base::Json>> listTrucks();
  base::Future<std::vector<base::Json>> listTools();
  // The newest kLogLimit logs with their tool, truck and request title.
  base::Future<std::vector<base::Json>> listLogs();
  base::Future<std::vector<base::Json>> listRequests();

  // The new row's id; none without an organization (nothing is written).
  base::Future<std::optional<std::int64_t>> createRequest(
      std::string assetType, std::optional<std::string> description,
      std::optional<std::int64_t> storageLocationId, std::string title,
      std::optional<std::int64_t> toolAssetId, std::string priority = "normal");
  base::Future<void> updateRequestStatus(std::int64_t id, std::string status);
  // Logging for a request marks it "completed".
  base::Future<std::optional<std::int64_t>> logService(
      std::string assetType, std::optional<double> cost, std::string description,
      std::string logType, std::optional<double> odometerMiles,
      std::optional<std::int64_t> requestId, std::optional<std::int64_t> storageLocationId,
      std::optional<std::int64_t> toolAssetId);

  static constexpr std::int64_t kLogLimit = 50;

 private:
  MaintenanceService() = default;
};

}  // namespace app
