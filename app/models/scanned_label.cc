/*
 * Splits a photo's raw text into clean lines and folds several readings into one. lines() does the
 * splitting, and both preview() and merge() build on its result, so they see the same trimmed,
 * non-empty lines. merge() first drops readings with nothing usable, then picks the barcode and
 * gathers the text in two separate passes over the rest.
 */
#include "app/models/scanned_label.h"

#include <unordered_set>

#include "app/models/receipt_cost.h"
#include "app/utils/unicode_text.h"

namespace app {

std::vector<std::string> ScannedLabel::lines() const {
  std::vector<std::string> out;
  if (!text) return out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text->find('\n', at);
    std::string line = trimText(std::string_view(*text).substr(
        at, end == std::string::npos ? std::string::npos : end - at));
    if (!line.empty()) out.push_back(std::move(line));
    // The piece after the last newline is handled before leaving, so "A\nB" gives both lines.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

bool ScannedLabel::hasBarcode() const {
  return barcode && !trimText(*barcode).empty();
}
bool ScannedLabel::hasText() const {
  return text && !trimText(*text).empty();
}

std::string ScannedLabel::preview() const {
  const auto all = lines();
  std::string out;
  for (std::size_t i = 0; i < all.size() && i < 4; ++i) {
    if (i > 0) out += " \u00b7 ";
    out += all[i];
  }
  return out;
}

ScannedLabel ScannedLabel::merge(const std::vector<ScannedLabel>& labels) {
  std::vector<const ScannedLabel*> kept;
  // Pointers into the caller's vector, valid because it does not change during this call.
  for (const auto& l : labels)
    if (!l.isEmpty()) kept.push_back(&l);
  ScannedLabel merged{.barcode = std::nullopt, .text = std::nullopt, .pages = 0};
  if (kept.empty()) return merged;

  for (const ScannedLabel* l : kept) {
    // A receipt's barcode is the shop's, never the part's.
    if (l->hasBarcode() && !ReceiptCost::isReceipt(l->text.value_or(""))) {
      merged.barcode = trimText(*l->barcode);
      break;
    }
  }
  std::unordered_set<std::string> seen;
  std::string text;
  for (const ScannedLabel* l : kept) {
    for (const std::string& line : l->lines()) {
      // The lower-case form is only the key for spotting repeats; the line itself is added as it
      // was first written.
      if (!seen.insert(toLowerText(line)).second) continue;
      if (!text.empty()) text += '\n';
      text += line;
    }
  }
  if (!text.empty()) merged.text = std::move(text);
  // Counts the readings kept, including one that added no new line.
  merged.pages = static_cast<int>(kept.size());
  return merged;
}

}  // namespace app
