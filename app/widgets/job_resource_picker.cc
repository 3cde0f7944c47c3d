#include "app/widgets/job_resource_picker.h"

#include "app/widgets/placeholder_section.h"

namespace app {

ui::Widget JobResourcePicker(JobResourcePickerProps p) {
  return PlaceholderSection(std::move(p.key), "JobResourcePicker");
}

}  // namespace app
