// The client's vehicles as other screens reach them: the vehicle editor.
#pragma once

#include <cstdint>
#include <optional>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class ClientVehiclesSection {
 public:
  // The saved vehicle, or none when nothing was saved.
  static base::Future<std::optional<ClientVehiclesRow>> showEditor(
      ui::BuildContext& context, std::int64_t clientId, bool defaultPrimary,
      std::optional<ClientVehiclesRow> existing = std::nullopt);
};

}  // namespace app
