// Random bytes from the operating system (getrandom), for keys that must not be guessed or
// repeated across devices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// Fills [data, data + size) from the kernel's random source; throws std::system_error when
// it cannot be read.
void secureRandomBytes(void* data, std::size_t size);

std::uint64_t secureRandom64();

// A version 4 (random) UUID in its lower-case text form, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuidV4();

// The same from 16 given bytes (the version and variant bits are set here).
std::string uuidV4Of(std::array<std::uint8_t, 16> bytes);

}  // namespace base
