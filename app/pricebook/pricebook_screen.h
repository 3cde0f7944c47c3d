// The organization's pricebook: items by category with filter chips, the item dialog (pricing by
// cost and margin, linked part, list price), activation, deletion and the trade starter lists.
#pragma once

#include <functional>
#include <memory>
#include <vector>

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

// Keys: title actions "pricebook-defaults" and "pricebook-new"; chips "pricebook-chip-all" and
// "pricebook-chip-" + category; per item "pricebook-item-" + id with its menu
// "pricebook-menu-" + id; the dialog's fields "item-name", "item-category", "item-description",
// "item-pricing", "item-part", "item-cost", "item-margin", "item-from-margin", "item-charge",
// "item-hours", "item-list", "item-show-list", "item-hint", buttons "item-cancel", "item-save";
// the empty state's "pricebook-empty-defaults" and "pricebook-empty-add".

}  // namespace app
