// Publishes a planned house as crew work: every phase becomes one job on the backend and on this
// device, with its checklist, crew and still-to-buy catalog parts. The first send creates the
// jobs, later sends update them.
#pragma once

#include <functional>
#include <string>

#include "app/models/flip_plan.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

struct PlanPublishResult {
  int jobsCreated = 0;
  int jobsUpdated = 0;
  int materialsLinked = 0;
};

class PlanPublishService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own: the open local database and the backend client in force.
  static PlanPublishService& instance();
  explicit PlanPublishService(ContextSource context);

  // Sends of one house in this process run one after another.
  base::Future<PlanPublishResult> publishHouse(std::string houseId);

  // The material row id of a buy item: the same on every device and every send.
  static std::string jobPartIdOf(const std::string& buyItemId);
  // (calendar days from start to end, both counted) × 8.
  static double estimatedHours(const HouseDay& start, const HouseDay& end);

 private:
  base::Future<PlanPublishResult> publish(std::string houseId);

  ContextSource context_;
};

}  // namespace app
