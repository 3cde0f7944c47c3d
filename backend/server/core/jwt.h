#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace backend::jwt {

// HS256 only: any other "alg" (including "none") is refused.
std::string sign(const base::Json& claims, std::string_view secret);

enum class VerifyError { kNone, kMalformed, kAlgorithm, kSignature, kExpired, kNotYetValid };

struct Verified {
  VerifyError error = VerifyError::kNone;
  base::Json claims;  // the payload when error == kNone
  bool ok() const { return error == VerifyError::kNone; }
};

// Checks the signature, then "exp" and "nbf" against `nowSeconds` (0 = the system clock).
Verified verify(std::string_view token, std::string_view secret, int64_t nowSeconds = 0);

// Like verify, but a token already verified in this process (with this secret) is not decoded
// or checked again; only its "exp" and "nbf" are.
Verified verifyCached(std::string_view token, std::string_view secret, int64_t nowSeconds = 0);
// The dialect's text for a failed verification ("JWT expired", ...).
const char* describe(VerifyError e);

std::string base64UrlEncode(std::string_view bytes);
bool base64UrlDecode(std::string_view text, std::string& out);

}  // namespace backend::jwt
