// A screen laid out for planning a new job for a client: job name, location, notes, a material
// group with an estimated time and a sample material row with a counter. Its headings and rows
// are fixed; what is typed or picked lives only in the model while the screen is shown, and
// nothing is loaded or saved.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/wexloom/wexloom_model.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

class ClientJobPlannerWidget;

class ClientJobPlannerModel : public WexloomModel<ClientJobPlannerWidget> {
 public:
  void initState(ui::BuildContext& context) override;
  void dispose() override;

  std::shared_ptr<ui::TextEditingController> jobNameTextController;
  std::shared_ptr<ui::FocusNode> jobNameFocusNode;
  // Made at the screen's first build.
  std::shared_ptr<FormFieldController<std::string>> dropDownValueController;
  std::shared_ptr<ui::TextEditingController> jobNotesTextController;
  std::shared_ptr<ui::FocusNode> jobNotesFocusNode;
  std::shared_ptr<ui::TextEditingController> estimatedTimeTextController;
  std::shared_ptr<ui::FocusNode> estimatedTimeFocusNode;
  // No bounds: minus below 0 goes negative.
  std::optional<int> countControllerValue;
};

class ClientJobPlannerWidget : public ui::StatefulWidget {
 public:
  explicit ClientJobPlannerWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
