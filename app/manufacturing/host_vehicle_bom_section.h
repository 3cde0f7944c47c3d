// The truck, chassis or tractor row of the BOM designer and its editor sheet: what host unit this
// machine is built onto and how its quotes treat it.
#pragma once

#include <functional>
#include <optional>

#include "app/models/assembly_bom.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

struct HostVehicleBomSectionProps {
  ui::Key key;
  // None while the designer has not loaded the BOM; the row then does not react to taps.
  std::optional<AssemblyBom> bom;
  // Called, not awaited, after the sheet's values were written.
  std::function<void()> onChanged;
  // The backend by default; tests pass their own.
  std::function<base::Future<HostVehiclePolicy>()> loadPolicy;
  std::function<base::Future<void>(std::int64_t bomId, base::Json fields)> updateBom;
};
ui::Widget HostVehicleBomSection(HostVehicleBomSectionProps p);

}  // namespace app
