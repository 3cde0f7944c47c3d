/*
 * Turns plain values into the drop-down field and the count row, neither of which holds state of
 * its own. The drop-down knows nothing of the option type: it hands out each option's index as
 * text and turns the picked text back into an index for the caller's callback. The count row
 * reports a new count and relies on being rebuilt with it.
 */
#include "app/wexloom_ui/widgets/form_controls.h"

#include <algorithm>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget buildDropDown(BuildContext& c, const DropDownLook& look) {
  const auto& theme = WexloomTheme::of(c);
  TextStyle itemStyle = look.itemStyle.value_or(theme.bodyMedium());
  std::vector<DropdownItem> items;
  // The index serves as the item's value, so two options with the same label stay distinct: the
  // second item carries "1" whatever it shows.
  for (std::size_t i = 0; i < look.labels.size(); ++i)
    items.push_back(
        {.value = std::to_string(i), .child = Text(look.labels[i], {.style = itemStyle})});
  InputDecoration decoration;
  decoration.labelText = look.label;
  Widget field = DropdownButton(
      {.value = look.current ? std::optional(std::to_string(*look.current)) : std::nullopt,
       .items = std::move(items),
       .onChanged =
           [choose = look.choose](std::optional<std::string> v) {
             // An empty choice is ignored. The text parses because it can only be one of the
             // indices written above, so "1" comes back as 1.
             if (v && choose) choose(std::stoul(*v));
           },
       .hint = Text(look.hint, {.style = itemStyle}),
       .decoration = decoration,
       .isExpanded = true,
       .dropdownColor = look.boxColor.value_or(theme.secondaryBackground()),
       .icon = look.icon});
  return Container(
      {.decoration =
           BoxDecoration{.color = look.boxColor.value_or(theme.secondaryBackground()),
                         .border = Border::all({look.borderColor.value_or(theme.alternate()), 2}),
                         .borderRadius = BorderRadius::circular(8)},
       .width = look.width,
       .height = look.height,
       .child = Padding({.padding = look.fieldInset, .child = field})});
}

Widget WexloomCountController(WexloomCountControllerProps p) {
  // Each handler holds the count this row was built with. With a count of 5, two taps on plus
  // before a rebuild both report 6, not 6 and 7.
  auto report = [onChanged = p.onCountChanged, count = p.count](int delta) {
    return [onChanged, count, delta] {
      if (onChanged) onChanged(count + delta);
    };
  };
  return Padding({.key = p.key,
                  .padding = p.sideInset,
                  .child = Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                                .children = {GestureDetector({.key = ValueKey("count-minus"),
                                                              .onTap = report(-1),
                                                              .child = p.minusView(true)}),
                                             p.countView(p.count),
                                             GestureDetector({.key = ValueKey("count-plus"),
                                                              .onTap = report(+1),
                                                              .child = p.plusView(true)})}})});
}

}  // namespace app
