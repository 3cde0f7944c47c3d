// The engine's layout as a frame phase: after each build the render tree is brought in step,
// laid out in the window and, while lazy lists ask for rows, built and laid out again. Geometry
// for builders and tests comes from here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/binding.h"
#include "engine/core/element.h"
#include "engine/layout/render_tree.h"

namespace ui {

class EngineLayout : public FrameLayout {
 public:
  EngineLayout() = default;
  ~EngineLayout() override = default;
  EngineLayout(const EngineLayout&) = delete;
  EngineLayout& operator=(const EngineLayout&) = delete;
  void layoutFrame(Binding& binding) override;
  std::optional<Rect> rectOf(const Element& e) const override;
  std::vector<Element*> elementsAt(Offset position) const override;
  bool ensureVisible(const Element& e) override;
  std::optional<EnclosingScroll> enclosingScroll(const Element& e, Axis axis) const override;
  // In a text field or a paragraph of text.
  std::optional<int> textOffsetAt(const Element& e, Offset position) const override;
  // The caret of the text field at or below e in window coordinates, while it is edited.
  std::optional<Rect> caretRectOf(const Element& e) const;
  // A wheel or touchpad scroll at a window point: the innermost scroll view or list under it that
  // scrolls along the delta's axis and can still move that way takes it; false when none could.
  bool scrollBy(Offset position, Offset delta);
  RenderTree& tree() { return tree_; }
  // The box of the nearest primitive at or below e; null before its first layout.
  RenderBox* boxOf(const Element& e) const;

  // The layout installed on the binding, if it is the engine's.
  static EngineLayout* of(Binding& binding);

 private:
  // Brings the tree in step: whole on a binding's first frame, then from the changes heard.
  void sync(Binding& binding);

  RenderTree tree_;
  Binding* binding_ = nullptr;
};

// The box of a context's nearest primitive, and its rectangle in window coordinates.
RenderBox* renderBoxOf(const Element& e);
std::optional<Rect> globalRectOf(const Element& e);

}  // namespace ui
