// Names the whole engine shares, for headers that only pass widgets around.
#pragma once

#include <memory>

namespace ui {

class WidgetBase;
// Widgets are immutable configuration, shared freely.
using Widget = std::shared_ptr<const WidgetBase>;

class BuildContext;
class Element;
class Binding;
class Key;

}  // namespace ui
