// The parts a job is planned to need, on the create/edit job sheet, with the job's special tool
// picker below them. The section only edits the sheet's list; the job's save adds the parts to
// the job's materials without taking stock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/resources/special_tool_needs.h"
#include "engine/core/widget.h"

namespace app {

struct PlannedMaterialDraft {
  std::int64_t partId = 0;  // the part's backend id
  std::string partNumber;
  std::string description;
  double quantity = 0;
  double unitPrice = 0;

  friend bool operator==(const PlannedMaterialDraft&, const PlannedMaterialDraft&) = default;
};

struct JobPlannedMaterialsSectionProps {
  ui::Key key;
  std::vector<PlannedMaterialDraft> plannedMaterials;
  std::vector<SpecialToolNeed> specialToolNeeds;
  std::function<void(std::vector<PlannedMaterialDraft>)> onChanged;
  std::function<void(std::vector<SpecialToolNeed>)> onSpecialToolNeedsChanged;
};
ui::Widget JobPlannedMaterialsSection(JobPlannedMaterialsSectionProps p);

// The quantity typed in the pick-part sheet; 1 for anything that is no number above 0.
double plannedQuantity(const std::string& typed);
// A local part as planned; none while the part has no backend id (it is not synced yet). The number falls back to
// "Part", the description to the number and then "Materials", the price to the cost and then 0.
std::optional<PlannedMaterialDraft> plannedMaterialOf(const GetPartsRow& part, double quantity);

}  // namespace app
