// The e-mail-and-password flows of the login page. They never fail: every error becomes the text
// the page shows.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Complete (no text, no code), code needed (no text, code) or failed (text).
struct AuthSignInResult {
  std::optional<std::string> errorMessage;
  bool requiresMfa = false;

  static AuthSignInResult complete() { return {}; }
  static AuthSignInResult codeNeeded() { return {std::nullopt, true}; }
  static AuthSignInResult failed(std::string text) { return {std::move(text), false}; }
  bool isComplete() const { return !errorMessage && !requiresMfa; }
};

extern const char* const kSignInFailedText;
extern const char* const kConfirmEmailText;

base::Future<AuthSignInResult> authSignIn(std::string email, std::string password);
// None on success; else the text to show (an error, or that the address must be confirmed).
base::Future<std::optional<std::string>> authSignUp(std::string email, std::string password);

}  // namespace app
