#include "app/services/estimates/estimate_part_process.h"

#include <regex>

#include "app/utils/unicode_text.h"

namespace app {

namespace {

bool hasLabour(const ServiceItem& item) {
  return item.laborHours && *item.laborHours > Money();
}

}  // namespace

std::optional<std::string> EstimatePartProcess::_partNumberToken(const std::string& text) {
  const std::string trimmed = trimText(text);
  if (codePoints(trimmed).size() < 4) return std::nullopt;
  // Byte-wise: each dash is matched as its whole UTF-8 sequence.
  static const std::regex separator("\\s+(-|\xE2\x80\x93|\xE2\x80\x94)\\s+");
  std::smatch match;
  std::string first = trimmed;
  if (std::regex_search(trimmed, match, separator)) first = trimmed.substr(0, match.position(0));
  const std::string token = toLowerText(trimText(first));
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
