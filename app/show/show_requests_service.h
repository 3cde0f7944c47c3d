// The company side of what customers send from the store: the newest rows of each kind, status
// changes, engineering decisions, promotion of an approved request to a catalog option, and the
// open counts for the hub.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/show/show_request_records.h"
#include "base/future.h"

namespace app {

class ShowRequestsService {
 public:
  static ShowRequestsService& instance();
  virtual ~ShowRequestsService() = default;

  static constexpr int kListLimit = 100;

  // A failed query reaches the caller, so that an outage does not look like no orders; a row that
  // does not read is logged and left out, keeping the others.
  virtual base::Future<std::vector<ShowFeatureRequestRecord>> listFeatureRequests();
  virtual base::Future<std::vector<ShowConfigurationRecord>> listConfigurations();
  virtual base::Future<std::vector<ShowOrderRecord>> listOrders();
  virtual base::Future<void> decideFeatureRequest(std::string requestId, std::string status,
                                                  std::optional<std::string> notes,
                                                  std::optional<double> estimatedHours,
                                                  std::optional<std::int64_t> estimatedCostCents);
  virtual base::Future<void> promoteToOption(ShowFeatureRequestRecord request,
                                             std::string productId, std::string optionName,
                                             std::int64_t priceCents,
                                             std::optional<std::string> description);
  virtual base::Future<void> setConfigurationStatus(std::string id, std::string status);
  virtual base::Future<void> setOrderStatus(std::string id, std::string status);
  // Zeros without an organization or when a query fails.
  virtual base::Future<ShowRequestCounts> counts();
};

}  // namespace app
