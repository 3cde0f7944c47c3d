#include "app/widgets/client_communication_bar.h"

#include "engine/widgets/material.h"

namespace app {

ui::Widget ClientCommunicationBar(ClientCommunicationBarProps) { return ui::SizedBox({}); }

}  // namespace app
