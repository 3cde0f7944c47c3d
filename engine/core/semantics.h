// Names a control for assistive technology: what a screen reader says for it and what it is.
// An icon-only button needs one; a control that shows its own text does not.
#pragma once

#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace ui {

struct SemanticsProps {
  static constexpr const char* kind = "Semantics";
  std::string label;
  std::string hint;  // what activating it does
  std::string value;
  bool button = false;
  bool header = false;
  bool image = false;
  std::optional<bool> checked;
  std::optional<bool> expanded;  // a header that shows or hides what follows it
  // The child's own names are replaced by this one (a card read as one thing).
  bool excludeSemantics = false;
};

struct SemanticsWidgetProps {
  Key key;
  SemanticsProps semantics;
  Widget child;
};
Widget Semantics(SemanticsWidgetProps props);

// The label of the nearest Semantics at or above a primitive's element; empty when none.
std::string semanticsLabelOf(const Element& element);

}  // namespace ui
