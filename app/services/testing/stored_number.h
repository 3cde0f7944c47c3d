// What a form's save left in the backend, in the shape the number sweep compares: a query picks
// the column as text named "v".
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "engine/testing/form_sweep.h"

namespace app::testing {

// The first row's "v" read as a number, none when it is null; no result without a row.
inline std::optional<ui::testing::SavedNumber> storedNumber(const base::Json& rows) {
  if (rows.empty()) return std::nullopt;
  const base::Json& v = rows.at(0).at("v");
  return ui::testing::SavedNumber{
      v.is_null() ? std::nullopt : std::optional<double>(std::stod(v.get<std::string>()))};
}

}  // namespace app::testing
