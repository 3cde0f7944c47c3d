// The client's vehicles: the list the client page places, and the vehicle editor other screens
// open.
#pragma once

#include <cstdint>
#include <optional>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

class ClientVehiclesSection : public ui::StatefulWidget {
 public:
  explicit ClientVehiclesSection(std::int64_t clientId, ui::Key key = {})
      : ui::StatefulWidget(std::move(key)), clientId(clientId) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  // The saved vehicle, or none when nothing was saved. A task of the page that asks.
  static ui::Task<std::optional<ClientVehiclesRow>> showEditor(
      ui::StateBase& page, std::int64_t clientId, bool defaultPrimary,
      std::optional<ClientVehiclesRow> existing = std::nullopt);

  std::int64_t clientId;
};

// Keys: "vehicles-add", "vehicle-<id>" (a card), "vehicle-menu-<id>", "vehicle-job-<id>".

}  // namespace app
