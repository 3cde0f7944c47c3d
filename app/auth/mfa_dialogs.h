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

// For every way into a session (password, browser return, saved-account switch, biometric
// restore): when the session still waits for its second factor, asks for the code. True when the
// session may be used; otherwise the user is signed out again, also when the view goes away.
base::Future<bool> requireSecondFactor(ui::BuildContext& context);
// True when the code dialog's answer is a verified code; otherwise signs out. Not tied to a view.
base::Future<bool> signOutUnlessVerified(base::Future<std::optional<bool>> dialog);

}  // namespace app
