/*
 * Keeps a render tree in step with a binding's elements, lays it out at the window's size and
 * answers questions about geometry and scrolling from the result. Queries about an element first
 * find its box through boxOf and give nothing when there is none. The scrolling calls climb from a
 * box through its parents and move the scroll controllers they meet.
 */
#include "engine/layout/frame_layout.h"

#include <algorithm>
#include <stdexcept>

#include "engine/layout/control_boxes.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/viewport.h"

namespace ui {

void EngineLayout::sync(Binding& binding) {
  Element* root = binding.rootElement();
  // The first frame on a binding reads the whole tree; later ones only what changed since.
  auto changes = binding.buildOwner().takeLayoutChanges(this);
  // A list of changes only makes sense on a tree already read from this same binding; for another
  // binding, or when no list is given, the whole tree is read again.
  if (binding_ == &binding && changes) {
    tree_.syncChanges(*root, *changes);
    return;
  }
  binding_ = &binding;
  tree_.syncFrom(*root);
}

void EngineLayout::layoutFrame(Binding& binding) {
  if (!binding.rootElement()) return;
  Size window = binding.metrics().size;
  sync(binding);
  // The first layout has to come before the loop, since laying out is what finds that rows are
  // wanted. Each round then builds, syncs and lays out in that order. Eight rounds may run; a
  // ninth request throws, so a list that is never satisfied cannot hang the frame.
  tree_.layout(window);
  // A list that scrolled past its built rows gets them in the same frame.
  for (int round = 0; tree_.takeBuildRequest(); ++round) {
    if (round == 8) throw std::logic_error("a lazy list keeps asking for rows it was given");
    binding.buildOwner().buildScope();
    sync(binding);
    tree_.layout(window);
  }
}

// Goes down from the element to the first one that has a render object, following only the first
// child at each step. A branch that ends without one gives null.
RenderBox* EngineLayout::boxOf(const Element& e) const {
  const Element* at = &e;
  while (at && !at->asRender()) {
    // The visitor runs for every child, so the null check is what keeps the first rather than the
    // last.
    const Element* next = nullptr;
    at->visitChildren([&](Element& c) {
      if (!next) next = &c;
    });
    at = next;
  }
  return at ? tree_.boxFor(static_cast<const RenderElement*>(at)->id()) : nullptr;
}

std::optional<Rect> EngineLayout::rectOf(const Element& e) const {
  auto* box = boxOf(e);
  if (!box || !box->hasSize()) return std::nullopt;
  return box->globalRect();
}

std::vector<Element*> EngineLayout::elementsAt(Offset position) const {
  std::vector<Element*> out;
  if (!binding_) return out;
  HitTestResult hits = tree_.hitTest(position);
  // Boxes with a zero primitiveId, and ids the build owner finds no element for, are left out; the
  // rest keep the order of the hit path.
  for (const auto& entry : hits.path())
    if (entry.box->primitiveId)
      if (auto* e = binding_->buildOwner().renderById(entry.box->primitiveId)) out.push_back(e);
  return out;
}

std::optional<int> EngineLayout::textOffsetAt(const Element& e, Offset position) const {
  RenderBox* box = boxOf(e);
  if (!box || !box->hasSize()) return std::nullopt;
  Rect at = box->globalRect();
  Offset local{position.dx - at.left, position.dy - at.top};
  if (auto* field = dynamic_cast<RenderTextField*>(box)) return field->offsetAt(local);
  if (auto* paragraph = dynamic_cast<RenderParagraph*>(box)) return paragraph->offsetAt(local);
  return std::nullopt;
}

std::optional<Rect> EngineLayout::caretRectOf(const Element& e) const {
  auto* field = dynamic_cast<RenderTextField*>(boxOf(e));
  auto caret = field ? field->caretRect() : std::nullopt;
  // A caret implies that the cast succeeded, so field is not null below.
  if (!caret) return std::nullopt;
  Rect at = field->globalRect();
  return Rect{at.left + caret->left, at.top + caret->top, caret->width, caret->height};
}

std::optional<EnclosingScroll> EngineLayout::enclosingScroll(const Element& e, Axis axis) const {
  RenderBox* box = boxOf(e);
  // Starts at the parent, so a scroll view is not reported as enclosing itself. Views on the other
  // axis or without a controller are passed over.
  for (RenderBox* at = box ? box->parent() : nullptr; at; at = at->parent()) {
    if (auto* list = dynamic_cast<RenderListViewport*>(at);
        list && list->axis == axis && list->controller())
      return EnclosingScroll{list->controller(), list->globalRect(), list->reverse};
    if (auto* view = dynamic_cast<RenderScrollView*>(at);
        view && view->axis == axis && view->controller())
      return EnclosingScroll{view->controller(), view->globalRect(), view->reverse};
  }
  return std::nullopt;
}

namespace {

// The controller, axis and direction of a box that scrolls (no controller for any other box).
struct Scrolling {
  ScrollController* controller = nullptr;
  Axis axis = Axis::vertical;
  bool reverse = false;
};

Scrolling scrollingOf(RenderBox* box) {
  if (auto* list = dynamic_cast<RenderListViewport*>(box))
    return {list->controller(), list->axis, list->reverse};
  if (auto* view = dynamic_cast<RenderScrollView*>(box))
    return {view->controller(), view->axis, view->reverse};
  return {};
}

}  // namespace

bool EngineLayout::scrollBy(Offset position, Offset delta) {
  HitTestResult hits = tree_.boxesAt(position);
  if (hits.empty()) return false;
  for (RenderBox* at = hits.path().front().box; at; at = at->parent()) {
    auto [controller, axis, reverse] = scrollingOf(at);
    if (!controller) continue;
    // Only the part of the delta along this view's axis counts, so a purely vertical wheel step
    // passes through a horizontal list to whatever is around it.
    double along = axis == Axis::vertical ? delta.dy : delta.dx;
    if (along == 0) continue;
    // A reversed list grows from its far edge: moving towards it lowers the offset.
    if (reverse) along = -along;
    // With offset 30 and a step of -50 the target is 0 and the view takes the scroll; the next
    // such step finds target and offset equal and goes on to the parent. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    const double target =
        std::clamp(controller->offset() + along, 0.0, std::max(0.0, controller->maxScrollExtent()));
    if (target == controller->offset()) continue;  // at its end: the one around it may move
    controller->jumpTo(target);
    return true;
  }
  return false;
}

bool EngineLayout::ensureVisible(const Element& e) {
  RenderBox* box = boxOf(e);
  if (!box || !box->hasSize()) return false;
  bool moved = false;
  // Each scrolling ancestor, innermost first, brings the box inside its own view.
  for (RenderBox* at = box->parent(); at; at = at->parent()) {
    auto [controller, axis, reverse] = scrollingOf(at);
    if (!controller) continue;
    Rect r = box->globalRect(), v = at->globalRect();
    double start = axis == Axis::vertical ? r.top - v.top : r.left - v.left;
    double extent = axis == Axis::vertical ? r.height : r.width;
    double view = axis == Axis::vertical ? v.height : v.width;
    // The smallest move that shows the box. In a view 300 long, a box at 280 with extent 50 moves
    // by 30, to the far edge. A box of extent 400 at 100 cannot fit, so it moves by 100, not 200,
    // and its start stays in view.
    double by = 0;
    if (start < 0)
      by = start;
    else if (start + extent > view)
      by = std::min(start, start + extent - view);
    if (by == 0) continue;
    controller->jumpTo(controller->offset() + (reverse ? -by : by));
    moved = true;
  }
  return moved;
}

EngineLayout* EngineLayout::of(Binding& binding) {
  // Null when the binding has no frame layout or one of another class.
  return dynamic_cast<EngineLayout*>(binding.frameLayout());
}

RenderBox* renderBoxOf(const Element& e) {
  auto* binding = Binding::maybeInstance();
  auto* layout = binding ? EngineLayout::of(*binding) : nullptr;
  return layout ? layout->boxOf(e) : nullptr;
}

std::optional<Rect> globalRectOf(const Element& e) { return laidOutRect(e); }

}  // namespace ui
