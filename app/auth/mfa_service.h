// The authenticator-app (TOTP) second factor at sign-in: which verified factor to challenge, and
// the check of the code the user types.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/supabase/auth.h"

namespace app {

class MfaService {
 public:
  static constexpr char kNoChallenge[] = "No MFA challenge in progress.";
  static constexpr char kNotSixDigits[] = "Enter the 6-digit code from your app.";

  static MfaService& instance();

  // The user's verified TOTP factors in the backend's order; empty on any failure.
  base::Future<std::vector<supabase::Factor>> listTotpFactors();
  base::Future<bool> hasVerifiedTotp();
  // Picks the first verified factor for the code dialog; false (and nothing changed) without one.
  base::Future<bool> prepareChallengeFromSignIn();
  // The same choice from the factors the current session's user carries, without a request.
  bool prepareChallengeFromSession();
  void clearPendingChallenge() { pendingFactorId_.reset(); }
  const std::optional<std::string>& pendingFactorId() const { return pendingFactorId_; }

  // A fresh challenge of the pending factor, verified with the trimmed code; on success the
  // backend client holds the aal2 session and nothing is pending any more. Fails with
  // std::logic_error(kNoChallenge) when nothing is pending, and with
  // std::invalid_argument(kNotSixDigits), before any request, for a code that is not six digits.
  // Backend errors reach the caller and leave the factor pending.
  base::Future<supabase::Session> verifySignInCode(std::string code);

  // Enrolment. Every factor of any type and status; empty on failure.
  base::Future<std::vector<supabase::Factor>> listAllFactors();
  // Unenrols each unverified TOTP factor (left by abandoned set-ups); a failed one is skipped.
  base::Future<void> clearUnverifiedTotpFactors();
  // A new TOTP factor after clearing stale ones; fails when a verified one already exists.
  base::Future<std::optional<supabase::MfaEnrollResponse>> enrollTotp();
  base::Future<void> verifyEnrollment(std::string factorId, std::string code);

  static constexpr char kAlreadyEnabled[] =
      "An authenticator is already enabled on this account. Sign out and back in with your code, "
      "or remove it in Security settings.";

 private:
  MfaService() = default;
  std::optional<std::string> pendingFactorId_;
};

}  // namespace app
