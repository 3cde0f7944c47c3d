// Whether a visit needs the customer to get the site ready, and where that stands. The backend
// writes "awaiting" and "blocked"; the office only confirms by hand or waives the check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "base/json.h"

namespace app {

enum class VisitPrepStatus { notRequired, awaiting, confirmed, blocked };

std::string_view visitPrepStatusKey(VisitPrepStatus value);
// A missing or unknown key means no confirmation is needed.
VisitPrepStatus visitPrepStatusFromKey(const std::optional<std::string>& key);

struct VisitPrep {
  std::int64_t id = 0;
  VisitPrepStatus status = VisitPrepStatus::notRequired;
  std::optional<base::DateTime> confirmedAt;  // local time
  std::optional<std::string> confirmedVia;
  std::optional<std::string> note;
  std::optional<base::DateTime> deadline;  // local time

  static VisitPrep fromJson(const base::Json& row);

  bool clearedByPurchase() const { return confirmedVia == "addon"; }
  // The sentence for the state; none when nothing is needed.
  std::optional<std::string> describe() const;
};

}  // namespace app
