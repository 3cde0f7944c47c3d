/*
 * Passes constraints down the box tree and sizes back up, remembers what must be laid out or
 * painted again, and walks the same tree to paint and to hit test. A change sets needsLayout_ on
 * the boxes up to a relayout boundary and subtreeNeedsLayout_ above it; the next layout from the
 * root follows these marks. Layout in turn leaves needsPaint_ on boxes whose size changed, and
 * paintChild clears it while noting where the box landed. Marks, offsets and global rectangles
 * climb parent_, so boxes have to be linked through setChildren.
 */
#include "engine/layout/render_box.h"

#include <algorithm>
#include <cmath>

namespace ui {

bool PaintContext::intersectsRegions(Rect r) const {
  for (const Rect& d : regions_)
    if (r.left < d.left + d.width && d.left < r.left + r.width && r.top < d.top + d.height &&
        d.top < r.top + r.height)
      return true;
  return false;
}

void PaintContext::paintChild(RenderBox& box, Offset offset) {
  // Outside transforms the context's coordinates are the root's.
  Rect bounds = box.paintBounds();
  bounds.left += offset.dx;
  bounds.top += offset.dy;
  // An empty region list means no limit, not nothing to paint. A box skipped here keeps its
  // repaint mark and its old painted rectangle.
  if (culling_ && !regions_.empty() && !intersectsRegions(bounds)) return;
  ++painted_;
  box.paint(*this, offset);
  box.clearNeedsPaint();
  // While culling is suspended, offset is not in root coordinates, so the rectangle is worked out
  // through the ancestors' toParent instead.
  box.setPaintedRect(culling_ ? bounds : box.globalPaintBounds());
}

void PaintContext::paintOnTop(std::function<void(PaintContext&)> paint) {
  OnTop entry{.paint = std::move(paint)};
  // The callback runs after the caller's own transforms are undone, so the matrix of this moment
  // is kept with it.
  cairo_get_matrix(cr_, &entry.matrix);
  onTop_.push_back(std::move(entry));
}

void PaintContext::paintOnTopNow() {
  // What floats may itself put more on top; those follow in order.
  for (std::size_t i = 0; i < onTop_.size(); ++i) {
    // Taken out of the list first: a callback that calls paintOnTop may make onTop_ reallocate,
    // which would move the function while it runs.
    auto paint = std::move(onTop_[i].paint);
    cairo_save(cr_);
    cairo_set_matrix(cr_, &onTop_[i].matrix);
    paint(*this);
    cairo_restore(cr_);
  }
  onTop_.clear();
}

// Only children that still point here are let go; one taken over by another box keeps its new
// parent. The box's own parent is not told, so the owner must take the box out of that list first.
RenderBox::~RenderBox() {
  for (auto* c : children_)
    if (c->parent_ == this) c->parent_ = nullptr;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  if (children == children_) return;
  for (auto* c : children_)
    if (c->parent_ == this) c->parent_ = nullptr;
  children_ = std::move(children);
  for (auto* c : children_) {
    // A child moved from another parent (a keyed subtree) leaves it.
    if (c->parent_ && c->parent_ != this) {
      auto& old = c->parent_->children_;
      old.erase(std::remove(old.begin(), old.end(), c), old.end());
      c->parent_->markNeedsLayout();
    }
    c->parent_ = this;
  }
  markNeedsLayout();
}

RenderBox* RenderBox::childInSlot(std::string_view slot) const {
  for (auto* c : children_)
    if (c->slot == slot) return c;
  return nullptr;
}

// performLayout runs for a box that is marked, new or given other constraints, or when a marked
// child came back with another size; otherwise the cached size stands.
void RenderBox::layout(const BoxConstraints& c) {
  if (!needsLayout_ && laidOut_ && c == constraints_) {
    // Only boundaries below changed: lay them out, and this box too if one's size changed.
    bool resized = subtreeNeedsLayout_ && layoutMarkedChildren();
    subtreeNeedsLayout_ = false;
    if (!resized) return;
  }
  // Cleared before performLayout, so a mark that arrives from below while it runs is kept for the
  // next layout.
  subtreeNeedsLayout_ = false;
  constraints_ = c;
  overflow_ = {};
  Size before = size_;
  bool first = !laidOut_;
  ++layoutCount_;
  Size s = performLayout(c);
  size_ = c.constrain(s);
  laidOut_ = true;
  needsLayout_ = false;
  // Laying out again repaints only a box whose size changed; moved children mark their parent.
  if (first || !(size_ == before)) needsPaint_ = true;
}

// Stops at the first child whose size changed: this box then runs performLayout, which is left to
// deal with the other marked children.
bool RenderBox::layoutMarkedChildren() {
  for (auto* ch : children_) {
    if (!ch->laidOut_ || !(ch->needsLayout_ || ch->subtreeNeedsLayout_)) continue;
    Size before = ch->size_;
    ch->layout(ch->constraints_);
    if (!(ch->size_ == before)) return true;
  }
  return false;
}

void RenderBox::setOffset(Offset o) {
  if (o == offset_) return;
  offset_ = o;
  if (parent_) parent_->markNeedsPaint();
}

bool RenderBox::isRelayoutBoundary() const {
  if (!parent_ || !laidOut_) return false;
  if (!(constraints_.isTight() || sizedByConstraints() || relayoutsAlone())) return false;
  for (const RenderBox* b = this; b; b = b->parent_)
    if (b->geometryRead_) return false;
  return true;
}

// Take a chain A, B, C, D from the top, where only B's geometry was read. A change in D marks D, C
// and B whatever their constraints. Past B the walk marks A too, and may stop there if A's
// constraints are tight, so the layout that read B runs again.
void RenderBox::markNeedsLayout() {
  needsPaint_ = true;
  // Boxes whose intrinsic sizes or baselines an ancestor's layout read stop no walk: the topmost
  // of them bounds where a boundary may be.
  const RenderBox* read = nullptr;
  for (const RenderBox* b = this; b; b = b->parent_)
    if (b->geometryRead_) read = b;
  bool below = read != nullptr;
  RenderBox* b = this;
  for (;; b = b->parent_) {
    b->needsLayout_ = true;
    if (!b->parent_) break;
    if (!below && b->laidOut_ &&
        (b->constraints_.isTight() || b->sizedByConstraints() || b->relayoutsAlone()))
      break;
    if (b == read) below = false;
  }
  // The ancestors of the boundary lead the next layout down to it; the whole way up, since a
  // layout that skipped a child may have left a mark below an unmarked parent.
  for (RenderBox* a = b->parent_; a; a = a->parent_) a->subtreeNeedsLayout_ = true;
}

void RenderBox::markParentNeedsLayout() {
  markNeedsPaint();
  if (parent_) parent_->markNeedsLayout();
}

RenderBox* RenderBox::readsGeometryOf(RenderBox* child) const {
  child->geometryRead_ = true;
  return child;
}

void RenderBox::markNeedsPaint() { needsPaint_ = true; }

double RenderBox::minIntrinsicWidth(double height) const {
  return child() ? child()->minIntrinsicWidth(height) : 0;
}
double RenderBox::maxIntrinsicWidth(double height) const {
  return child() ? child()->maxIntrinsicWidth(height) : 0;
}
double RenderBox::minIntrinsicHeight(double width) const {
  return child() ? child()->minIntrinsicHeight(width) : 0;
}
double RenderBox::maxIntrinsicHeight(double width) const {
  return child() ? child()->maxIntrinsicHeight(width) : 0;
}

// The first child with a baseline decides, moved by its offset, so children have to be placed
// before this is asked: a baseline of 12 in a child at dy 8 gives 20.
std::optional<double> RenderBox::baseline() const {
  for (auto* c : children_)
    if (auto b = c->baseline()) return *b + c->offset_.dy;
  return std::nullopt;
}

Size RenderBox::performLayout(const BoxConstraints& c) {
  if (auto* only = child()) {
    only->layout(c);
    only->setOffset({});
    for (std::size_t i = 1; i < children_.size(); ++i) {
      children_[i]->layout(c);
      children_[i]->setOffset({});
    }
    return only->size();
  }
  return c.smallest();
}

void RenderBox::paint(PaintContext& context, Offset origin) {
  paintChildren(context, origin);
  paintOverflowMarker(context, origin);
}

void RenderBox::paintChildren(PaintContext& context, Offset origin) {
  for (auto* c : children_) context.paintChild(*c, origin + c->offset_);
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!Rect{0, 0, size_.width, size_.height}.contains(position)) return false;
  if (hitTestChildren(result, position) || hitTestSelf(position) || result.takesEveryBox()) {
    // Added after the children have answered, which puts the innermost box first in the path.
    result.add(this, position);
    return true;
  }
  return false;
}

