/*
 * Derives a UUID from a namespace and a name: the namespace text is parsed to 16 bytes, hashed
 * with SHA-1 together with the name, and the marked digest is written as hex.
 */
#include "base/uuid.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace base {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::array<std::uint8_t, 16> uuidBytes(std::string_view text) {
  std::array<std::uint8_t, 16> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      // At most 10 bytes are stored by the last dash, so leaving here always ends in the throw
      // below.
      if (text[i] != '-') break;
      continue;
    }
    const int hi = hexValue(text[i]);
    const int lo = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    // The n == 16 test keeps overlong text from writing past the array.
    if (hi < 0 || lo < 0 || n == 16) throw std::invalid_argument("not a UUID");
    out[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    ++i;
  }
  if (n != 16 || text.size() != 36) throw std::invalid_argument("not a UUID");
  return out;
}

}  // namespace

std::string uuidV5(std::string_view nameSpace, std::string_view name) {
  // Parsed before the checksum is allocated, so a throw leaks nothing.
  const auto ns = uuidBytes(nameSpace);
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sum, ns.data(), ns.size());
  g_checksum_update(sum, reinterpret_cast<const guchar*>(name.data()),
                    static_cast<gssize>(name.size()));
  std::array<std::uint8_t, 20> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(sum, digest.data(), &length);
  g_checksum_free(sum);

  // The high half of byte 6 becomes the version, 5, and the top two bits of byte 8 become binary
  // 10: 0xff turns into 0x5f and 0xbf.
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0f) | 0x50);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  // Only 16 of the 20 digest bytes are used.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

}  // namespace base
