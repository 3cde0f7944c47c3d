// The approved suppliers of a part, as a sheet. For now it lists the part's supplier links;
// adding, changing and removing them comes with the purchasing screens.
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
