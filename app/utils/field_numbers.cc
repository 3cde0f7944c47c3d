/*
 * Reads the text with ui::readNumber and turns a successful result into Money.
 */
#include "app/utils/field_numbers.h"

namespace app {

std::optional<Money> fieldNumber(std::string_view text, ui::NumberKind kind) {
  const auto value = ui::readNumber(text, kind);
  if (!value) return std::nullopt;
  return Money::fromDouble(*value);
}

}  // namespace app
