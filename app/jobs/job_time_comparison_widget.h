// The job page's time card: the time worked on the job against its estimate, counting the job's
// running timer in second by second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// `localJobId`: the business job id (empty: nothing is loaded). `refreshToken`: raised by the
// page whenever its timer card reports a change; a new value reloads the figures.
ui::Widget JobTimeComparisonWidget(std::string localJobId, std::optional<std::string> jobTitle,
                                   std::int64_t refreshToken, ui::Key key = {});

// Keys of the card's parts, for tests.
inline constexpr const char* kJobTimeBarKey = "job-time-bar";

}  // namespace app
