// Display labels of the plan hub: estimate statuses, and the kind, status and first recipient of a
// queued item.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace app {

// Display label of an estimate status ("Draft" for none).
std::string estimateStatusLabel(const std::optional<std::string>& status);
// First character upper-cased, "_" as blanks; the fallback for a blank status.
std::string titleCaseStatus(const std::optional<std::string>& status,
                            const std::string& fallback = "Draft");

std::string planConfirmationKindLabel(const std::string& kind);
std::string planConfirmationStatusLabel(const std::string& status);
// "To " the first recipient's e-mail, " · " its subject, as far as they are given; none without.
std::optional<std::string> planRecipientPreview(const base::Json& payload);

}  // namespace app
