/*
 * Builds one radio-style toggle per segment and puts the row into a sideways scroll view. The
 * widget keeps no selection of its own: a tap works out the next list from the props it was built
 * with and hands it to onSelectionChanged, and the owner shows it by rebuilding with a new
 * `selected`.
 */
#include "engine/widgets/segmented_button.h"

#include <algorithm>

#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/toggles.h"
#include "engine/widgets/tooltip.h"

namespace ui {

Widget SegmentedButton(SegmentedButtonProps p) {
  std::vector<Widget> children;
  for (const auto& seg : p.segments) {
    bool on = std::find(p.selected.begin(), p.selected.end(), seg.value) != p.selected.end();
    std::function<void()> tap;
    if (p.onSelectionChanged) {
      // Copies, because the tap runs long after this loop and after p is moved from. With {"a"}
      // selected, tapping "b" reports {"a", "b"} in multi-selection and {"b"} otherwise.
      tap = [seg, on, p] {
        std::vector<std::string> next = p.selected;
        if (on) {
          // The last selected segment stays on, and no change is reported.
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
    Widget segment = makePrimitive(ToggleProps{.type = ToggleProps::Type::radio,
                                               .value = on,
                                               .enabled = static_cast<bool>(tap),
                                               .gestures = {.onTap = tap}},
                                   // The icon a little apart from its label, not touching it.
                                   {Row({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = parts})},
                                   ValueKey(seg.value));
    if (!seg.tooltip.empty())
      segment = Tooltip({.key = ValueKey("tooltip " + seg.value),
                         .message = seg.tooltip,
                         .child = std::move(segment)});
    children.push_back(std::move(segment));
  }
  // Copied first: reading p.key among the arguments could come after std::move(p).
  Key key = p.key;
  // Unbounded inside the scroll view, the segments take their own widths instead of being
  // squeezed into the room there is.
  return SingleChildScrollView(
      {.scrollDirection = Axis::horizontal,
       .child = makePrimitive(std::move(p), std::move(children), std::move(key))});
}

}  // namespace ui
