#include "app/services/estimates/estimate_part_process.h"

#include <cstddef>

#include "app/utils/unicode_text.h"

namespace app {

namespace {

// The length of the dash (hyphen, en or em dash) at `at`, or 0.
std::size_t dashAt(const std::string& text, std::size_t at) {
  if (text.compare(at, 1, "-") == 0) return 1;
  if (text.compare(at, 3, "\xE2\x80\x93") == 0 || text.compare(at, 3, "\xE2\x80\x94") == 0)
    return 3;
  return 0;
}

// Where the first " - " (blanks, a dash, blanks) begins, or the text's end; a no-break or other
// Unicode space is a blank too, as pasted names carry them. A scan rather than a regular
// expression: the standard one recurses per blank and a pasted run of them overflows.
std::size_t separatorAt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t blank = whiteSpaceLengthAt(text, i);
    if (!blank) {
      ++i;
      continue;
    }
    const std::size_t runStart = i;
    for (; blank; blank = whiteSpaceLengthAt(text, i)) i += blank;
    const std::size_t dash = dashAt(text, i);
    if (dash && whiteSpaceLengthAt(text, i + dash)) return runStart;
  }
  return text.size();
}

bool hasLabour(const ServiceItem& item) {
  return item.laborHours && *item.laborHours > Money();
}

}  // namespace

std::optional<std::string> EstimatePartProcess::_partNumberToken(const std::string& text) {
  const std::string trimmed = trimText(text);
  if (codePoints(trimmed).size() < 4) return std::nullopt;
  const std::string token = toLowerText(trimText(trimmed.substr(0, separatorAt(trimmed))));
  if (codePoints(token).size() < 4) return std::nullopt;
  return token;
}

std::optional<ServiceItem> EstimatePartProcess::find(
    const std::string& partText, std::optional<std::int64_t> partId,
    const std::vector<ServiceItem>& pricebookItems) {
  if (pricebookItems.empty()) return std::nullopt;
  if (partId) {
    for (const auto& item : pricebookItems)
      if (item.partId == partId && hasLabour(item)) return item;
  }
  const auto token = _partNumberToken(partText);
  if (!token) return std::nullopt;
  for (const auto& item : pricebookItems) {
    if (!hasLabour(item)) continue;
    const std::string haystack = toLowerText(item.name + " " + item.description.value_or(""));
    if (haystack.find(*token) != std::string::npos) return item;
  }
  return std::nullopt;
}

}  // namespace app
