// The maintenance hub's "Fleet" page: the company's vehicles and trailers, the schedules due now
// across the fleet, and the meter reading asked of each vehicle whose reminder is due.
#pragma once

#include <memory>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

// The hub changes the key when it wants the tab loaded afresh.
class FleetVehiclesTab : public ui::StatefulWidget {
 public:
  explicit FleetVehiclesTab(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Stamps the prompt time, then asks for the odometer and/or engine hours the reminder wants and
// records them. A failed stamp reaches the caller; a failed save is told in a snack bar. A task of
// the page it is asked from: it goes no further once that page is gone.
ui::Task<> showFleetMeterReadingDialog(ui::StateBase& page, FleetVehiclesRow vehicle);

}  // namespace app
