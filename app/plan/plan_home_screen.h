// "/plan": the houses home. What needs the owner across the houses, the ways to this week's
// phases and the store run, one card per house grouped by community, and the new-house sheet.
// Also the jobs page's "Site" tab, there without its top bar.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class PlanHomeScreen : public ui::StatefulWidget {
 public:
  explicit PlanHomeScreen(bool embedded, ui::Key key = {});
  bool embedded;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The form that creates one house; completes with it, or with nothing when dismissed.
class NewHouseSheet : public ui::StatefulWidget {
 public:
  explicit NewHouseSheet(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  static base::Future<std::optional<HouseRecord>> show(ui::BuildContext& context);
};

// One community's houses under its heading; no heading for a lone group without a community.
struct PlanHouseGroup {
  std::optional<std::string> heading;
  std::vector<HouseRecord> houses;
};
// By trimmed community, ordered by its lower-cased text, houses without one last as
// "Other houses"; houses keep the order given.
std::vector<PlanHouseGroup> planHouseGroups(const std::vector<HouseRecord>& houses);

// "13% · 1/8 phases done", or "No phases yet".
std::string planProgressText(const HouseRecord& house);
// "This week", or "This week · 3".
std::string planWeekButtonLabel(std::size_t weekItems);
// "New build", "Renovation" or "Flip".
std::string planHouseKindLabel(const std::string& jobKind);
// The name a new house is saved under when the name input is left blank.
std::string planNewHouseName(const std::string& name, const std::string& community,
                             const std::string& lot);

// How many attention flags the home shows at most.
inline constexpr std::size_t kPlanHomeFlagLimit = 8;

// Keys: "plan-home-loading", "plan-home-back", "plan-home-add", "plan-home-empty",
// "plan-home-first", "plan-home-draft-notes", "plan-home-week", "plan-home-store",
// "plan-home-draft", "plan-home-flags", per flag index I "plan-flag-I", per house id N
// "plan-house-N" with "-progress" and "-progress-text", "plan-home-retry"; the sheet's
// "new-house-kind", "new-house-homeowner", "new-house-homeowner-clear", "new-house-community",
// "new-house-lot", "new-house-block", "new-house-plan", "new-house-contract", "new-house-budget",
// "new-house-name", "new-house-street", "new-house-city", "new-house-state", "new-house-zip",
// "new-house-error", "new-house-save".

}  // namespace app
