#include "engine/widgets/dropdown.h"

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

// The menu's own values: the items' places, and one the items cannot have for the no-value entry
// (a dismissed menu resolves to none, so none cannot stand for it).
constexpr const char* kNoValueEntry = "none";

}  // namespace

Widget DropdownButton(DropdownProps p) {
  const DropdownItem* current = nullptr;
  for (const auto& item : p.items)
    if (p.value && item.value == *p.value) current = &item;
  Widget shown = current ? current->child : (p.hint ? p.hint : p.noValue);
  // Every slot holds a widget: children are given their slots by position, so a missing value
  // would hand the icon's slot on to the label.
  if (!shown) shown = SizedBoxShrink();
  auto items = p.items;
  auto onChanged = p.onChanged;
  auto color = p.dropdownColor;
  Widget noValue = p.noValue;
  Widget icon = p.icon ? p.icon : Icon(Icons::keyboard_arrow_down);
  Key key = p.key;
  std::vector<Widget> parts{shown, icon};
  std::vector<std::string> slots{"value", "icon"};
  if (!p.decoration.labelText.empty()) {
    parts.push_back(Text(p.decoration.labelText));
    slots.emplace_back("label");
  }
  Widget field = makePrimitive(std::move(p), std::move(parts), {}, std::move(slots));
  if (!onChanged) return field;
  return Builder(
      {.key = std::move(key), .builder = [field, items, onChanged, color, noValue](BuildContext& c) {
         BuildContext* ctx = &c;
         auto open = [ctx, items, onChanged, color, noValue] {
           std::vector<PopupMenuItem> rows;
           if (noValue) rows.push_back({kNoValueEntry, noValue});
           for (std::size_t i = 0; i < items.size(); ++i)
             rows.push_back({std::to_string(i), items[i].child, items[i].enabled});
           const auto field = laidOutRect(ctx->element());
           auto f = showMenu(*ctx, {.items = std::move(rows),
                                    .position = anchorBelow(ctx->element()),
                                    .backgroundColor = color,
                                    .minWidth = field ? field->width : 0});
           f.onComplete([f, items, onChanged] {
             if (f.hasError() || !f.get()) return;  // dismissed
             if (*f.get() == kNoValueEntry) return onChanged(std::nullopt);
             onChanged(items[std::stoul(*f.get())].value);
           });
         };
         return GestureDetector({.onTap = open, .child = field});
       }});
}

}  // namespace ui
