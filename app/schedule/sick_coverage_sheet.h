// The sheet that covers an absent technician's jobs on the days of their leave: each job can be
// moved to another technician or its customer sent a delay text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

class SickCoverageService;

// Uses the request's user, kind and days. Without `technicianId` the absent technician is the
// active one whose user is the request's. `technicianName` is put into third-person sentences
// and the customer's text, so pass a real name, not "You". True when closed with Done, false
// when dismissed. `service`: the app's own when none.
base::Future<bool> showSickCoverageSheet(ui::BuildContext& context, PtoRequest request,
                                         std::string technicianName,
                                         std::optional<std::int64_t> technicianId = std::nullopt,
                                         SickCoverageService* service = nullptr);

}  // namespace app
