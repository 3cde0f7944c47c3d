// Parts across the whole catalog that look like one item entered more than once, joined
// transitively by barcode, numbers and description.
#pragma once

#include <string>
#include <vector>

#include "app/models/catalog_part_identity.h"

namespace app {

struct PossibleDuplicateGroup {
  std::string reason;                      // the strongest link's reason
  std::vector<CatalogPartIdentity> parts;  // two or more, by part number
};

class PartDuplicateGroups {
 public:
  static std::vector<PossibleDuplicateGroup> detect(const std::vector<CatalogPartIdentity>& parts);
};

}  // namespace app
