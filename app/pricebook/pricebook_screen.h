// The organization's pricebook: items by category with filter chips, the item dialog (pricing by
// cost and margin, linked part, list price), activation, deletion and the trade starter lists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

class PricebookService;

// Rows of the parts table that an item can link to.
using PricebookPartsLoader = std::function<base::Future<std::vector<base::Json>>()>;

class PricebookScreen : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null; `loadParts` gives the active parts for the item
  // dialog's linked-part menu (none when empty).
  explicit PricebookScreen(PricebookService* service = nullptr, PricebookPartsLoader loadParts = {},
                           ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  PricebookService* service;
  PricebookPartsLoader loadParts;
};

// The item dialog's arithmetic on the texts of its fields (a field that is no plain decimal
// counts as empty): the charge that `margin` percent of it leaves over `cost`, to the cent (the
// cost itself from 100 up; none when either is not above 0), and the hint lines under the prices
// (empty when there is no hint).
std::optional<Money> pricebookChargeFromMargin(const std::string& cost, const std::string& margin);
std::string pricebookPricingHint(const std::string& cost, const std::string& charge,
                                 const std::string& list, const std::string& margin,
                                 bool chargeFromMargin);
// A part row's entry in the linked-part menu: "Brake pads (BP-1) · cost $41.50".
std::string pricebookPartLabel(const base::Json& part);

// Keys: title actions "pricebook-defaults" and "pricebook-new"; chips "pricebook-chip-all" and
// "pricebook-chip-" + category; sections "pricebook-section-" + category; per item "pricebook-item-" + id with its menu
// "pricebook-menu-" + id; the dialog's fields "item-name", "item-category", "item-description",
// "item-pricing", "item-part", "item-cost", "item-margin", "item-from-margin", "item-charge",
// "item-hours", "item-list", "item-show-list", "item-hint", buttons "item-cancel", "item-save";
// the empty state's "pricebook-empty-defaults" and "pricebook-empty-add"; the trade options
// "pricebook-trade-" + label; confirmations "pricebook-delete-confirm"/"-cancel" and
// "pricebook-add-confirm"/"-cancel"; the back arrow "pricebook-back".

}  // namespace app
