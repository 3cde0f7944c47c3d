/*
 * Takes the first of description and part number that still holds text after trimming, so one made
 * only of blanks counts as missing.
 */
#include "app/services/parts/part_label.h"

#include "app/utils/unicode_text.h"

namespace app {

std::string catalogPartTitle(const PartsRow& part) {
  const std::string description = trimText(part.description().value_or(""));
  if (!description.empty()) return description;
  const std::string number = trimText(part.partNumber().value_or(""));
  if (!number.empty()) return number;
  return "Part #" + std::to_string(part.id());
}

}  // namespace app
