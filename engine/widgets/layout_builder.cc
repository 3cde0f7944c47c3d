#include "engine/widgets/layout_builder.h"

namespace ui {

Widget LayoutBuilder(LayoutBuilderProps) {
  return nullptr;
}

void LayoutBuilderElement::setConstraints(const BoxConstraints& c) {
  reported_ = c;
}
void LayoutBuilderElement::setAllocatedSize(Size size) {
  setConstraints({0, size.width, 0, size.height});
}
BoxConstraints LayoutBuilderElement::constraints() const {
  return reported_.value_or(BoxConstraints{});
}
std::vector<Widget> LayoutBuilderElement::childWidgets() const {
  return {};
}
void LayoutBuilderElement::performRebuild() {
  RenderElement::performRebuild();
}

}  // namespace ui
