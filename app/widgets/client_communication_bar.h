// The client page's "Communication" card: the preferred channel for automatic messages, the
// number, and buttons to text and to call (the call is logged on return).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

struct ClientCommunicationBarProps {
  ui::Key key;
  std::int64_t clientId = 0;  // the backend id
  std::optional<std::string> phone;
  std::string clientName;
};
ui::Widget ClientCommunicationBar(ClientCommunicationBarProps props);

}  // namespace app
