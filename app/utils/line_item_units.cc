/*
 * Chooses the unit word for a document line by the first rule that gives one, from the line's own
 * unit down to words in its description, and prints quantities with one or two decimals.
 */
#include "app/utils/line_item_units.h"

#include "app/utils/unicode_text.h"

namespace app {

std::optional<std::string> LineItemUnits::infer(std::string_view description,
                                                std::optional<std::int64_t> partId,
                                                const InferOptions& options) {
  if (options.unit) {
    std::string own = trimText(*options.unit);
    if (!own.empty()) return own;
  }
  // A part is counted in pieces whatever its description says.
  if (partId) return "ea";
  // An unknown type is no error; it falls through to the description.
  if (const auto& type = options.serviceUnitType) {
    if (*type == "per_hour") return "hours";
    if (*type == "per_unit" || *type == "flat") return "ea";
    if (*type == "per_sqft") return "sqft";
    if (*type == "per_linft") return "lin ft";
  }
  const std::string lower = toLowerText(description);
  // These match anywhere in the text, so "hours" and "$85/HR" both count.
  for (const char* word : {"labor", "/hr", "hour"}) {
    if (lower.find(word) != std::string::npos) return "hours";
  }
  return std::nullopt;
}

std::string LineItemUnits::formatQuantity(const std::optional<std::string>& unit, Money quantity) {
  std::string text = formatNumber(quantity);
  if (unit) {
    std::string word = trimText(*unit);
    if (!word.empty()) text += " " + word;
  }
  return text;
}

std::string LineItemUnits::formatNumber(Money value) {
  if (value == value.roundedTo(0)) return value.toString(1);
  // Rounding comes before the zero is judged: 2.999 becomes "3.00" and so prints as "3.0", while
  // 2.25 keeps both digits.
  std::string two = value.toString(2);
  return two.back() == '0' ? value.toString(1) : two;
}

}  // namespace app
