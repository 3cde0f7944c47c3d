// One editable line of the invoice editor, and how it turns into a stored line and back. Its
// values live in the texts of its fields and are read from them when needed, so what the user
// sees is what is saved. The line owns its controllers: they go with the last reference to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/document_line_input.h"
#include "app/models/service_item.h"
#include "app/utils/money.h"
#include "engine/core/text_input.h"

namespace app {

class InvoiceLineDraft {
 public:
  // A stored line (an invoice's item or a job's draft line) as a draft.
  static std::shared_ptr<InvoiceLineDraft> fromDocumentInput(const DocumentLineInput& input);
  // What "Add labor" adds: a blank description is "Labor", hours that are no number 1, a rate that
  // is no number the default rate.
  static std::shared_ptr<InvoiceLineDraft> labor(const std::string& description,
                                                 const std::string& hours, const std::string& rate,
                                                 Money defaultRate);
  // A pricebook item added from the quick-add sheet: its hours (per-hour items) or 1.
  static std::shared_ptr<InvoiceLineDraft> fromQuickAdd(const ServiceItem& item);

  // Quantity × unit price from the trimmed texts, each 0 when it is no number; unrounded.
  Money lineTotal() const;
  // The line to save; none when the description is blank or the quantity is not above 0.
  std::optional<DocumentLineInput> toInput() const;
  // A description typed by hand: the line no longer comes from a part or an item, and its unit
  // follows the words. A list price and discount stay.
  void descriptionEdited();
  void applyPart(const PartsRow& part);
  void applyServiceItem(const ServiceItem& item);
  // The unit shown with the quantity: the stored one, "ea" for a part, else from the words.
  std::optional<std::string> resolvedUnit() const;

  std::shared_ptr<ui::TextEditingController> descriptionController =
      ui::TextEditingController::create();
  std::shared_ptr<ui::TextEditingController> quantityController =
      ui::TextEditingController::create("1");
  std::shared_ptr<ui::TextEditingController> unitPriceController =
      ui::TextEditingController::create();
  std::optional<Money> listPrice;
  std::optional<Money> discountPercent;
  std::optional<std::int64_t> serviceItemId;
  std::optional<std::int64_t> partId;
  std::optional<std::string> unit;
};

using InvoiceLines = std::vector<std::shared_ptr<InvoiceLineDraft>>;

// A loaded quantity: whole without decimals ("3"), otherwise two decimals ("1.50").
std::string formatLoadedQuantity(Money quantity);
// The quantity field's label for a unit: "Hours", "Qty (ea)", "Sq ft", "Lin ft", else "Qty".
std::string quantityLabelForUnit(const std::optional<std::string>& unit);
// "Rate / hr" for hours, else "Unit Price".
std::string unitPriceLabelForUnit(const std::optional<std::string>& unit);
// Hours of a per-hour item as the quick-add sheet counts them: its labour hours, 1 when none.
Money quickAddHours(const ServiceItem& item);

}  // namespace app
