// Which of the organization's customers a campaign reaches. Stored as the campaign's
// "segment_filter" JSON and sent to the audience procedures, which decide who matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct CampaignSegmentFilter {
  std::optional<std::int64_t> minDaysSinceJob;  // last job at least this many days ago
  std::optional<std::int64_t> maxDaysSinceJob;  // last job at most this many days ago
  std::optional<std::string> city;
  std::optional<std::string> state;
  bool requireEmail = true;
  std::vector<std::int64_t> subscribedServiceIds;
  std::vector<std::int64_t> hasServiceIds;
  std::vector<std::int64_t> notServiceIds;
  std::vector<std::int64_t> clientIds;
  std::vector<std::int64_t> excludeClientIds;

  // Lenient: list elements that are no integer are dropped, a missing "require_email" requires one.
  static CampaignSegmentFilter fromJson(const base::Json& map);
  base::Json toJson() const;
  CampaignSegmentFilter copyWith(std::optional<bool> requireEmail = std::nullopt) const;
  // One plain sentence for the composer.
  std::string describe() const;

  bool operator==(const CampaignSegmentFilter&) const = default;
};

}  // namespace app
