// The job page's card naming the house plan a crew job belongs to; a tap opens the house. A job
// of no house shows nothing and takes no room.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobHouseLink {
  std::string houseId;                    // never empty
  std::string houseName;                  // "House plan" when none was found
  std::optional<std::string> phaseTitle;  // never empty text
};

// The link from the local job mirror first, else from the backend's job row; none for a job of no
// house. Never fails: what could not be read is left out.
base::Future<std::optional<JobHouseLink>> resolveJobHouseLink(std::string jobId);

// "Framing · part of this house plan", or "Part of this house plan" without a phase.
std::string jobHouseLinkSubtitle(const JobHouseLink& link);

// Keys: "job-house-plan-card" on the card.
ui::Widget JobHousePlanCard(std::string jobId, ui::Key key = {});

}  // namespace app
