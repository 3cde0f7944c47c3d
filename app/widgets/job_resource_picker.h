// The work station, truck and crew picker of a job: the assigned entries and a catalog to add
// from. Stands in until the resource picker is built; it names itself and says so.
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

}  // namespace app
