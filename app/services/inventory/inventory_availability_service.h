// How much of each part is left once the known demand is served: stock on hand plus what is on
// order, minus what builds, jobs and open quotes will need, minus the safety stock. Reads only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/future.h"

namespace app {

struct InventoryAvailabilityLine {
  std::int64_t partId = 0;
  std::string partNumber;  // else the maker's number, else "#" and the id
  std::string description;
  double onHand = 0;
  double onOrder = 0;  // in stock units
  double safetyStock = 0;
  double buildDemand = 0;  // planned jobs, manufacturing bills and open build orders
  double serviceDemand = 0;
  double quotedDemand = 0;

  double demand() const { return buildDemand + serviceDemand + quotedDemand; }
  double available() const { return onHand + onOrder - demand() - safetyStock; }
  bool isShort() const { return available() < 0; }
};

class InventoryAvailabilityService {
 public:
  static InventoryAvailabilityService& instance();

  // The current organization's 500 parts with the highest part numbers, least available first;
  // empty without an organization. Failures reach the caller.
  base::Future<std::vector<InventoryAvailabilityLine>> computeAvailability();
};

}  // namespace app
