// The staff's editor of one storefront product: its texts, address, kind, price and lead time,
// presentation, selling switches, stock behaviour and the inventory part it follows, and the
// product's options in its last card. Saving writes the form; linking a part is written at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_storefront_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "product-save", "product-retry", the fields "product-name", "product-engineering-name",
// "product-slug", "product-sku", "product-model", "product-category", "product-unit",
// "product-summary", "product-description", "product-price", "product-lead-time",
// "product-hero", "product-glb", the lists "product-display-mode" and "product-stock-policy", the
// switches "product-published", "product-buyable", "product-quotable", "product-configurable",
// "product-show-part-number", "product-track-inventory", the part link row "product-part-link"
// with its button "product-part-action"; the chips are ShowProductKindTabs'.
class ShowProductEditorScreen : public ui::StatefulWidget {
 public:
  // Without a service the app's.
  explicit ShowProductEditorScreen(std::string productId, ShowStorefrontService* service = nullptr,
                                   ui::Key key = {});
  std::string productId;
  ShowStorefrontService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The part picker's search: active parts whose number or description holds the text (every
// character as typed), at most 25, in the backend's order; a failed read gives no rows.
base::Future<std::vector<base::Json>> showSearchLinkableParts(std::string text);
inline constexpr int kShowLinkablePartLimit = 25;

// "Link a part": a 420 × 420 dialog that searches once when it opens and again on Enter, and
// closes with the chosen part's row. Keys: "part-picker" (its content), "part-search",
// "part-row-" + id.
struct ShowPartPickerDialog : ui::StatefulWidget {
  using Search = std::function<base::Future<std::vector<base::Json>>(std::string)>;
  explicit ShowPartPickerDialog(Search search = {});
  Search search;  // none: showSearchLinkableParts
  std::shared_ptr<ui::StateBase> createState() const override;
};

// A part row's title: its number, else "Part " and its id.
std::string showPartTitle(const base::Json& part);
// The part link's label: the title, then " — " and the description when there is one.
std::string showPartLabel(const base::Json& part);
// The quantity on hand and the unit ("12 ea"); 0 when none.
std::string showPartQuantity(const base::Json& part);

}  // namespace app
