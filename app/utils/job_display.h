// How a job reads the same on every screen: its list title, client label and estimated hours, and
// what the job page's client button does. Pure functions; none of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

enum class JobContactAction { pickClient, openClient, reachClient };

std::string jobListTitle(const std::optional<std::string>& displayName, std::int64_t scheduledDate,
                         const std::optional<std::string>& title);
std::string jobClientLabel(const std::optional<std::string>& displayName,
                           const std::string& fallback = "Unknown client");
// Empty when there are no usable hours, so callers can leave the label out.
std::string jobEstimatedHoursLabel(std::optional<double> hours);
JobContactAction jobContactAction(const std::optional<std::string>& clientId, bool hasPhone,
                                  bool hasEmail);

}  // namespace app
