#include "app/clients/client_vehicles_section.h"

#include "app/client_info/vehicles/vehicle_editor.h"

namespace app {

base::Future<std::optional<ClientVehiclesRow>> ClientVehiclesSection::showEditor(
    ui::BuildContext& context, std::int64_t clientId, bool defaultPrimary,
    std::optional<ClientVehiclesRow> existing) {
  return VehicleEditor::show(context, clientId, defaultPrimary, std::move(existing));
}

}  // namespace app
