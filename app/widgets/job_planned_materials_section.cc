#include "app/widgets/job_planned_materials_section.h"

#include "app/widgets/placeholder_section.h"

namespace app {

ui::Widget JobPlannedMaterialsSection(JobPlannedMaterialsSectionProps p) {
  return PlaceholderSection(std::move(p.key), "JobPlannedMaterialsSection");
}

}  // namespace app
