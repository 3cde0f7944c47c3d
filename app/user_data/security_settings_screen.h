// Where a signed-in user sees whether an authenticator app guards the account, sets one up, and
// turns biometric sign-in on this device on or off.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads besides the biometric service; an empty member uses the real one.
struct SecuritySettingsActions {
  // MfaService.hasVerifiedTotp.
  std::function<base::Future<bool>()> hasVerifiedTotp;
  // The user's biometric_unlock_enabled preference in the backend.
  std::function<base::Future<bool>()> remoteBiometricPreference;
  // MfaEnrollDialog.show.
  std::function<base::Future<std::optional<bool>>(ui::BuildContext&)> enrollAuthenticator;
};

class SecuritySettingsScreen : public ui::StatefulWidget {
 public:
  explicit SecuritySettingsScreen(SecuritySettingsActions actions = {}, ui::Key key = {});
  SecuritySettingsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
