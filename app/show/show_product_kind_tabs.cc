/*
 * Builds the row of kind chips afresh from the props on each call, taking the order and labels
 * from the shared kind table. A tap only reports the chip's value through the callback; the
 * highlight moves when the caller builds again with a new `selectedKind`.
 */
#include "app/show/show_product_kind_tabs.h"

#include <utility>
#include <vector>

#include "app/show/show_product_kind.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget ShowProductKindTabs(ShowProductKindTabsProps p) {
  // The chip handlers outlive this call, so they share ownership of one callback instead of
  // referring to `p`.
  auto onSelected = std::make_shared<std::function<void(std::optional<std::string>)>>(
      std::move(p.onSelected));
  std::vector<Widget> chips;
  auto chip = [&](const std::string& key, std::optional<std::string> value, std::string label) {
    // An empty choice equals the empty value of "All", so that chip lights up when nothing is
    // chosen.
    const bool selected = value == p.selectedKind;
    chips.push_back(Chip({.key = ValueKey("kind-tab-" + key),
                          .label = Text(std::move(label)),
                          .selected = selected,
                          // A tap on the chosen chip chooses it again; the caller decides.
                          .onSelected = [onSelected, value](bool) {
                            if (*onSelected) (*onSelected)(value);
                          }}));
  };
  if (p.includeAll) chip("all", std::nullopt, "All");
  for (const auto& kind : ShowProductKind::all())
    chip(std::string(kind.code), std::string(kind.code),
         std::string(p.pluralLabels ? kind.plural : kind.singular));
  return SingleChildScrollView(
      {.scrollDirection = Axis::horizontal,
       .child = Row({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(chips)})});
}

}  // namespace app
