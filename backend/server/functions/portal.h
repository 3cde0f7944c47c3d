#pragma once

namespace backend::functions {

// The SQLSTATE of app_private.portal_token_client's refusal of a token.
inline constexpr const char* kPortalTokenRefused = "28000";

}  // namespace backend::functions
