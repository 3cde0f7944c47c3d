/*
 * Turns stored rows, catalog parts and pricebook items into the texts of a line's fields, and
 * reads the numbers back from those texts when they are needed. Where a markup is worked out from
 * unitPrice(), the price text has to be written first, because unitPrice() parses that text. Later
 * edits run one way at a time: syncMarkupFromPrice() rewrites the markup after a price edit,
 * recalcPriceFromMarkup() the price after a cost or markup edit. toInput() and fromItem() belong
 * together: the labour wording one puts into the description is what the other looks for.
 */
#include "app/estimates/estimate_line_draft.h"

#include <utility>

#include "app/services/parts/parts_pricing.h"
#include "app/utils/field_numbers.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

const Money kHundred = Money::fromInt(100);

Money parsedOr(const std::shared_ptr<ui::TextEditingController>& controller, Money fallback) {
  return parseLineNumber(controller->text()).value_or(fallback);
}

// Keeps an absent value apart from 0, so callers can fall back only when nothing was stored.
std::optional<Money> moneyOf(std::optional<double> value) {
  if (!value) return std::nullopt;
  return Money::fromDouble(*value);
}

bool isBlank(const std::string& text) {
  return trimText(text).empty();
}

}  // namespace

// The check also keeps the division from meeting a zero cost. A price below cost gives a negative
// markup: 15 against 20 is −25.
std::optional<Money> markupOnCost(Money price, Money cost) {
  if (cost <= Money()) return std::nullopt;
  return Money::divide((price - cost) * kHundred, cost, Money::kPlaces);
}

EstimateLineDraft::EstimateLineDraft(EstimateLineKind kind) : kind(kind) {}

std::shared_ptr<EstimateLineDraft> EstimateLineDraft::labor(Money quantity, Money rate,
                                                            std::string description) {
  auto line = std::make_shared<EstimateLineDraft>(EstimateLineKind::labor);
  line->descriptionController->setText(std::move(description));
  line->qtyController->setText(formatLineQuantity(quantity, 1));
  line->unitPriceController->setText(rate.toString(2));
  return line;
}

std::shared_ptr<EstimateLineDraft> EstimateLineDraft::part(std::string description, Money qty,
                                                           Money unitPrice) {
  auto line = std::make_shared<EstimateLineDraft>(EstimateLineKind::part);
  line->descriptionController->setText(std::move(description));
  line->qtyController->setText(formatLineQuantity(qty, 2));
  line->unitPriceController->setText(unitPrice.toString(2));
  return line;
}

std::shared_ptr<EstimateLineDraft> EstimateLineDraft::fromItem(
    const EstimateItemsRow& item, const std::vector<PartsRow>& catalogParts) {
  const std::string description = item.description();
  const auto partId = item.partId();
  EstimateLineKind kind = EstimateLineKind::other;
  if (partId) {
    kind = EstimateLineKind::part;
  } else {
    // No kind is read from the row, so it is told from the data: a part link wins, then the
    // wording decides. "Labor - Diagnostics" becomes labour; "Trip charge" stays other.
    const std::string lower = toLowerText(description);
    for (const char* word : {"labor", "/hr", "hour"})
      if (lower.find(word) != std::string::npos) kind = EstimateLineKind::labor;
  }
  auto line = std::make_shared<EstimateLineDraft>(kind);
  line->descriptionController->setText(description);
  // A stored line without a quantity counts once, as the documents count it.
  line->qtyController->setText(
      formatLineQuantity(moneyOf(item.quantity()).value_or(Money::fromInt(1)), 2));
  const Money unitPrice = Money::fromDouble(item.unitPrice());
  line->unitPriceController->setText(unitPrice.toString(2));
  line->partId = partId;
  line->serviceItemId = item.serviceItemId();
  line->listPrice = moneyOf(item.listPrice());
  line->discountPercent = moneyOf(item.discountPercent());
  line->isOptional = item.isOptional();
  line->tierKey = item.tierKey();
  if (partId) {
    std::optional<Money> cost;
    for (const auto& part : catalogParts) {
      if (part.id() != *partId) continue;
      cost = moneyOf(part.cost());
      break;
    }
    std::optional<Money> markup;
    // Uses the line's own price, read back from the text set above, not the catalog's: sold at 30
    // with a cost of 20, the markup is 50.
    if (cost) markup = markupOnCost(line->unitPrice(), *cost);
    if (cost && *cost > Money()) line->setCostAndMarkup(cost, markup);
  }
  return line;
}

Money EstimateLineDraft::quantity() const {
  return parsedOr(qtyController, Money::fromInt(1));
}
Money EstimateLineDraft::unitPrice() const {
  return fieldNumber(unitPriceController->text(), ui::NumberKind::money).value_or(Money());
}
Money EstimateLineDraft::cost() const {
  return fieldNumber(costController->text(), ui::NumberKind::money).value_or(Money());
}
Money EstimateLineDraft::markupPercent() const {
  return fieldNumber(markupController->text(), ui::NumberKind::percent).value_or(Money());
}

