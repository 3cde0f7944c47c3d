/*
 * Picks a labour item from a pricebook for a part, first by the part's id and then by a part
 * number cut from its text. The id link is tried over the whole list before names are looked at,
 * and a link to an item without labour hours falls through to the text match. No state is kept,
 * and list order decides between several matches.
 */
#include "app/estimates/estimate_part_process.h"

#include "app/utils/unicode_text.h"

namespace app {
namespace {

bool hasLaborHours(const ServiceItem& item) {
  return item.laborHours && *item.laborHours > Money();
}

// The length of the dash at `at` (hyphen, en dash, em dash), 0 when there is none.
std::size_t dashAt(std::string_view text, std::size_t at) {
  if (text.compare(at, 1, "-") == 0) return 1;
  if (text.compare(at, 3, "\u2013") == 0 || text.compare(at, 3, "\u2014") == 0) return 3;
  return 0;
}

bool isBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where the first blanks–dash–blanks separator begins, or npos.
std::size_t separatorAt(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isBlankByte(text[i])) continue;
    std::size_t j = i;
    while (j < text.size() && isBlankByte(text[j])) ++j;
    const std::size_t dash = j < text.size() ? dashAt(text, j) : 0;
    // In "AB-1234 - Pump" the hyphen at 2 has no blank before it and is passed over; the blank at
    // 7 is followed by a dash at 8 and a blank at 9, so 7 is returned.
    if (dash > 0 && j + dash < text.size() && isBlankByte(text[j + dash])) return i;
    i = j - 1;
  }
  return std::string_view::npos;
}

std::size_t codePointCount(std::string_view text) {
  return codePoints(text).size();
}

}  // namespace

std::optional<std::string> EstimatePartProcess::partNumberToken(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (codePointCount(trimmed) < 4) return std::nullopt;
  const std::string_view whole(trimmed);
  const std::string token = toLowerText(trimText(whole.substr(0, separatorAt(whole))));
  // Checked again after the cut: "AB - Pump" passes the first test with 9 characters but leaves
  // only "ab".
  if (codePointCount(token) < 4) return std::nullopt;
  return token;
}

std::optional<ServiceItem> EstimatePartProcess::find(std::string_view partText,
                                                     std::optional<std::int64_t> partId,
                                                     const std::vector<ServiceItem>& items) {
  if (items.empty()) return std::nullopt;
  if (partId) {
    for (const auto& item : items)
      if (item.partId == partId && hasLaborHours(item)) return item;
  }
  const auto token = partNumberToken(partText);
  if (!token) return std::nullopt;
  for (const auto& item : items) {
    if (!hasLaborHours(item)) continue;
    const std::string text = toLowerText(item.name + " " + item.description.value_or(""));
    if (text.find(*token) != std::string::npos) return item;
  }
  return std::nullopt;
}

}  // namespace app
