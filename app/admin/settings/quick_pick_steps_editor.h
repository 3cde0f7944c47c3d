// The full page on which one quick pick is edited: its name, its checklist steps and the
// resources a new job made from it receives. It reads and writes nothing itself: "Save" hands
// the edited pick back, "Duplicate" hands a copy to the caller and stays open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct QuickPickDraft {
  std::string name;  // trimmed, not empty
  std::vector<std::string> steps;
  std::vector<AssignedResource> resources;
};

struct QuickPickStepsEditorProps {
  std::string initialName;
  std::vector<std::string> initialSteps;
  std::vector<std::string> defaultSteps;  // what "Restore default steps" brings back
  std::vector<AssignedResource> initialResources;
  std::vector<AssignedResource> resourceCatalog;
  std::vector<std::string> otherNames;  // the organization's other picks
  std::function<void(QuickPickDraft)> onDuplicate;
};

// Keys: "quick-pick-back", "quick-pick-duplicate", "quick-pick-save", "quick-pick-name",
// "quick-pick-restore", "quick-pick-new-step", "quick-pick-add-step", per step
// "quick-pick-step-<index>-<text>" and "quick-pick-step-delete-<index>"; in the step dialog
// "quick-pick-step-field", "quick-pick-step-cancel" and "quick-pick-step-save".
class QuickPickStepsEditor : public ui::StatefulWidget {
 public:
  explicit QuickPickStepsEditor(QuickPickStepsEditorProps props, ui::Key key = {});
  QuickPickStepsEditorProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Pushes the editor as a page; none when the user leaves without saving.
base::Future<std::optional<QuickPickDraft>> openQuickPickStepsEditor(
    ui::BuildContext& context, QuickPickStepsEditorProps props);

}  // namespace app
