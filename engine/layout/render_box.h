// The engine's own render objects: boxes that take constraints from their parent, choose a size
// within them, place their children, paint to Cairo and answer hit tests. GTK-free; Cairo and
// Pango only, so the same code lays out and paints headless.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"

namespace ui {

class RenderBox;

// A size's extent along the axis, and across it.
inline double mainOf(Axis a, Size s) {
  return a == Axis::horizontal ? s.width : s.height;
}
inline double crossOf(Axis a, Size s) {
  return a == Axis::horizontal ? s.height : s.width;
}

// The boxes under a point, innermost first, each with the point in its own coordinates.
struct HitTestEntry {
  RenderBox* box = nullptr;
  Offset local;
};
class HitTestResult {
 public:
  HitTestResult() = default;
  // Every box under the point, not only those that take hits: the wheel scrolls the view
  // around blank space too.
  static HitTestResult everyBox() {
    HitTestResult r;
    r.everyBox_ = true;
    return r;
  }
  bool takesEveryBox() const { return everyBox_; }
  void add(RenderBox* box, Offset local) { path_.push_back({box, local}); }
  const std::vector<HitTestEntry>& path() const { return path_; }
  bool empty() const { return path_.empty(); }

 private:
  std::vector<HitTestEntry> path_;
  bool everyBox_ = false;
};

// A paint pass: the Cairo context and what was painted (tests count repainted objects).
class PaintContext {
 public:
  explicit PaintContext(cairo_t* cr) : cr_(cr) {}
  ~PaintContext() { paintOnTopNow(); }
  PaintContext(const PaintContext&) = delete;
  PaintContext& operator=(const PaintContext&) = delete;
  cairo_t* cr() const { return cr_; }
  // Paints box at offset (its top-left in this context's coordinates) and counts it. While the
  // context repaints only some regions, a box outside all of them is skipped with its subtree.
  void paintChild(RenderBox& box, Offset offset);
  int paintedCount() const { return painted_; }
  // Paints after everything else, above it and outside the clips of the caller's ancestors (a
  // scroll view's, a rounded group's), in the caller's coordinates: what floats, such as a
  // tooltip's message.
  void paintOnTop(std::function<void(PaintContext&)> paint);
  // Runs what was put on top; the painter calls it once the root is painted, inside its own clip.
  void paintOnTopNow();
  // Debug builds mark overflowing boxes with stripes.
  bool showOverflow = true;

  // Limits painting to these rectangles (in the context's coordinates).
  void setRegions(std::vector<Rect> regions) { regions_ = std::move(regions); }
  // Transformed subtrees paint whole: their boxes' rectangles are not where they land.
  void suspendCulling(bool suspend) { culling_ = !suspend; }
  bool culling() const { return culling_; }

 private:
  bool intersectsRegions(Rect r) const;
  cairo_t* cr_;
  int painted_ = 0;
  std::vector<Rect> regions_;
  bool culling_ = true;
  struct OnTop {
    cairo_matrix_t matrix;
    std::function<void(PaintContext&)> paint;
  };
  std::vector<OnTop> onTop_;
};

// A box that lays out wider or taller than its constraints allow.
struct Overflow {
  const RenderBox* box = nullptr;
  double horizontal = 0;  // pixels beyond the allowed width
  double vertical = 0;
};

class RenderBox {
 public:
  RenderBox() = default;
  virtual ~RenderBox();
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;

  // Shown in errors and finders: the primitive's kind or the class's own name.
  virtual const char* kindName() const { return "RenderBox"; }
  // The primitive this box draws (0 for boxes of the engine's own).
  std::uint64_t primitiveId = 0;
  // The role the parent gave this child ("appBar", "title"...), empty when it names none.
  std::string slot;
  // Set for primitives with pointer callbacks: their whole surface takes hits.
  bool takesHits = false;

  // Children are owned elsewhere (the render tree); a box only points at them.
  RenderBox* parent() const { return parent_; }
  const std::vector<RenderBox*>& children() const { return children_; }
  RenderBox* child() const { return children_.empty() ? nullptr : children_.front(); }
  // The first child the parent primitive put in this slot, or null.
  RenderBox* childInSlot(std::string_view slot) const;
  void setChildren(std::vector<RenderBox*> children);

  // Lays this box out within c (cached while nothing changed), leaving size() set.
  void layout(const BoxConstraints& c);
  Size size() const { return size_; }
  const BoxConstraints& constraints() const { return constraints_; }
  // Where the parent placed this box, in the parent's coordinates.
  Offset offset() const { return offset_; }
  void setOffset(Offset o);
  bool hasSize() const { return laidOut_; }

