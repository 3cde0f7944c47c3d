// Short texts of durations, shared by the job time cards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// A duration as "<hours>h <minutes>m", whole units; none or 0 gives "0h 0m".
std::string formatMsToHours(std::optional<std::int64_t> millis);

}  // namespace app