bool RenderBox::hitTestSelf(Offset) const { return takesHits; }

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  // Later children paint on top, so they are asked first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->hitTest(result, (*it)->fromParent(position))) return true;
  return false;
}

Rect RenderBox::globalRect() const {
  Offset topLeft = toParent({});
  for (const RenderBox* p = parent_; p; p = p->parent_) topLeft = p->toParent(topLeft);
  return {topLeft.dx, topLeft.dy, size_.width, size_.height};
}

Rect RenderBox::paintBounds() const {
  return {0, 0, size_.width, size_.height};
}

Rect RenderBox::globalPaintBounds() const {
  Rect r = paintBounds();
  // Transforms translate and scale: opposite corners stay opposite.
  Offset a{r.left, r.top}, b{r.left + r.width, r.top + r.height};
  for (const RenderBox* p = this; p; p = p->parent_) {
    a = p->toParent(a);
    b = p->toParent(b);
  }
  return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::abs(b.dx - a.dx), std::abs(b.dy - a.dy)};
}

bool RenderBox::childrenPaintWithin(Rect r) const {
  const auto within = [&r](Offset a, Offset b) {
    return std::min(a.dx, b.dx) >= r.left && std::min(a.dy, b.dy) >= r.top &&
           std::max(a.dx, b.dx) <= r.left + r.width && std::max(a.dy, b.dy) <= r.top + r.height;
  };
  for (const RenderBox* c : children_) {
    const Rect b = c->paintBounds();
    if (within(c->toParent({b.left, b.top}), c->toParent({b.left + b.width, b.top + b.height})))
      continue;
    // The overflow marker is the box's own painting.
    if (!c->placesOnly() || c->overflow_.horizontal > 0 || c->overflow_.vertical > 0) return false;
    // A child that sticks out is judged by its own children, with r moved into its coordinates.
    // For r from 0 to 100 and a child at 80 that is 40 wide, r becomes -80 to 20 there.
    const Offset a = c->fromParent({r.left, r.top}),
                 z = c->fromParent({r.left + r.width, r.top + r.height});
    if (!c->childrenPaintWithin({std::min(a.dx, z.dx), std::min(a.dy, z.dy), std::abs(z.dx - a.dx),
                                 std::abs(z.dy - a.dy)}))
      return false;
  }
  return true;
}

void RenderBox::setOverflow(double horizontal, double vertical) {
  overflow_ = {this, std::max(0.0, horizontal), std::max(0.0, vertical)};
}

void RenderBox::paintOverflowMarker(PaintContext& context, Offset origin) const {
#ifndef NDEBUG
  if (!context.showOverflow || (overflow_.horizontal <= 0 && overflow_.vertical <= 0)) return;
  cairo_t* cr = context.cr();
  // Yellow and black stripes along the edge that overflows.
  auto stripes = [&](double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_line_width(cr, 3);
    // Each stripe rises to the right by h, so starting at -h fills the left corner; the clip cuts
    // off what sticks out.
    for (double d = -h; d < w + h; d += 12) {
      cairo_move_to(cr, x + d, y + h);
      cairo_line_to(cr, x + d + h, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  };
  const double band = 8;
  if (overflow_.horizontal > 0)
    stripes(origin.dx + size_.width - band, origin.dy, band, size_.height);
  if (overflow_.vertical > 0)
    stripes(origin.dx, origin.dy + size_.height - band, size_.width, band);
#else
  (void)context;
  (void)origin;
#endif
}

}  // namespace ui