void EstimateLineDraft::setCostAndMarkup(std::optional<Money> cost, std::optional<Money> markup) {
  if (cost && *cost > Money()) costController->setText(cost->toString(2));
  if (markup) markupController->setText(PartsPricing::formatMarkup(markup->toDouble()));
}

void EstimateLineDraft::applyPart(const PartsRow& part, Money defaultMarkup) {
  descriptionController->setText(catalogPartTitle(part));
  qtyController->setText("1");
  // Must come before the markup below, which is worked out from this text. Price 0, cost 20 and
  // default 10 give 22.00 and a markup of 10; a part without a cost gets the default markup.
  unitPriceController->setText(
      PartsPricing::sellPrice(part.price(), part.cost(), defaultMarkup).toString(2));
  partId = part.id();
  serviceItemId.reset();
  kind = EstimateLineKind::part;
  const Money cost = moneyOf(part.cost()).value_or(Money());
  setCostAndMarkup(cost, markupOnCost(unitPrice(), cost).value_or(defaultMarkup));
}

// The unit type is tested first, so a per-hour item becomes labour even if it links to a part.
void EstimateLineDraft::applyServiceItem(const ServiceItem& item, const PartsRow* linkedPart,
                                         Money defaultRate, Money defaultMarkup) {
  descriptionController->setText(item.name);
  if (item.unitType == ServiceUnitType::perHour) {
    qtyController->setText(item.laborHours.value_or(Money::fromInt(1)).toString(1));
    const Money rate = item.basePrice > Money() ? item.basePrice : defaultRate;
    unitPriceController->setText(rate.toString(2));
    kind = EstimateLineKind::labor;
  } else if (!item.partId && !linkedPart) {
    // A flat service with no part behind it: its base price stands as it is, and the default
    // markup is not used.
    qtyController->setText("1");
    unitPriceController->setText(item.basePrice.toString(2));
    kind = EstimateLineKind::other;
    if (item.materialCost > Money())
      setCostAndMarkup(item.materialCost, markupOnCost(item.basePrice, item.materialCost));
  } else {
    qtyController->setText("1");
    kind = EstimateLineKind::part;
    // The linked part's cost comes first, then the item's material cost; without either, the cost
    // field keeps its text.
    std::optional<Money> cost;
    if (linkedPart) cost = moneyOf(linkedPart->cost());
    if (!cost)
      cost = item.materialCost > Money() ? std::optional<Money>(item.materialCost) : std::nullopt;
    Money price = item.basePrice;
    // The item's own price wins; the part's price or the marked-up cost is used only when there is
    // none.
    if (price <= Money()) {
      const auto partPrice = moneyOf(linkedPart ? linkedPart->price() : std::nullopt);
      price = PartsPricing::sellPrice(partPrice, cost, defaultMarkup);
    }
    unitPriceController->setText(price.toString(2));
    const std::optional<Money> markup =
        cost ? markupOnCost(unitPrice(), *cost) : std::optional<Money>();
    setCostAndMarkup(cost, markup.value_or(defaultMarkup));
  }
  item.copyListSnapshotTo(listPrice, discountPercent);
  serviceItemId = item.id;
  // The item's link is kept even when that part is not loaded. With no link at all, one left from
  // an earlier pick is cleared.
  if (item.partId) {
    partId = item.partId;
  } else if (linkedPart) {
    partId = linkedPart->id();
  } else {
    partId.reset();
  }
}

void EstimateLineDraft::syncMarkupFromPrice() {
  // The empty cost leaves the cost field as the user typed it; only the markup text changes.
  if (auto markup = markupOnCost(unitPrice(), cost())) setCostAndMarkup(std::nullopt, markup);
}

void EstimateLineDraft::recalcPriceFromMarkup(Money defaultMarkup) {
  const Money unitCost = cost();
  if (unitCost <= Money()) return;
  // A blank field and a typed 0 differ: with cost 10 and default 25, blank gives 12.50 and 0 gives
  // 10.00.
  const Money markup = isBlank(markupController->text()) ? defaultMarkup : markupPercent();
  unitPriceController->setText(PartsPricing::sellPrice(std::nullopt, unitCost, markup).toString(2));
}

bool EstimateLineDraft::hasDescription() const {
  return !isBlank(descriptionController->text());
}

DocumentLineInput EstimateLineDraft::toInput() const {
  DocumentLineInput input;
  input.description = trimText(descriptionController->text());
  // "Diagnostics" is stored as "Labor - Diagnostics"; an empty description stays empty rather than
  // becoming a bare prefix.
  if (kind == EstimateLineKind::labor && !input.description.empty() &&
      toLowerText(input.description).find("labor") == std::string::npos)
    input.description = "Labor - " + input.description;
  input.quantity = quantity();
  input.unitPrice = unitPrice();
  input.partId = partId;
  input.listPrice = listPrice;
  input.discountPercent = discountPercent;
  input.serviceItemId = serviceItemId;
  input.isOptional = isOptional;
  input.tierKey = tierKey;
  return input;
}

// Takes no account of isOptional, so whoever adds up lines has to keep the add-ons apart.
Money EstimateLineDraft::amount() const {
  return quantity() * unitPrice();
}

}  // namespace app
