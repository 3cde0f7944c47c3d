// The house's phases as a board of three columns (Planned, Doing, Done); a card carried to
// another column hands its new status to the screen, which writes it and reloads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/models/flip_plan.h"
#include "engine/core/widget.h"

namespace app {

// "No dates", "Mar 5" (no end, or the same day), "Mar 5 – Mar 9".
std::string housePhaseDaysText(const std::optional<HouseDay>& start,
                               const std::optional<HouseDay>& end);
// The status a tap on the status chip writes: planned → in_progress → done → planned, by column.
std::string houseNextStatus(const std::string& status);
// "Planned", "Doing" or "Done" for the status's column.
std::string houseColumnLabel(const std::string& status);
// The full names of the crew rows among the phase's technician ids, in the ids' order.
std::vector<std::string> houseCrewNames(const HousePhaseRecord& phase,
                                        const std::vector<TechniciansRow>& crew);

struct HouseBoardViewProps {
  ui::Key key;
  std::vector<HousePhaseRecord> phases;
  std::vector<TechniciansRow> crew;
  std::function<void(const HousePhaseRecord&, const std::string& status)> onStatus;
  std::function<void(const HousePhaseRecord&)> onOpen;
};
// Keys: per column key K "house-board-K", per phase id N "house-card-N".
ui::Widget HouseBoardView(HouseBoardViewProps p);

}  // namespace app
