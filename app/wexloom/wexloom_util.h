// Value helpers of the generated layer: text defaults, capitalisation, date formatting and epoch
// seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace app {

// The value unchanged, unless it is none, blank or "null" (any case, trimmed); then the default.
std::string valueOrDefault(const std::optional<std::string>& value,
                           const std::string& defaultValue);
// Splits at single spaces and upper-cases the first character of each part ("two  words" keeps
// its empty part: "Two  Words").
std::string toCapitalization(std::string_view text);
// "relative" gives the English time-ago text; any other format is a date pattern in the default
// locale ("M/d h:mm a", "yMMMd", ...).
std::string dateTimeFormat(std::string_view format, const base::DateTime& dateTime,
                           std::string_view locale = {});
// Epoch milliseconds / 1000, rounded half away from zero.
std::int64_t secondsSinceEpoch(const base::DateTime& dateTime);

}  // namespace app
