// What a form's number field holds, read as the field reads it (engine/widgets/number_field.h),
// so that a line's total and its save agree with what the field accepted: "$1,250.50" in a money
// field is 1250.50, "8.25%" in a percent field is 8.25.
#pragma once

#include <optional>
#include <string_view>

#include "app/utils/money.h"
#include "engine/widgets/number_field.h"

namespace app {

// None when the field's kind cannot read the text (blank included).
std::optional<Money> fieldNumber(std::string_view text, ui::NumberKind kind);

}  // namespace app
