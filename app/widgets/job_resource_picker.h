// The work station, truck and crew picker of a job: the assigned entries as removable chips with
// an "Assign" dialog, or (for quick picks) every catalog entry as a toggle chip by type. It only
// reports new lists; the parent owns and stores them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "engine/core/widget.h"

namespace app {

struct JobResourcePickerProps {
  ui::Key key;
  std::vector<AssignedResource> selected;
  std::vector<AssignedResource> catalog;
  // Absent makes the picker read-only.
  std::function<void(std::vector<AssignedResource>)> onChanged;
  // All catalog entries as toggle chips instead of the assigned list.
  bool quickPickMode = false;
  std::string emptyText;
};
ui::Widget JobResourcePicker(JobResourcePickerProps p);

// What every caller shows when nothing is assigned.
inline constexpr const char* kNoResourcesYet =
    "No work station or specialty tool yet. Assign one, or set them on the quick pick.";

}  // namespace app
