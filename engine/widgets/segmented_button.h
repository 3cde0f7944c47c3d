// A row of segments of which one or several are selected. Segments keep the width of the widest;
// a row wider than its room scrolls sideways.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/widgets/text.h"

namespace ui {

struct ButtonSegment {
  std::string value;
  std::string label;
  std::optional<IconData> icon;
  // Shown while the pointer rests on the segment; none when empty.
  std::string tooltip;
};
struct SegmentedButtonProps {
  static constexpr const char* kind = "SegmentedButton";
  Key key;
  std::vector<ButtonSegment> segments;
  std::vector<std::string> selected;
  bool multiSelectionEnabled = false;
  bool emptySelectionAllowed = false;
  std::function<void(std::vector<std::string>)> onSelectionChanged;
};
Widget SegmentedButton(SegmentedButtonProps p);

}  // namespace ui
