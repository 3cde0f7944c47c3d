/*
 * Runs e-mail sign-in and sign-up, each as an outer and an inner coroutine. The inner steps talk
 * to the auth service and may throw; the outer function awaits them inside a try block and turns
 * whatever was thrown into a result the page can show. A sign-in is complete only when the backend
 * gave a session that no longer waits for a second factor, and only then is its account put on the
 * saved list.
 */
#include "app/auth/auth_actions.h"

#include "app/auth/mfa_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/services/identity/auth_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/utils/unicode_text.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// The backend session exists by now, so a failed write of the saved-account list must not turn a
// finished sign-in into a failure; it is logged instead.
base::Future<void> rememberSession(const char* action) {
  try {
    co_await MultiSessionManager::instance().persistCurrentSession();
  } catch (...) {
    AppLogger::error("Auth", std::string(action) + ": the account could not be saved",
                     std::current_exception());
  }
}

base::Future<AuthSignInResult> signInSteps(std::string email, std::string password) {
  auto response = co_await AuthService::instance().signInWithEmail(trimText(email), password);
  // No session can still mean that a code is due: the prepared challenge decides between asking
  // for it and the general failure text.
  if (!response.session) {
    if (co_await MfaService::instance().prepareChallengeFromSignIn())
      co_return AuthSignInResult::codeNeeded();
    co_return AuthSignInResult::failed(kSignInFailedText);
  }
  if (AuthService::sessionAwaitsSecondFactor()) {
    if (co_await MfaService::instance().prepareChallengeFromSignIn())
      co_return AuthSignInResult::codeNeeded();
    // Never a session that skipped its required second factor.
    co_await AuthService::instance().signOut();
    co_return AuthSignInResult::failed(kSignInFailedText);
  }
  // Reached only with a session past the second-factor check, so a sign-in that still owes a code
  // saves nothing here.
  co_await rememberSession("Sign-in");
  co_return AuthSignInResult::complete();
}

base::Future<std::optional<std::string>> signUpSteps(std::string email, std::string password) {
  auto response = co_await AuthService::instance().signUpWithEmail(trimText(email), password);
  if (!response.session) co_return std::optional<std::string>(kConfirmEmailText);
  co_await rememberSession("Sign-up");
  co_return std::nullopt;
}

}  // namespace

const char* const kSignInFailedText = "Sign in failed. Please check your credentials.";
const char* const kConfirmEmailText = "Check your email to confirm your account.";

base::Future<AuthSignInResult> authSignIn(std::string email, std::string password) {
  try {
    // The await has to stay inside the try: handing the inner future straight back would let its
    // failure pass this handler.
    co_return co_await signInSteps(std::move(email), std::move(password));
  } catch (...) {
    co_return AuthSignInResult::failed(base::describeError(std::current_exception()));
  }
}

base::Future<std::optional<std::string>> authSignUp(std::string email, std::string password) {
  try {
    co_return co_await signUpSteps(std::move(email), std::move(password));
  } catch (...) {
    co_return std::optional<std::string>(base::describeError(std::current_exception()));
  }
}

}  // namespace app
