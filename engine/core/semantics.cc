/*
 * Builds the Semantics primitive and looks labels up along the parent chain, skipping elements
 * that are not primitives.
 */
#include "engine/core/semantics.h"

#include "engine/core/element.h"

namespace ui {

Widget Semantics(SemanticsWidgetProps p) {
  std::vector<Widget> children;
  if (p.child) children.push_back(std::move(p.child));
  return makePrimitive(std::move(p.semantics), std::move(children), std::move(p.key));
}

std::string semanticsLabelOf(const Element& element) {
  for (const Element* e = &element; e; e = e->parent()) {
    auto* r = dynamic_cast<const RenderElement*>(e);
    if (!r) continue;
    // The nearest Semantics decides even if its label is empty.
    if (auto* s = r->propsAs<SemanticsProps>()) return s->label;
  }
  return {};
}

}  // namespace ui
