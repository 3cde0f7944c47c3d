#include "engine/widgets/segmented_button.h"

#include <algorithm>

#include "engine/widgets/basic.h"
#include "engine/widgets/toggles.h"

namespace ui {

Widget SegmentedButton(SegmentedButtonProps p) {
  std::vector<Widget> children;
  for (const auto& seg : p.segments) {
    bool on = std::find(p.selected.begin(), p.selected.end(), seg.value) != p.selected.end();
    std::function<void()> tap;
    if (p.onSelectionChanged) {
      tap = [seg, on, p] {
        std::vector<std::string> next = p.selected;
        if (on) {
          if (next.size() == 1 && !p.emptySelectionAllowed) return;
          next.erase(std::find(next.begin(), next.end(), seg.value));
        } else if (p.multiSelectionEnabled) {
          next.push_back(seg.value);
        } else {
          next = {seg.value};
        }
        p.onSelectionChanged(next);
      };
    }
    std::vector<Widget> parts;
    if (seg.icon) parts.push_back(Icon(*seg.icon, {.size = 18}));
    parts.push_back(Text(seg.label));
    children.push_back(makePrimitive(ToggleProps{.type = ToggleProps::Type::radio,
                                                 .value = on,
                                                 .enabled = static_cast<bool>(tap),
                                                 .gestures = {.onTap = tap}},
                                     {Row({.mainAxisSize = MainAxisSize::min, .children = parts})},
                                     ValueKey(seg.value)));
  }
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

}  // namespace ui
