// A row of segments of which one or several are selected.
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
