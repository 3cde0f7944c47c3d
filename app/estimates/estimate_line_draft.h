// One editable line of the estimate editor. Its values live in the texts of its fields, so what
// the user sees is what is stored; the numbers are read from those texts when needed. The line
// owns its controllers: they go with the last reference to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/document_line_input.h"
#include "app/models/service_item.h"
#include "app/services/parts/part_label.h"
#include "app/utils/line_numbers.h"
#include "app/utils/money.h"
#include "engine/core/text_input.h"

namespace app {

// labor: hours × rate; part: a catalog part, or a pricebook item linked to one; other: anything
// else, such as a flat pricebook service.
enum class EstimateLineKind { labor, part, other };

class EstimateLineDraft {
 public:
  explicit EstimateLineDraft(EstimateLineKind kind);

  // The quantity shows one decimal when not whole, the rate two.
  static std::shared_ptr<EstimateLineDraft> labor(Money quantity, Money rate,
                                                  std::string description = "Labor");
  // Without arguments a blank part line: no description, quantity 1, price 0.00.
  static std::shared_ptr<EstimateLineDraft> part(std::string description = "",
                                                 Money qty = Money::fromInt(1),
                                                 Money unitPrice = Money());
  // A stored line; the cost (and so the markup) comes from the loaded catalog part it names.
  static std::shared_ptr<EstimateLineDraft> fromItem(const EstimateItemsRow& item,
                                                     const std::vector<PartsRow>& catalogParts);

  // Parsed from the trimmed texts; a text that is no number counts as 1 for the quantity and 0
  // for the others.
  Money quantity() const;
  Money unitPrice() const;
  Money cost() const;
  Money markupPercent() const;

  // A cost is written only when above 0, a markup whenever given; absent values keep their text.
  void setCostAndMarkup(std::optional<Money> cost, std::optional<Money> markup);
  void applyPart(const PartsRow& part, Money defaultMarkup);
  // `linkedPart`: the catalog part the item links to, when it is loaded.
  void applyServiceItem(const ServiceItem& item, const PartsRow* linkedPart, Money defaultRate,
                        Money defaultMarkup);
  // After the price was edited: the markup follows when there is a cost.
  void syncMarkupFromPrice();
  // After the cost or the markup was edited: the price follows when there is a cost; a blank
  // markup takes the default.
  void recalcPriceFromMarkup(Money defaultMarkup);

  // The line as stored: the description trimmed, and a labour line's named "Labor - …" unless
  // it already speaks of labour.
  DocumentLineInput toInput() const;
  // Whether the line is kept when the estimate is saved.
  bool hasDescription() const;
  // The amount, saturating rather than overflowing on absurd inputs.
  Money amount() const;

  EstimateLineKind kind;
  std::shared_ptr<ui::TextEditingController> descriptionController =
      ui::TextEditingController::create();
  std::shared_ptr<ui::TextEditingController> qtyController = ui::TextEditingController::create("1");
  std::shared_ptr<ui::TextEditingController> unitPriceController =
      ui::TextEditingController::create("0");
  std::shared_ptr<ui::TextEditingController> costController = ui::TextEditingController::create();
  std::shared_ptr<ui::TextEditingController> markupController = ui::TextEditingController::create();
  std::optional<Money> listPrice;
  std::optional<Money> discountPercent;
  std::optional<std::int64_t> serviceItemId;
  std::optional<std::int64_t> partId;
  bool isOptional = false;
  // The tier of a good / better / best estimate's line, kept through an edit.
  std::optional<std::string> tierKey;
};

using EstimateLines = std::vector<std::shared_ptr<EstimateLineDraft>>;

// (price − cost) ÷ cost × 100; none unless the cost is above 0.
std::optional<Money> markupOnCost(Money price, Money cost);

}  // namespace app
