// Choosing one pricebook item in a dialog, and the row that names an item in pickers and sheets,
// for the estimate and invoice editors alike.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/service_item.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Name, category and base price; `boldPrice` sets the price in bold.
ui::Widget pricebookItemTile(const ServiceItem& item, ui::Key key, std::function<void()> onTap,
                             bool boldPrice = false);

struct PricebookPickerOptions {
  std::string title;
  bool boldPrice = false;
};
// Every item in the given order, rows keyed "pricebook-pick-" + index; the tapped item, none when
// closed otherwise.
base::Future<std::optional<ServiceItem>> showPricebookPicker(
    ui::BuildContext& context, std::shared_ptr<const std::vector<ServiceItem>> items,
    PricebookPickerOptions options);

}  // namespace app
