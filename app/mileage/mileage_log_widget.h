// "/mileage": the travel log. A trip (or a stretch of equipment operation in hours) is typed in or
// measured by GPS, logged with its rate, and unbilled entries are picked and billed to a client
// on a draft invoice.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/mileage/mileage_service.h"
#include "app/services/mileage/travel_mode.h"
#include "base/future.h"
#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

// The icon a travel mode shows on its chip and on its entries.
ui::IconData travelModeIcon(TravelMode mode);

// The reads the screen makes; an empty member uses the mileage service's.
struct MileageLogReads {
  std::function<base::Future<double>()> defaultRate;
  std::function<base::Future<MileageLogs>()> listLogs;
  std::function<base::Future<std::vector<ClientsRow>>()> listClients;

  static MileageLogReads& overrides();
};

class MileageLogWidget : public ui::StatefulWidget {
 public:
  explicit MileageLogWidget(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "mileage-loading", "mileage-list", "mileage-bill", "mileage-mode-" + a mode's key,
// "mileage-date", "mileage-date-change", "mileage-track", "mileage-stop", "mileage-tracking",
// "mileage-quantity", "mileage-unit", "mileage-rate", "mileage-from", "mileage-to",
// "mileage-purpose", "mileage-log", "mileage-unbilled", "mileage-empty", "mileage-tip"; per entry
// id N "mileage-entry-N", "mileage-entry-N-check" and "mileage-entry-N-billed".

}  // namespace app
