// The title row of the create/edit sheets: title, an optional save button that shows the owner's
// saving state, and a close button that works in every state.
#pragma once

#include <functional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class JobSheetHeader : public ui::StatelessWidget {
 public:
  JobSheetHeader(std::string title, std::function<void()> onClose, std::function<void()> onSave,
                 bool saving, std::string saveLabel, ui::Key key = {});

  std::string title;
  std::function<void()> onClose;
  std::function<void()> onSave;  // empty: no save button
  bool saving = false;
  std::string saveLabel;

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
