// A builder that receives the constraints its parent gives: the engine's layout (or the GTK
// renderer, from the allocated size) reports them, and the builder runs again when they change.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

using LayoutWidgetBuilder = std::function<Widget(BuildContext&, const BoxConstraints&)>;

struct LayoutBuilderProps {
  static constexpr const char* kind = "LayoutBuilder";
  Key key;
  LayoutWidgetBuilder builder;
};
// Before the first report the builder sees the window's size as loose constraints.
Widget LayoutBuilder(LayoutBuilderProps p);

// The builder's element: layouts report the constraints here.
class LayoutBuilderElement : public RenderElement {
 public:
  using RenderElement::RenderElement;
  // Marks the builder for a rebuild when they differ from what it saw; true when they did.
  bool setConstraints(const BoxConstraints& c);
  // A renderer that knows only the allocated size reports it as the largest the child may be.
  bool setAllocatedSize(Size size);
  // What the builder sees now.
  BoxConstraints constraints() const;

 protected:
  std::vector<Widget> childWidgets() const override;

 private:
  std::optional<BoxConstraints> reported_;
};

}  // namespace ui
