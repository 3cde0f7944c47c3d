// The approved suppliers of a part, as a sheet: its supplier links with a web search for each
// supplier part number, and, for those who may edit parts, the form that adds or changes a link,
// marks the preferred one and removes links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class PartSuppliersSheet {
 public:
  // Completes when the sheet closes.
  static base::Future<void> show(ui::BuildContext& context, std::int64_t partId,
                                 std::optional<std::string> partNumber);
};

}  // namespace app
