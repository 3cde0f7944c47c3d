// The dialog in which a client vehicle is added or edited: the intake fields, the primary box,
// VIN look-up, scans and the organization's history report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/clients/vin_history_service.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

class VehicleEditor {
 public:
  // The saved row, or none when cancelled, when nothing identifies the vehicle, or on a failed
  // save (told in a snack bar on the page). A task of the page it is asked from: once that page
  // is gone, Save closes the dialog and stores nothing.
  static ui::Task<std::optional<ClientVehiclesRow>> show(
      ui::StateBase& page, std::int64_t clientId, bool defaultPrimary,
      std::optional<ClientVehiclesRow> existing = std::nullopt);

  // What the editor calls; tests put fakes in. Unset members use the services.
  struct Services {
    std::function<base::Future<ClientVehiclesRow>(std::int64_t, std::optional<std::int64_t>,
                                                  ClientVehicleService::VehicleFields, bool)>
        save;
    std::function<base::Future<VinHistoryConfig>()> historyConfig;
    std::function<base::Future<bool>(std::string)> openReport;
  };
  static Services& servicesForTesting();
};

}  // namespace app
