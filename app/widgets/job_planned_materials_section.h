// The planned materials and special tools of a job on the create/edit sheet. Stands in until the
// planned-materials section is built; it names itself and says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/services/resources/special_tool_needs.h"
#include "engine/core/widget.h"

namespace app {

struct PlannedMaterialDraft {
  std::int64_t partId = 0;
  std::string partNumber;
  std::string description;
  double quantity = 0;
  double unitPrice = 0;

  friend bool operator==(const PlannedMaterialDraft&, const PlannedMaterialDraft&) = default;
};

struct JobPlannedMaterialsSectionProps {
  ui::Key key;
  std::vector<PlannedMaterialDraft> materials;
  std::vector<SpecialToolNeed> specialTools;
  std::function<void(std::vector<PlannedMaterialDraft>)> onMaterialsChanged;
  std::function<void(std::vector<SpecialToolNeed>)> onSpecialToolsChanged;
};
ui::Widget JobPlannedMaterialsSection(JobPlannedMaterialsSectionProps p);

}  // namespace app
