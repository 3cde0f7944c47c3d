/*
 * Joins a UUID without its dashes to a random hex number, both drawn from the caller's byte
 * source.
 */
#include "app/utils/link_token.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "base/secure_random.h"

namespace app {

std::string newLinkToken(const LinkTokenRandomBytes& randomBytes, bool padSuffix) {
  std::array<std::uint8_t, 16> uuidBytes{};
  randomBytes(uuidBytes.data(), uuidBytes.size());
  std::string token;
  for (char c : base::uuidV4Of(uuidBytes))
    if (c != '-') token += c;
  std::uint32_t suffix = 0;
  do {
    std::array<std::uint8_t, 3> b{};
    randomBytes(b.data(), b.size());
    // Three bytes reach at most 0xFFFFFF, so just that value is redrawn; 0x001A2B prints as
    // "001a2b" padded, "1a2b" otherwise.
    suffix = (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
  } while (suffix >= 0xFFFFFF);
  char hex[8];
  std::snprintf(hex, sizeof hex, padSuffix ? "%06x" : "%x", static_cast<unsigned>(suffix));
  return token + hex;
}

}  // namespace app
