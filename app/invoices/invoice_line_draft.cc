/*
 * Holds one invoice line while it is edited and converts it from and to the document's input.
 * Description, quantity and price live as text in their controllers, and totals and output parse
 * that text anew on each call. The part and service links, the unit and the list price sit beside
 * the text: picks set or clear them, and a description edit drops the links. The stored unit is a
 * hint that goes through `LineItemUnits::infer` together with the text when a line is loaded,
 * labelled or written out.
 */
#include "app/invoices/invoice_line_draft.h"

#include "app/services/parts/part_label.h"
#include "app/utils/line_item_units.h"
#include "app/utils/line_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/utils/field_numbers.h"

namespace app {
namespace {

// Empty or unreadable text counts as zero, which `toInput` treats as no line and `applyPart`
// replaces with 1.
Money parsedOrZero(const std::shared_ptr<ui::TextEditingController>& controller) {
  return parseLineNumber(controller->text()).value_or(Money());
}


// A number as its shortest text, always with a decimal point: 2 → "2.0", 2.5 → "2.5".
std::string plainDecimal(Money value) {
  std::string text = value.toString();
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string formatLoadedQuantity(Money quantity) {
  return formatLineQuantity(quantity, 2);
}

// An empty optional equals none of these strings, so a line without a unit falls through to "Qty".
std::string quantityLabelForUnit(const std::optional<std::string>& unit) {
  if (unit == "hours") return "Hours";
  if (unit == "ea") return "Qty (ea)";
  if (unit == "sqft") return "Sq ft";
  if (unit == "lin ft") return "Lin ft";
  return "Qty";
}

std::string unitPriceLabelForUnit(const std::optional<std::string>& unit) {
  return unit == "hours" ? "Rate / hr" : "Unit Price";
}

Money quickAddHours(const ServiceItem& item) {
  // Only missing hours become 1; a stored zero stays zero.
  return item.laborHours.value_or(Money::fromInt(1));
}

std::shared_ptr<InvoiceLineDraft> InvoiceLineDraft::fromDocumentInput(
    const DocumentLineInput& input) {
  auto draft = std::make_shared<InvoiceLineDraft>();
  draft->descriptionController->setText(input.description);
  draft->quantityController->setText(formatLoadedQuantity(input.quantity));
  draft->unitPriceController->setText(input.unitPrice.toString(2));
  draft->listPrice = input.listPrice;
  draft->discountPercent = input.discountPercent;
  draft->serviceItemId = input.serviceItemId;
  draft->partId = input.partId;
  draft->unit = LineItemUnits::infer(input.description, input.partId, {.unit = input.unit});
  return draft;
}

// Never fails: blank text becomes "Labor", unreadable hours become 1 and an unreadable rate
// becomes `defaultRate`. A caller that wants to refuse bad hours must check them first.
std::shared_ptr<InvoiceLineDraft> InvoiceLineDraft::labor(const std::string& description,
                                                          const std::string& hours,
                                                          const std::string& rate,
                                                          Money defaultRate) {
  auto draft = std::make_shared<InvoiceLineDraft>();
  const std::string text = trimText(description);
  draft->descriptionController->setText(text.empty() ? "Labor" : text);
  draft->quantityController->setText(
      plainDecimal(parseLineNumber(hours).value_or(Money::fromInt(1))));
  draft->unitPriceController->setText(fieldNumber(rate, ui::NumberKind::money).value_or(defaultRate).toString(2));
  draft->unit = "hours";
  return draft;
}

std::shared_ptr<InvoiceLineDraft> InvoiceLineDraft::fromQuickAdd(const ServiceItem& item) {
  auto draft = std::make_shared<InvoiceLineDraft>();
  draft->applyServiceItem(item);
  const Money quantity =
      item.unitType == ServiceUnitType::perHour ? quickAddHours(item) : Money::fromInt(1);
  // Has to follow `applyServiceItem`, which leaves the quantity alone for items not billed by the
  // hour and writes 2 hours as "2.0"; here they become "2".
  draft->quantityController->setText(formatLineQuantity(quantity, 1));
  return draft;
}

// Ignores the description, so a line that `toInput` would leave out can still have a total.
Money InvoiceLineDraft::lineTotal() const {
  return parsedOrZero(quantityController) * fieldNumber(unitPriceController->text(), ui::NumberKind::money).value_or(Money());
}

std::optional<DocumentLineInput> InvoiceLineDraft::toInput() const {
  DocumentLineInput input;
  input.description = trimText(descriptionController->text());
  input.quantity = parsedOrZero(quantityController);
  input.unitPrice = fieldNumber(unitPriceController->text(), ui::NumberKind::money).value_or(Money());
  // A blank description or a quantity of zero or less yields no input, and so does an unreadable
  // quantity. The price is not tested, so zero and negative prices pass.
  if (input.description.empty() || input.quantity <= Money()) return std::nullopt;
  input.partId = partId;
  input.listPrice = listPrice;
  input.discountPercent = discountPercent;
  input.serviceItemId = serviceItemId;
  input.unit = LineItemUnits::infer(input.description, partId, {.unit = unit});
  input.isOptional = false;
  return input;
}

void InvoiceLineDraft::descriptionEdited() {
  partId.reset();
  serviceItemId.reset();
  // Inferred without the old unit as a hint, so the "ea" of a dropped part does not carry over.
  unit = LineItemUnits::infer(descriptionController->text(), std::nullopt);
}

void InvoiceLineDraft::applyPart(const PartsRow& part) {
  descriptionController->setText(catalogPartTitle(part));
  unitPriceController->setText(Money::fromDouble(part.price().value_or(0)).toString(2));
  // Keeps a positive quantity the user typed, so 3 stays 3; empty, unreadable, zero or negative
  // text becomes 1.
  if (parsedOrZero(quantityController) <= Money()) quantityController->setText("1");
  partId = part.id();
  serviceItemId.reset();
  // The list price and discount belong to an earlier pick and would misdescribe the part's own
  // price.
  listPrice.reset();
  discountPercent.reset();
  unit = "ea";
}

void InvoiceLineDraft::applyServiceItem(const ServiceItem& item) {
  descriptionController->setText(item.name);
  unitPriceController->setText(item.basePrice.toString(2));
  // Hourly items overwrite the quantity with their hours; other items keep what was typed.
  if (item.unitType == ServiceUnitType::perHour) {
    quantityController->setText(quickAddHours(item).toString(1));
    unit = "hours";
  } else {
    unit =
        LineItemUnits::infer(item.name, item.partId,
                             {.serviceUnitType = std::string(serviceUnitTypeKey(item.unitType))});
  }
  item.copyListSnapshotTo(listPrice, discountPercent);
  serviceItemId = item.id;
  // Copied even when the item has no part, which clears the link of an earlier pick.
  partId = item.partId;
}

std::optional<std::string> InvoiceLineDraft::resolvedUnit() const {
  return LineItemUnits::infer(descriptionController->text(), partId, {.unit = unit});
}

}  // namespace app
