// The sheet where a job is created by hand or the core record of an existing job is edited.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class CreateJobSheet : public ui::StatefulWidget {
 public:
  explicit CreateJobSheet(std::optional<std::string> existingJobId = std::nullopt,
                          ui::Key key = {});

  // Edit mode when present and not blank after trimming.
  std::optional<std::string> existingJobId;

  // Opens the sheet over the current screen. True after a save, false by the close button,
  // nothing when dismissed by dragging it down or tapping outside it.
  static base::Future<std::optional<bool>> show(
      ui::BuildContext& context, std::optional<std::string> existingJobId = std::nullopt);

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
