// The sheet that turns walkthrough notes into a house: the drafting agent proposes one, the
// builder reviews it, and creating it writes the house in planning. Nothing goes to the crew.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "app/models/flip_plan.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class HouseDraftSheet : public ui::StatefulWidget {
 public:
  explicit HouseDraftSheet(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // The created house, or none when dismissed before one was written.
  static base::Future<std::optional<HouseRecord>> show(ui::BuildContext& context);
};

// How long a draft request may take before the sheet gives up on it.
inline constexpr std::chrono::seconds kHouseDraftAgentLimit{60};

// Keys: "house-draft-kind", "house-draft-start", "house-draft-notes", "house-draft-error",
// "house-draft-submit", "house-draft-review", "house-draft-summary", "house-draft-notes-text",
// per index I "house-draft-warning-I", "house-draft-phase-I" and "house-draft-buy-I",
// "house-draft-template", "house-draft-create", "house-draft-open".

}  // namespace app
