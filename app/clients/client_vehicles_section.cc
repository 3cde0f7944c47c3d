#include "app/clients/client_vehicles_section.h"

#include <stdexcept>

namespace app {

base::Future<std::optional<ClientVehiclesRow>> ClientVehiclesSection::showEditor(
    ui::BuildContext&, std::int64_t, bool, std::optional<ClientVehiclesRow>) {
  throw std::runtime_error("not built yet");
  co_return std::nullopt;
}

}  // namespace app
