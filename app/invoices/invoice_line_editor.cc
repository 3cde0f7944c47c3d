/*
 * Keeps the draft lines of an invoice beside a read-only catalog of pricebook items and parts, and
 * works out suggestions, sums and the lines to save from the two. Searches return indexes into the
 * catalog they were given, so a result belongs to that catalog and not to the one a later
 * setPricebook() or setParts() puts in its place. Subtotal, tax hints and save all go through each
 * draft's toInput(), which keeps them agreed on which lines count. Construction, removeLine() and
 * replaceLines() each leave at least one line.
 */
#include "app/invoices/invoice_line_editor.h"

#include <numeric>
#include <utility>

#include "app/backend/sqlite/part_search.h"
#include "app/services/parts/part_label.h"
#include "app/utils/field_numbers.h"
#include "app/utils/line_numbers.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Counts characters, not bytes: "é" takes two bytes in UTF-8 but is one character, so it is still
// too short. Callers trim first, so " b " is too short as well.
bool longEnough(const std::string& text) {
  return codePoints(text).size() > 1;
}

std::vector<std::size_t> rankParts(const InvoiceLineCatalog& catalog, std::string_view query,
                                   std::size_t limit) {
  // Positions are ranked instead of rows, so no PartsRow is copied or moved. They start in loaded
  // order.
  std::vector<std::size_t> all(catalog.parts().size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return PartSearch::rank(
      std::move(all), query, [&](std::size_t i) { return catalog.score(i, query); }, limit);
}

}  // namespace

InvoiceLineCatalog::InvoiceLineCatalog(std::vector<ServiceItem> pricebook,
                                       std::vector<PartsRow> parts)
    : pricebook_(std::move(pricebook)), parts_(std::move(parts)) {
  // The loops read the members, since the parameters have been moved from by now.
  itemTexts_.reserve(pricebook_.size());
  // matchingPricebook() lower-cases its query the same way; the two must stay alike for find() to
  // match. The space lets "flush brakes" hit the item "Flush" in the category "Brakes".
  for (const auto& item : pricebook_)
    itemTexts_.push_back(toLowerText(item.name + " " + item.category));
  partEntries_.reserve(parts_.size());
  // One entry per part in the same order, so an index means the same part in parts_ and
  // partEntries_; score() depends on it.
  for (const auto& part : parts_)
    partEntries_.push_back({part.description(), part.mfgPartNumber(), part.partNumber(),
                            part.barcode(), catalogPartTitle(part),
                            Money::fromDouble(part.price().value_or(0))});
}

int InvoiceLineCatalog::score(std::size_t index, std::string_view query) const {
  const PartEntry& e = partEntries_[index];
  return PartSearch::score(e.description, e.mfgPartNumber, e.partNumber, query,
                           {.barcode = e.barcode});
}

std::vector<std::size_t> matchingPricebook(const InvoiceLineCatalog& catalog,
                                           std::string_view description, bool fromPricebook) {
  std::vector<std::size_t> out;
  const std::string query = toLowerText(trimText(description));
  // The length check also keeps out the empty query, which find() would report in every text.
  if (!longEnough(query) || catalog.pricebook().empty() || fromPricebook) return out;
  const auto& texts = catalog.itemTexts();
  for (std::size_t i = 0; i < texts.size() && out.size() < kMaxInvoiceSuggestions; ++i)
    if (texts[i].find(query) != std::string::npos) out.push_back(i);
  return out;
}

std::vector<std::size_t> matchingParts(const InvoiceLineCatalog& catalog,
                                       std::string_view description, bool fromPart) {
  const std::string query = trimText(description);
  if (!longEnough(query) || catalog.parts().empty() || fromPart) return {};
  return rankParts(catalog, query, kMaxInvoiceSuggestions);
}

std::vector<std::size_t> searchParts(const InvoiceLineCatalog& catalog, std::string_view query) {
  return rankParts(catalog, query, catalog.parts().size());
}

// The catalog starts empty, not null, because setPricebook() and setParts() each read the other
// half from the current one.
InvoiceLineEditor::InvoiceLineEditor() : catalog_(std::make_shared<InvoiceLineCatalog>()) {
  addBlankLine();
}

// Builds a new catalog instead of changing the shared one, so whoever still holds the old pointer
// can go on using its rows and indexes.
void InvoiceLineEditor::setPricebook(std::vector<ServiceItem> items) {
  catalog_ = std::make_shared<InvoiceLineCatalog>(std::move(items), catalog_->parts());
  pricebookLoaded_ = true;
}

void InvoiceLineEditor::setParts(std::vector<PartsRow> parts) {
  catalog_ = std::make_shared<InvoiceLineCatalog>(catalog_->pricebook(), std::move(parts));
}

// The line must not be null. The reference is to the draft itself, not to its slot in the vector,
// so it survives later additions that move the slots.
InvoiceLineDraft& InvoiceLineEditor::addLine(std::shared_ptr<InvoiceLineDraft> line) {
  lines_.push_back(std::move(line));
  return *lines_.back();
}

InvoiceLineDraft& InvoiceLineEditor::addBlankLine() {
  return addLine(std::make_shared<InvoiceLineDraft>());
}

bool InvoiceLineEditor::removeLine(std::size_t position) {
  if (lines_.size() < 2 || position >= lines_.size()) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

// The pointer is only compared, not followed. Removal goes through the position overload, so the
// last line is kept here too.
bool InvoiceLineEditor::removeLine(const InvoiceLineDraft* line) {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].get() == line) return removeLine(i);
  return false;
}

void InvoiceLineEditor::replaceLines(const std::vector<DocumentLineInput>& inputs) {
  lines_.clear();
  for (const auto& input : inputs) addLine(InvoiceLineDraft::fromDocumentInput(input));
  if (lines_.empty()) addBlankLine();
}

// A draft the save leaves out (no description, no quantity) counts in no sum either, and each
// line counts in cents as the stored invoice sums it, so the totals and tax shown are the stored
// ones.
Money InvoiceLineEditor::subtotal() const {
  Money sum;
  for (const auto& line : lines_)
    if (const auto input = line->toInput()) sum = saturatingAdd(sum, input->centsAmount());
  return sum;
}

// Credits count in the subtotal but give no hint, so the hints can add up to more: lines of 100,
// 50 and -30 give hints of 150 and a subtotal of 120.
std::vector<TaxableLineHint> InvoiceLineEditor::taxableLineHints() const {
  std::vector<TaxableLineHint> out;
  for (const auto& line : lines_) {
    const auto input = line->toInput();
    if (input && input->centsAmount() > Money())
      out.push_back({.isPart = line->partId.has_value(), .total = input->centsAmount()});
  }
  return out;
}

std::vector<DocumentLineInput> InvoiceLineEditor::linesToSave() const {
  std::vector<DocumentLineInput> out;
  for (const auto& line : lines_)
    if (auto input = line->toInput()) out.push_back(std::move(*input));
  return out;
}

Money invoiceSubtotal(bool useLineItems, const InvoiceLineEditor& lines,
                      const std::string& amountText) {
  if (useLineItems) return lines.subtotal();
  return fieldNumber(amountText, ui::NumberKind::money).value_or(Money());
}

// An empty result can also come with line items on, when no line to save is above 0.
std::vector<TaxableLineHint> invoiceTaxableHints(bool useLineItems,
                                                 const InvoiceLineEditor& lines) {
  if (!useLineItems) return {};
  return lines.taxableLineHints();
}

}  // namespace app
