// Shows an estimate as PDF in the desktop's viewer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Nothing when the viewer opened; otherwise the text to show ("Estimate not found", the
// rendering or viewer failure). Never fails.
base::Future<std::optional<std::string>> previewEstimatePdf(std::int64_t estimateId);

}  // namespace app
