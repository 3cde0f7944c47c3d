#include "engine/widgets/dropdown.h"

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/text.h"

namespace ui {

Widget DropdownButton(DropdownProps p) {
  const DropdownItem* current = nullptr;
  for (const auto& item : p.items)
    if (p.value && item.value == *p.value) current = &item;
  Widget shown = current ? current->child : p.hint;
  auto items = p.items;
  auto onChanged = p.onChanged;
  auto color = p.dropdownColor;
  Widget icon = p.icon ? p.icon : Icon(Icons::keyboard_arrow_down);
  Key key = p.key;
  Widget field = makePrimitive(std::move(p), {shown, icon}, {}, {"value", "icon"});
  if (!onChanged) return field;
  return Builder(
      {.key = std::move(key), .builder = [field, items, onChanged, color](BuildContext& c) {
         BuildContext* ctx = &c;
         auto open = [ctx, items, onChanged, color] {
           std::vector<PopupMenuItem> rows;
           for (const auto& item : items) rows.push_back({item.value, item.child, item.enabled});
           auto f = showMenu(*ctx, {.items = std::move(rows),
                                    .position = anchorBelow(ctx->element()),
                                    .backgroundColor = color});
           f.onComplete([f, onChanged] {
             if (!f.hasError() && f.get()) onChanged(f.get());
           });
         };
         return GestureDetector({.onTap = open, .child = field});
       }});
}

}  // namespace ui
