// The catalog's parts with their active state ("/inactive-parts"): narrowed to the inactive ones
// on request, each switched between active and inactive from its row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reaches outside itself. Empty members use the catalog service.
struct InactivePartsActions {
  std::function<base::Future<std::vector<PartsRow>>()> listAll;
  std::function<base::Future<void>(bool active, std::optional<std::string> partId, std::int64_t id)>
      setActive;
};

// Inactive when its flag is false, or its status reads "inactive".
bool countsAsInactive(const PartsRow& part);

class InactivePartsScreen : public ui::StatefulWidget {
 public:
  explicit InactivePartsScreen(InactivePartsActions actions = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), actions(std::move(actions)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  InactivePartsActions actions;
};

// Keys: the switch "inactive-parts-only", the list "inactive-parts-list", per row
// "inactive-part-" + id and its button "inactive-part-toggle-" + id, and "inactive-parts-retry".

}  // namespace app
