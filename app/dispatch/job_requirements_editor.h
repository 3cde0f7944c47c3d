// The "Requirements" section of a job: the skills and bookable resources it needs, shown as chips
// and edited in place.
#pragma once

#include <cstdint>
#include <functional>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

// Where the section reads and writes; the app's own context when empty.
using RequirementsContext = std::function<base::Future<SyncContext>()>;

ui::Widget JobRequirementsEditor(std::int64_t jobId, RequirementsContext context = {},
                                 ui::Key key = {});

// The chip text of one requirement row: "Skill · HVAC", "Workstation · Bay 1", "Requirement".
std::string requirementLabel(const base::Json& requirement);

}  // namespace app
