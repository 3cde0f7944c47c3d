// Sourcing questions about the current organization's catalog parts: every quote on file side by
// side, the parts going away that products still use, where a part is built in, and parts that
// look entered twice. Every call reads the backend afresh; without an organization each answers
// nothing and reads nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/parts/part_duplicate_groups.h"
#include "app/services/sourcing/part_sourcing_records.h"
#include "base/future.h"

namespace app {

class PartSourcingService {
 public:
  static PartSourcingService& instance();

  // The parts with their quotes, in the order of the ids asked (first occurrence); ids outside
  // the organization are left out. A backend without the supplier columns answers the parts
  // without quotes.
  base::Future<std::vector<PartSourcing>> compare(std::vector<std::int64_t> partIds);
  base::Future<std::optional<PartSourcing>> forPart(std::int64_t partId);
  // In the backend's order.
  base::Future<std::vector<ObsolescenceExposure>> exposure();
  // Every active assembly holding the part at any depth, shallowest first.
  base::Future<std::vector<WhereUsedNode>> whereUsed(std::optional<std::int64_t> partId,
                                                     std::optional<std::string> partNumber);
  // Over the 1000 active parts with the highest part numbers.
  base::Future<std::vector<PossibleDuplicateGroup>> possibleDuplicates();
};

}  // namespace app
