// The bottom sheet in which the user picks the home screen's quick actions and their order: drag
// to reorder, swipe left to remove, add from the catalogue, reset to the defaults. Every change
// is saved at once.
#pragma once

#include <memory>
#include <optional>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class QuickActionsEditSheet : public ui::StatefulWidget {
 public:
  explicit QuickActionsEditSheet(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  // True when closed by its close button; nothing when dismissed any other way (the changes are
  // saved either way).
  static base::Future<std::optional<bool>> show(ui::BuildContext& context);
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
