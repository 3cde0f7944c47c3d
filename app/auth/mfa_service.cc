/*
 * Runs the authenticator calls against Supabase for sign-in and enrolment. For sign-in, one of the
 * two prepare methods stores a verified factor in pendingFactorId_, and verifySignInCode then
 * challenges it and clears it on success. Enrolment leaves that field alone: enrollTotp returns
 * the new factor, and the caller hands its id to verifyEnrollment. Listing errors are logged and
 * become an empty list, while errors from enrolling and verifying reach the caller.
 */
#include "app/auth/mfa_service.h"

#include <algorithm>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// A factor whose enrolment was never confirmed does not count; no one could be asked for its code.
bool isVerifiedTotp(const supabase::Factor& f) {
  return f.factorType == "totp" && f.isVerified();
}

bool isSixDigits(const std::string& code) {
  return code.size() == 6 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MfaService& MfaService::instance() {
  // Created on first use and never deleted, so it is still there for work that runs during exit.
  static auto* service = new MfaService();
  return *service;
}

// An empty list means either no verified factor or a failed request; callers such as
// hasVerifiedTotp can't tell the two apart.
base::Future<std::vector<supabase::Factor>> MfaService::listTotpFactors() {
  try {
    auto listed = co_await SupaLoom::client()->auth().mfa().listFactors();
    std::vector<supabase::Factor> out;
    for (auto& f : listed.all)
      if (isVerifiedTotp(f)) out.push_back(std::move(f));
    co_return out;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MfaService.listTotpFactors: ") + e.what());
  }
  co_return std::vector<supabase::Factor>{};
}

base::Future<bool> MfaService::hasVerifiedTotp() {
  co_return !(co_await listTotpFactors()).empty();
}

base::Future<bool> MfaService::prepareChallengeFromSignIn() {
  const auto factors = co_await listTotpFactors();
  if (factors.empty()) co_return false;
  pendingFactorId_ = factors.front().id;
  co_return true;
}

// Reads the factors already held in the session, without a request or a wait. requireSecondFactor
// relies on this to open its dialog at once.
bool MfaService::prepareChallengeFromSession() {
  const auto& session = SupaLoom::client()->auth().currentSession();
  if (!session) return false;
  for (const auto& f : session->user.factors) {
    if (!isVerifiedTotp(f)) continue;
    pendingFactorId_ = f.id;
    return true;
  }
  return false;
}

base::Future<supabase::Session> MfaService::verifySignInCode(std::string code) {
  if (!pendingFactorId_) throw std::logic_error(kNoChallenge);
  const std::string digits = trimText(code);
  if (!isSixDigits(digits)) throw std::invalid_argument(kNotSixDigits);
  // Copied because the member may be cleared or replaced during the waits below.
  const std::string factorId = *pendingFactorId_;
  auto mfa = SupaLoom::client()->auth().mfa();
  const auto challenge = co_await mfa.challenge(factorId);
  supabase::Session session = co_await mfa.verify(factorId, challenge.id, digits);
  // Cleared only if it is still the factor just verified, so a newer preparation survives. A
  // rejected code throws before this and leaves the factor pending.
  if (pendingFactorId_ == factorId) pendingFactorId_.reset();
  co_return session;
}

base::Future<std::vector<supabase::Factor>> MfaService::listAllFactors() {
  try {
    co_return (co_await SupaLoom::client()->auth().mfa().listFactors()).all;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MfaService.listAllFactors: ") + e.what());
  }
  co_return std::vector<supabase::Factor>{};
}

// One factor that can't be removed is logged and the rest are still tried.
base::Future<void> MfaService::clearUnverifiedTotpFactors() {
  for (const auto& f : co_await listAllFactors()) {
    if (f.factorType != "totp" || f.isVerified()) continue;
    try {
      co_await SupaLoom::client()->auth().mfa().unenroll(f.id);
    } catch (const std::exception& e) {
      base::debugConsole("MfaService.clearUnverifiedTotpFactors " + f.id + ": " + e.what());
    }
  }
}

namespace {

bool isNameConflict(const std::string& text) {
  return text.find("mfa_factor_name_conflict") != std::string::npos ||
         text.find("friendly name") != std::string::npos;
}

}  // namespace

base::Future<std::optional<supabase::MfaEnrollResponse>> MfaService::enrollTotp() {
  co_await clearUnverifiedTotpFactors();
  if (co_await hasVerifiedTotp()) throw supabase::AuthException(kAlreadyEnabled);
  // A stale factor's name can still be taken; then once more under a numbered name.
  try {
    co_return co_await SupaLoom::client()->auth().mfa().enroll("Baltrune", "Authenticator app");
  } catch (const std::exception& e) {
    if (!isNameConflict(e.what())) {
      base::debugConsole(std::string("MfaService.enrollTotp: ") + e.what());
      // Only a name conflict is worth a second try; other errors go to the caller.
      throw;
    }
  }
  // This stands after the handler because C++ does not allow co_await inside a catch block.
  co_await clearUnverifiedTotpFactors();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The last five digits of the time make the name differ: 1700000123456 gives "Authenticator app
  // 23456". A failure of this second try goes to the caller.
  co_return co_await SupaLoom::client()->auth().mfa().enroll(
      "Baltrune", "Authenticator app " + std::to_string(millis % 100000));
}

base::Future<void> MfaService::verifyEnrollment(std::string factorId, std::string code) {
  auto mfa = SupaLoom::client()->auth().mfa();
  const auto challenge = co_await mfa.challenge(factorId);
  co_await mfa.verify(factorId, challenge.id, trimText(code));
}

}  // namespace app
