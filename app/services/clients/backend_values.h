// Values the client services write into the backend's rows.
#pragma once

#include <cctype>
#include <optional>
#include <string>

#include "app/utils/text_format.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// Trimmed text, null when blank; upper-cased on request (VINs, plates).
inline base::Json textOrNull(const std::optional<std::string>& text, bool upperCase = false) {
  std::string value = trimmedText(text);
  if (value.empty()) return base::Json();
  if (upperCase)
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return value;
}

template <typename Number>
base::Json numberOrNull(const std::optional<Number>& value) {
  return value ? base::Json(*value) : base::Json();
}

// Now, UTC, as the rows' timestamps carry it.
inline std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}

}  // namespace app
