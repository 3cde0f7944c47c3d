// The text getters' rule for one value, for code that reads a row's values in place.
#pragma once

#include <optional>
#include <string_view>

#include "platform/sqlite/database.h"

namespace app {

// Null gives none, text itself; another kind raises RowTypeError for the column.
std::optional<std::string_view> textOrNullOf(const sqlite::Value& v, std::string_view column);

}  // namespace app
