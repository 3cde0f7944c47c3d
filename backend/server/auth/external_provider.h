#pragma once

// The back channel of an outside provider's authorization-code flow.
#include <stdexcept>
#include <string>

#include "backend/server/auth/auth_api.h"

namespace backend::auth {

class ProviderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Trades the provider's code for its access token, then reads the account's e-mail address from
// the provider. Throws ProviderError when the provider refuses, does not answer in time, or names
// no verified address.
std::string providerEmail(const ExternalProvider& provider, const std::string& code,
                          const std::string& redirectUri);

}  // namespace backend::auth
