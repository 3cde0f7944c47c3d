#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Random tokens, one-time codes and the proofs the sign-in flows check.
namespace backend::auth {

std::vector<uint8_t> randomBytes(size_t n);
// A URL-safe random token (base64url, no padding) of n random bytes.
std::string randomToken(size_t n = 32);
// n random decimal digits, e.g. an e-mail code.
std::string randomDigits(size_t n);
std::string base64Url(std::string_view bytes);
// Tokens are stored only as this digest.
std::string sha256Hex(std::string_view text);

// RFC 4648 base32 without padding; decoding ignores case, spaces and padding.
std::string base32Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> base32Decode(std::string_view text);

struct TotpParams {
  int digits = 6;
  int64_t periodSeconds = 30;
};
// HOTP (RFC 4226) with HMAC-SHA1 for the given counter, zero-padded to `digits`.
std::string hotp(const std::vector<uint8_t>& key, uint64_t counter, int digits = 6);
std::string totpAt(const std::vector<uint8_t>& key, int64_t unixSeconds, TotpParams p = {});
// The time step the code matches within ±`window` steps of now, or nothing.
std::optional<int64_t> matchTotp(const std::vector<uint8_t>& key, std::string_view code,
                                 int64_t unixSeconds, int window = 1, TotpParams p = {});
std::string otpauthUri(std::string_view issuer, std::string_view account,
                       std::string_view base32Secret, TotpParams p = {});

// PKCE: method "s256" (any case) or "plain".
bool pkceMatches(std::string_view method, std::string_view challenge, std::string_view verifier);
bool pkceMethodKnown(std::string_view method);

std::string percentEncode(std::string_view text);

}  // namespace backend::auth
