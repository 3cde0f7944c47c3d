// Where an administrator decides what the "Your Info" tab of every customer's portal link asks:
// the form and the roadside tab on or off, a trade template to start from, the headline and
// welcome, and each field shown or hidden and required or not. Everything is written on "Save".
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

// Keys: "intake-settings-loading", "intake-settings-error", "intake-settings-back",
// "intake-settings-enabled", "intake-settings-roadside", "intake-settings-trade",
// "intake-settings-headline", "intake-settings-welcome", "intake-field-<key>" with
// "intake-field-<key>-shown" and "intake-field-<key>-required", "intake-settings-save".
class PortalIntakeSettingsScreen : public ui::StatefulWidget {
 public:
  explicit PortalIntakeSettingsScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
