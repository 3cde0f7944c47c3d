// Where an administrator switches client texts on or off, records the number the organization
// sends from, sends a test message and reads the log of recent messages.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class SmsSettingsScreen : public ui::StatefulWidget {
 public:
  explicit SmsSettingsScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // Where the gateway posts incoming messages: the hosted backend's inbound function.
  static std::string inboundWebhookUrl();
};

}  // namespace app
