// Small helpers for statement arguments.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/sqlite/database.h"

namespace app {

// The text without surrounding white space; a missing text gives the empty text.
inline std::string trimBlank(const std::optional<std::string>& text) {
  if (!text) return "";
  auto first = text->find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return "";
  auto last = text->find_last_not_of(" \t\n\r\f\v");
  return text->substr(first, last - first + 1);
}

}  // namespace app
