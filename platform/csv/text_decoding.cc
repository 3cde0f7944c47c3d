/*
 * Reads bytes from left to right, copying each well-formed UTF-8 sequence whole and turning a byte
 * that starts none into the two-byte form of its Latin-1 character. The choice is made anew at
 * each position, so one text may mix both encodings.
 */
#include "platform/csv/text_decoding.h"

#include <cstdint>

namespace csv {

namespace {

// Length of the well-formed UTF-8 sequence at bytes[at], or 0 (overlong forms, surrogates and
// values past U+10FFFF are not well formed).
std::size_t sequenceLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  // These bounds apply to the second byte only, where overlong forms and surrogates show: ED A0 80
  // fails because A0 is above 9F.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before the later bytes are read, so a sequence cut off by the end never reads past it.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string decodeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = sequenceLength(bytes, i);
    if (length) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const auto latin1 = static_cast<std::uint8_t>(bytes[i++]);
    // Bytes below 0x80 were copied above, so two output bytes are enough: E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (latin1 >> 6));
    out += static_cast<char>(0x80 | (latin1 & 0x3F));
  }
  return out;
}

}  // namespace csv
