/*
 * Lists pricebook items in a dialog and hands the tapped one back as the dialog's result. The
 * picker builds its rows with the same tile function that callers can use on their own. The list
 * is held by shared pointer, so the row builder can still read it after the opening call has
 * suspended on the dialog.
 */
#include "app/widgets/pricebook_picker.h"

#include <algorithm>
#include <utility>

#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

Widget pricebookItemTile(const ServiceItem& item, Key key, std::function<void()> onTap,
                         bool boldPrice) {
  TextStyle price;
  if (boldPrice) price.fontWeight = 700;
  return ListTile(
      {.key = std::move(key),
       .title = Text(item.name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
       .subtitle = Text(item.category),
       .trailing = Text(intl::formatCurrency(item.basePrice.toString(), "USD"), {.style = price}),
       .dense = true,
       .onTap = std::move(onTap)});
}

base::Future<std::optional<ServiceItem>> showPricebookPicker(
    BuildContext& context, std::shared_ptr<const std::vector<ServiceItem>> items,
    PricebookPickerOptions options) {
  co_return co_await showDialog<ServiceItem>(
      context, {.builder = [items, options](BuildContext& c) {
        BuildContext* ctx = &c;
        // Allows 56 units a row up to 420: three items give 168, while eight would need 448 and
        // are cut to 420, so the list scrolls. An empty list gives 0.
        const double height = std::min(420.0, 56.0 * static_cast<double>(items->size()));
        return AlertDialog(
            {.title = Text(options.title),
             .content =
                 SizedBox({.height = height,
                           .child = ListViewBuilder(
                               {.itemCount = static_cast<int>(items->size()),
                                .itemBuilder =
                                    [items, ctx, bold = options.boldPrice](BuildContext&, int i) {
                                      const auto& item = (*items)[static_cast<std::size_t>(i)];
                                      // The tap handler keeps its own copy of the item, and
                                      // popping through the dialog's context closes the dialog
                                      // with that copy as the result.
                                      return pricebookItemTile(
                                          item, ValueKey("pricebook-pick-" + std::to_string(i)),
                                          [ctx, item] { Navigator::pop(*ctx, item); }, bold);
                                    }})}),
             .width = 420});
      }});
}

}  // namespace app
