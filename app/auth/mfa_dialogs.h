// The authenticator-code dialog of sign-in and the authenticator enrolment dialog.
#pragma once

#include <optional>

#include "base/future.h"
#include "engine/core/forward.h"

namespace app {

struct MfaVerifyDialog {
  // True once a code was accepted, false after Cancel, none when closed another way. Tapping
  // outside does not close it.
  static base::Future<std::optional<bool>> show(ui::BuildContext& context);
};

struct MfaEnrollDialog {
  // True once the authenticator is enabled, false after Cancel, none when tapped away.
  static base::Future<std::optional<bool>> show(ui::BuildContext& context);
};

}  // namespace app
