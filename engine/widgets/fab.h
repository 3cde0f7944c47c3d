// Floating action buttons: the round one with an icon and the extended one with a label.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/geometry.h"

namespace ui {

struct FloatingActionButtonProps {
  Key key;
  std::function<void()> onPressed;  // none: disabled
  std::string tooltip;
  std::optional<Color> backgroundColor;  // none: the theme's primary
  std::optional<Color> foregroundColor;  // none: the theme's on-primary
  bool mini = false;                     // 40 px instead of 56
  std::shared_ptr<FocusNode> focusNode;
  Widget child;  // the icon
};

struct ExtendedFloatingActionButtonProps {
  Key key;
  std::function<void()> onPressed;  // none: disabled
  std::string tooltip;
  std::optional<Color> backgroundColor;
  std::optional<Color> foregroundColor;
  std::shared_ptr<FocusNode> focusNode;
  Widget icon;   // optional, before the label
  Widget label;  // the text
};

// The class offers the extended form: FloatingActionButton::extended({.icon, .label}).
class FloatingActionButton {
 public:
  static Widget extended(ExtendedFloatingActionButtonProps p);
};
Widget FloatingActionButton(FloatingActionButtonProps p);

}  // namespace ui
