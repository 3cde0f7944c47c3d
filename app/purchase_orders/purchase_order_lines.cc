/*
 * Turns typed line fields, catalog parts and supplier rows into the text and values a purchase
 * order uses, without keeping state between calls. Typed lines go through keptPurchaseOrderLines,
 * which gets each description from purchaseOrderLineDescription; a chosen part goes through
 * partLineFill, which joins number and description by itself.
 */
#include "app/purchase_orders/purchase_order_lines.h"

#include "app/utils/line_numbers.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "engine/widgets/number_field.h"

namespace app {

namespace {

std::string nonEmptyOr(const std::optional<std::string>& text) { return text ? *text : ""; }

}  // namespace

std::string purchaseOrderLineDescription(const std::string& partNumber,
                                         const std::string& description) {
  // Trimming comes first, so a field of blanks counts as empty below.
  const std::string number = trimmedText(partNumber);
  const std::string text = trimmedText(description);
  if (number.empty()) return text;
  if (text.empty()) return number;
  // Lower case serves the search only; the text goes out with the case it was typed in.
  if (toLowerText(text).find(toLowerText(number)) != std::string::npos) return text;
  return number + " — " + text;
}

std::vector<PurchaseOrderLineInput> keptPurchaseOrderLines(
    const std::vector<PurchaseOrderLineFields>& lines) {
  std::vector<PurchaseOrderLineInput> kept;
  for (const auto& line : lines) {
    PurchaseOrderLineInput input{
        .description = purchaseOrderLineDescription(line.partNumber, line.description),
        .quantity = ui::readNumber(line.quantity, ui::NumberKind::quantity).value_or(0),
        .unitPrice = ui::readNumber(line.unitPrice, ui::NumberKind::money),
        .partId = line.partId};
    // The negated test also drops a quantity that is NaN, which "quantity <= 0" would let through.
    if (input.description.empty() || !(input.quantity > 0)) continue;
    kept.push_back(std::move(input));
  }
  return kept;
}

PartLineFill partLineFill(const PartsRow& part) {
  // An empty part number counts like an absent one, so the maker's number steps in for both.
  std::string number = nonEmptyOr(part.partNumber());
  if (number.empty()) number = nonEmptyOr(part.mfgPartNumber());
  const std::string description = trimmedText(part.description());
  PartLineFill fill{.partNumber = number};
  if (number.empty()) {
    fill.description = description;
  } else if (description.empty()) {
    fill.description = number;
  } else {
    fill.description = number + " — " + description;
  }
  // A cost of 0 leaves the price unset instead of writing "0.00"; a cost of 4.5 is written as
  // "4.50".
  if (const auto cost = part.cost(); cost && *cost > 0) {
    fill.unitPrice = Money::fromDouble(*cost).toString(2);
  }
  return fill;
}

std::string partResultTitle(const PartsRow& part) {
  if (auto n = part.partNumber(); n && !n->empty()) return *n;
  if (auto n = part.mfgPartNumber(); n && !n->empty()) return *n;
  return "Part";
}

std::string partResultTrailing(const PartsRow& part) {
  // A cost of 0 is still shown here, as "$0.00", though partLineFill fills in no price for it.
  if (const auto cost = part.cost()) return "$" + Money::fromDouble(*cost).toString(2);
  return part.sourcing() == "make" ? "Make" : "Buy";
}

std::optional<std::int64_t> partSupplierToSelect(const std::vector<PartSuppliersRow>& rows,
                                                 const std::vector<SupplierRow>& suppliers) {
  if (rows.empty()) return std::nullopt;
  // The first row stands unless a preferred one turns up; an unset preference counts as not
  // preferred.
  const PartSuppliersRow* chosen = &rows.front();
  for (const auto& row : rows) {
    if (row.preferred().value_or(false)) {
      chosen = &row;
      break;
    }
  }
  const std::int64_t wanted = chosen->supplierId();
  // Only the chosen supplier is looked up, with no second choice: rows for 9 (preferred) and 1
  // against offered suppliers 1 and 2 give nothing, not 1.
  for (const auto& supplier : suppliers) {
    if (supplier.id() == wanted) return wanted;
  }
  return std::nullopt;
}

std::string supplierLabel(const SupplierRow& supplier) {
  if (auto name = supplier.supplierName(); name && !name->empty()) return *name;
  return "Supplier " + std::to_string(supplier.id());
}

std::string expectedDeliveryText(const base::DateTime& day) {
  return std::to_string(day.month()) + "/" + std::to_string(day.day()) + "/" +
         std::to_string(day.year());
}

}  // namespace app
