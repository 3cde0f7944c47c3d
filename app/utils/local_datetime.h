// Reading the local database's epoch numbers and job-session time texts as local date-times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"

namespace app {

// Below 10^14 in magnitude the number is milliseconds, otherwise microseconds.
bool isLikelyMillisecondsEpoch(std::int64_t value);
base::DateTime dateTimeFromSqliteEpoch(std::int64_t value);
// Local midnight of the date `addDays` calendar days after t's local date; a day of a clock
// change is 23 or 25 hours long.
base::DateTime localMidnight(const base::DateTime& t, int addDays = 0);
// The same local time of day on the calendar date `days` after t's local date; a time the clock
// skips that night comes out as the C library resolves it.
base::DateTime sameTimeDaysAway(const base::DateTime& t, int days);
std::optional<base::DateTime> parseJobSessionTimestamp(const std::optional<std::string>& text);

}  // namespace app
