// The sheet in which a builder adds materials to a house's buy list: typed one at a time, pasted
// as a list or imported from a CSV, TSV or text file, matched to inventory, reviewed and saved as
// buy items of the house.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What a save wrote: the number of buy items and the estimate of the lines saved (lines without
// a unit price count 0).
struct HouseMaterialsAdded {
  int count = 0;
  double estimatedTotal = 0;
};

class AddHouseMaterialsSheet : public ui::StatefulWidget {
 public:
  AddHouseMaterialsSheet(std::string houseId, std::vector<HousePhaseRecord> phases,
                         ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // None when the sheet is dismissed without saving.
  static base::Future<std::optional<HouseMaterialsAdded>> show(
      ui::BuildContext& context, std::string houseId, std::vector<HousePhaseRecord> phases);

  std::string houseId;
  std::vector<HousePhaseRecord> phases;
};

// Keys: "materials-import", "materials-paste", "materials-phase", "materials-title",
// "materials-qty", "materials-unit", "materials-each", "materials-store", "materials-add",
// "materials-status", "materials-count", "materials-clear", "materials-empty",
// "materials-estimate", "materials-save", "materials-loading"; per review line at index I
// "materials-line-I" and its "materials-remove-I"; the paste dialog "materials-paste-text",
// "materials-paste-cancel", "materials-paste-read"; the edit dialog "materials-edit-title",
// "materials-edit-qty", "materials-edit-unit", "materials-edit-price", "materials-edit-cancel",
// "materials-edit-save".

}  // namespace app
