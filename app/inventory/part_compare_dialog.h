// The modal compare of a part with its possible duplicates. It changes no data: the caller applies
// the decision.
#pragma once

#include <optional>
#include <vector>

#include "app/inventory/part_compare_fields.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// `current`: the form's twelve compared fields, trimmed. `canLink`: the part is saved on the
// backend and some match has a backend id. None unless "Apply to this part" was pressed.
// Keys: cells "part-compare-" + field key + "-" + column, "part-compare-apply",
// "part-compare-cancel", boxes "part-compare-sum", "part-compare-alternates",
// "part-compare-retire".
base::Future<std::optional<PartCompareDecision>> showPartDuplicateCompare(
    ui::BuildContext& context, bool canLink, PartCompareValues current,
    std::vector<PartDuplicateMatch> matches);

}  // namespace app
