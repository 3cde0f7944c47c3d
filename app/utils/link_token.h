// Tokens of the links customers open without signing in: a version 4 UUID's 32 hex digits, then a
// number below 0xFFFFFF in hex, drawn again while three random bytes give the bound or more, so
// every allowed value is equally likely.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace app {

// Fills the buffer with random bytes.
using LinkTokenRandomBytes = std::function<void(void*, std::size_t)>;

// `padSuffix`: the number as six digits; else without leading zeros (1 to 6 digits).
std::string newLinkToken(const LinkTokenRandomBytes& randomBytes, bool padSuffix);

}  // namespace app
