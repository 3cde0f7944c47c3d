// A quote's truck, chassis or tractor requirement as the customer reads it: the section title and
// its paragraphs, on the estimate detail screen and the portal's quote view.
#pragma once

#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "engine/core/widget.h"

namespace app {

// Nothing (no size) for a block that is not included, has no content or gives no paragraphs.
ui::Widget HostVehicleQuoteCard(HostVehicleSpec vehicle, ui::Key key = {});

}  // namespace app
