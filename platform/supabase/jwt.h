// Reading (not verifying) the claims of a JSON Web Token, and the PKCE helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace supabase {

// The payload of a JWT as JSON; nullopt when the text is not three Base64url parts with JSON in
// the middle. The signature is not checked: the server does that.
std::optional<base::Json> decodeJwtPayload(std::string_view token);

std::string base64UrlEncode(std::string_view bytes);  // without padding
std::optional<std::string> base64UrlDecode(std::string_view text);

// A PKCE code verifier (RFC 7636: 43 to 128 unreserved characters) from a secure random source.
std::string generateCodeVerifier();
// Its S256 challenge: Base64url(SHA-256(verifier)) without padding.
std::string codeChallengeS256(std::string_view verifier);

}  // namespace supabase
