// The lines of the invoice editor and what the screen does with them: the pricebook and catalog
// parts they are picked from (loaded once, searched in memory), suggestions while a description is
// typed, the parts search, adding, picking and removing lines, the lines to save, and the sums the
// tax works from. No widgets here, so the line logic is tested on its own.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/invoices/invoice_line_draft.h"
#include "app/services/tax/tax_service.h"

namespace app {

// The pricebook and the active catalog parts as loaded, in their loaded order. What a search
// reads of each is taken out once here rather than on every keystroke.
class InvoiceLineCatalog {
 public:
  InvoiceLineCatalog() = default;
  InvoiceLineCatalog(std::vector<ServiceItem> pricebook, std::vector<PartsRow> parts);

  const std::vector<ServiceItem>& pricebook() const { return pricebook_; }
  const std::vector<PartsRow>& parts() const { return parts_; }

  // What a part's search and its row read.
  struct PartEntry {
    std::optional<std::string> description;
    std::optional<std::string> mfgPartNumber;
    std::optional<std::string> partNumber;
    std::optional<std::string> barcode;
    std::string label;  // as lines and rows name it
    Money price;        // 0 when it has none
  };
  const std::vector<PartEntry>& partEntries() const { return partEntries_; }
  // "name category", lower case, per pricebook item.
  const std::vector<std::string>& itemTexts() const { return itemTexts_; }

  // The relevance of the part at `index` for a query.
  int score(std::size_t index, std::string_view query) const;

 private:
  std::vector<ServiceItem> pricebook_;
  std::vector<PartsRow> parts_;
  std::vector<PartEntry> partEntries_;
  std::vector<std::string> itemTexts_;
};

inline constexpr std::size_t kMaxInvoiceSuggestions = 8;

// Up to 8 pricebook items whose "name category" holds the description, in pricebook order; none
// for a description under two characters or a line taken from the pricebook.
std::vector<std::size_t> matchingPricebook(const InvoiceLineCatalog& catalog,
                                           std::string_view description, bool fromPricebook);
// Up to 8 parts, best first; none for a description under two characters or a line taken from a
// part. Indexes into the catalog's parts.
std::vector<std::size_t> matchingParts(const InvoiceLineCatalog& catalog,
                                       std::string_view description, bool fromPart);
// The parts search sheet: every part in order for a blank query, else the matches best first.
std::vector<std::size_t> searchParts(const InvoiceLineCatalog& catalog, std::string_view query);

class InvoiceLineEditor {
 public:
  // One empty line.
  InvoiceLineEditor();

  InvoiceLines& lines() { return lines_; }
  const InvoiceLines& lines() const { return lines_; }
  const std::shared_ptr<const InvoiceLineCatalog>& catalog() const { return catalog_; }
  // Whether the pricebook has loaded; the quick-add link waits for it.
  bool pricebookLoaded() const { return pricebookLoaded_; }
  void setPricebook(std::vector<ServiceItem> items);
  void setParts(std::vector<PartsRow> parts);

  InvoiceLineDraft& addLine(std::shared_ptr<InvoiceLineDraft> line);
  InvoiceLineDraft& addBlankLine();
  // The last line stays; false when nothing was removed.
  bool removeLine(std::size_t position);
  bool removeLine(const InvoiceLineDraft* line);
  // Lines loaded from an invoice or a job; none loaded leaves one empty line.
  void replaceLines(const std::vector<DocumentLineInput>& inputs);

  // Sum of the totals of the lines to save, unrounded (saturating on absurd input).
  Money subtotal() const;
  // One hint per line to save whose total is above 0, in order.
  std::vector<TaxableLineHint> taxableLineHints() const;
  // The lines to save, in order; blank descriptions and quantities not above 0 are left out.
  std::vector<DocumentLineInput> linesToSave() const;

 private:
  InvoiceLines lines_;
  std::shared_ptr<const InvoiceLineCatalog> catalog_;
  bool pricebookLoaded_ = false;
};

// The pre-tax amount the tax works from: the lines' sum with line items on, else the lump-sum
// amount's text (0 when it is no number).
Money invoiceSubtotal(bool useLineItems, const InvoiceLineEditor& lines,
                      const std::string& amountText);
// The lines' hints with line items on; none for a lump sum, so all of it is taxable.
std::vector<TaxableLineHint> invoiceTaxableHints(bool useLineItems, const InvoiceLineEditor& lines);

}  // namespace app
