// The site record of a house on its Ops tab: the daily close, the change orders and the punch /
// warranty list. Holds no state; every control calls back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"
#include "app/plan/house_builder_sections.h"
#include "engine/core/widget.h"

namespace app {

// The first loaded log of that calendar day.
std::optional<HouseDailyLog> houseLogOf(const std::vector<HouseDailyLog>& logs,
                                        const HouseDay& day);
// The daily close card's line: "What happened on this house today" without a log of today.
std::string houseDailyCloseSubtitle(const std::optional<HouseDailyLog>& todays);

struct HouseOpsSectionsProps {
  ui::Key key;
  HousePlanBundle bundle;
  HouseOpenSections open;
  std::function<void()> onAddChangeOrder;
  std::function<void(const HouseChangeOrder&)> onCycleChangeOrder;
  std::function<void()> onDailyClose;
  std::function<void()> onAddPunch;
  std::function<void(const HousePunch&)> onTogglePunch;
};
// Keys: "house-daily-close"; the cards "house-change-orders" and "house-punches";
// "house-change-add", per change order id N "house-change-N" with "-status"; "house-punch-add", per
// punch id N "house-punch-N"; "house-punch-co".
ui::Widget HouseOpsSections(HouseOpsSectionsProps p);

}  // namespace app
