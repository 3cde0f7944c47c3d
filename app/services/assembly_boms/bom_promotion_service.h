// One step up the BOM ladder: an engineering record becomes a shop (manufacturing) record, a shop
// record becomes an assembly BOM that can be released as a build order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/assembly_boms/bom_record_types.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

enum class BomPromoteFrom { engineering, manufacturing, quality, assembly };
enum class BomPromoteTo { manufacturing, assembly };

struct BomPromotePlan {
  BomPromoteFrom from;
  BomPromoteTo to;
  const char* title;
  const char* explanation;
};

// The source of a record's `bom_type` text; none for any other text.
std::optional<BomPromoteFrom> bomPromoteFromType(const std::optional<std::string>& bomType);
// None for a quality or assembly source: such a record goes no further.
const BomPromotePlan* bomPromotePlanFor(BomPromoteFrom from);

class BomPromotionService {
 public:
  static BomPromotionService& instance();

  // The new `bom_records` id (engineering source) or `assembly_boms` id (manufacturing source).
  // Fails with "Not signed in.", "This BOM type cannot be promoted.", "This BOM is already as far
  // as it goes." or "Add parts before promoting this BOM."; backend errors pass through, and what
  // was written before one stays.
  base::Future<std::int64_t> promoteRecord(std::int64_t recordId);

  // A record item as a line of a new record.
  static BomLineItem lineFromRecord(const base::Json& item);
};

}  // namespace app