  // Marks this box and its ancestors up to the nearest relayout boundary for layout; the next
  // layout from the root reaches that boundary through its ancestors without laying them out.
  void markNeedsLayout();
  // For what the parent reads of this child (flex shares, positions, slots): the parent lays out.
  void markParentNeedsLayout();
  void markNeedsPaint();
  bool needsLayout() const { return needsLayout_; }
  // Whether a change inside lays out this box alone, at its last constraints: its size cannot
  // change (tight constraints, or a size from the constraints only) or the parent follows a
  // change of size by itself (a lazy list's row), and no ancestor's layout read intrinsic sizes
  // or baselines of this subtree.
  bool isRelayoutBoundary() const;
  // Times performLayout ran (tests check what a change laid out).
  int layoutCount() const { return layoutCount_; }
  bool needsPaint() const { return needsPaint_; }
  void clearNeedsPaint() { needsPaint_ = false; }
  // The paint bounds where the box was last painted, in root coordinates (empty before).
  Rect paintedRect() const { return paintedRect_; }
  void setPaintedRect(Rect r) { paintedRect_ = r; }

  // Intrinsic sizes: the width the box needs at a height (and the reverse). Unbounded
  // arguments are kUnbounded.
  virtual double minIntrinsicWidth(double height) const;
  virtual double maxIntrinsicWidth(double height) const;
  virtual double minIntrinsicHeight(double width) const;
  virtual double maxIntrinsicHeight(double width) const;
  // Distance from the top to the first text baseline, when there is text.
  virtual std::optional<double> baseline() const;

  // Paints this box with its top-left at origin. Children are painted through the context.
  virtual void paint(PaintContext& context, Offset origin);
  // Hit test with position in this box's coordinates.
  virtual bool hitTest(HitTestResult& result, Offset position);
  // Whether the box itself takes the hit (gesture surfaces and painted controls do).
  virtual bool hitTestSelf(Offset position) const;
  // Children that block what lies behind them (a modal barrier) and subtrees that take no hits
  // (offstage) override this.
  virtual bool hitTestChildren(HitTestResult& result, Offset position);

  // The box's rectangle in root coordinates.
  Rect globalRect() const;
  // Where the box's own painting lands, in its coordinates: its rectangle, and whatever it draws
  // beyond it (a glyph's ink, a moved child).
  virtual Rect paintBounds() const;
  // The paint bounds in root coordinates, through the transforms above.
  Rect globalPaintBounds() const;
  // Boxes that only place their children and paint nothing of their own say so.
  virtual bool placesOnly() const { return false; }
  // Whether all the children paint lands inside r (this box's coordinates). Boxes that only place
  // their children are looked through, so a clip their parent needs only near its edges can be
  // left out when the content keeps away from them.
  bool childrenPaintWithin(Rect r) const;
  // Maps a point of this box's coordinates to its parent's (transforms override).
  virtual Offset toParent(Offset local) const { return local + offset_; }
  virtual Offset fromParent(Offset p) const { return p - offset_; }

  // Overflow found in the last layout (zero when the content fitted).
  const Overflow& overflow() const { return overflow_; }

 protected:
  // The size depends on the constraints alone, whatever the children do.
  virtual bool sizedByConstraints() const { return false; }
  // A change inside lays this box out on its own, the parent laying out again only when the size
  // changed (the parent reads nothing else of it).
  virtual bool relayoutsAlone() const { return false; }
  // Called by a layout that reads child's intrinsic sizes or baseline: a change inside child then
  // lays out this box too. Returns child.
  RenderBox* readsGeometryOf(RenderBox* child) const;
  // Chooses the size within c and places children. The default passes c to the only child.
  virtual Size performLayout(const BoxConstraints& c);
  void paintChildren(PaintContext& context, Offset origin);
  void setOverflow(double horizontal, double vertical);
  void paintOverflowMarker(PaintContext& context, Offset origin) const;

 private:
  RenderBox* parent_ = nullptr;
  std::vector<RenderBox*> children_;
  BoxConstraints constraints_;
  Size size_;
  Offset offset_;
  // Lays out the children marked below a boundary at their last constraints; true when one's
  // size changed, so this box must lay out again.
  bool layoutMarkedChildren();

  bool laidOut_ = false;
  bool needsLayout_ = true;
  // A relayout boundary below needs layout.
  bool subtreeNeedsLayout_ = false;
  // A parent's layout read this box's intrinsic sizes or baseline.
  bool geometryRead_ = false;
  int layoutCount_ = 0;
  bool needsPaint_ = true;
  Rect paintedRect_;
  Overflow overflow_;
};

}  // namespace ui
