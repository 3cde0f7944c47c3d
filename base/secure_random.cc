/*
 * Fills buffers from getrandom and builds 64-bit values and UUID text from them. uuidV4 draws the
 * 16 bytes and leaves the formatting to uuidV4Of, which draws nothing, so equal bytes give equal
 * text.
 */
#include "base/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace base {

void secureRandomBytes(void* data, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    // May return fewer bytes than asked for, so the loop goes on with the rest.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::uint64_t secureRandom64() {
  std::uint64_t v = 0;
  secureRandomBytes(&v, sizeof v);
  return v;
}

std::string uuidV4Of(std::array<std::uint8_t, 16> b) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // Keeps the low six bits: 0xff becomes 0xbf and 0x4d becomes 0x8d.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before these bytes group the 32 digits as 8-4-4-4-12, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0F]);
  }
  return s;
}

std::string uuidV4() {
  std::array<std::uint8_t, 16> b{};
  secureRandomBytes(b.data(), b.size());
  return uuidV4Of(b);
}

}  // namespace base
