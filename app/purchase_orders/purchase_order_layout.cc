/*
 * Wraps a screen's children in a keyed vertical scroller. The padding lies outside the 760 limit,
 * so the column reaches full width from a viewport of 792 (16 + 760 + 16).
 */
#include "app/purchase_orders/purchase_order_layout.h"

#include <utility>

#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

Widget purchaseOrderColumn(const std::string& key, std::vector<Widget> children) {
  return SingleChildScrollView({
      .key = ValueKey(key),
      .padding = EdgeInsets::fromLTRB(16, 12, 16, 24),
      .child = Center(ConstrainedBox(
          {.constraints = BoxConstraints{.maxWidth = 760},
           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .children = std::move(children)})})),
  });
}

}  // namespace app
