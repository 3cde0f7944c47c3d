// Standard Base64 (RFC 4648, "+" and "/", "=" padding), as JSON bodies carry file bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64Encode(std::string_view bytes);

// Strict: whole groups of four, padding only at the end, no white space or other characters.
// None when the text is not Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace base
