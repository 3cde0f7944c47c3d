/*
 * Sizes, places and paints the boxes of a render tree. In layout, a parent hands constraints down
 * to a child, reads the size that comes back, sets the child's offset and returns its own size, so
 * a child's size means something only after its layout call in that pass; the intrinsic queries
 * answer size questions before it. Painting relies on those sizes and offsets: a box draws with
 * cairo at the origin it is given, before or after its children. Clips and transforms sit between
 * cairo save and restore, so they do not leak into siblings. An unbounded side offers nothing to
 * fill, so many boxes treat it as a case of its own.
 */
#include "engine/layout/boxes.h"

#include <algorithm>
#include <cmath>

#include "engine/layout/cairo_canvas.h"
#include "engine/layout/painting.h"
#include "engine/widgets/basic.h"

namespace ui {

namespace {

// A size and an offset from their main and cross extents along a flex axis.
Size sizeOn(Axis a, double main, double cross) {
  // The flex and wrap code works in main and cross extents; these helpers are where the axis turns
  // into width and height, so one algorithm serves both rows and columns.
  return a == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}
Offset offsetOn(Axis a, double main, double cross) {
  return a == Axis::horizontal ? Offset{main, cross} : Offset{cross, main};
}
double maxMainOf(Axis a, const BoxConstraints& c) {
  return a == Axis::horizontal ? c.maxWidth : c.maxHeight;
}
double maxCrossOf(Axis a, const BoxConstraints& c) {
  return a == Axis::horizontal ? c.maxHeight : c.maxWidth;
}
double minMainOf(Axis a, const BoxConstraints& c) {
  return a == Axis::horizontal ? c.minWidth : c.minHeight;
}
BoxConstraints constraintsOn(Axis a, double minMain, double maxMain, double minCross,
                             double maxCross) {
  return a == Axis::horizontal ? BoxConstraints{minMain, maxMain, minCross, maxCross}
                               : BoxConstraints{minCross, maxCross, minMain, maxMain};
}

Offset alignOffset(Alignment a, Size outer, Size inner) {
  // Alignment runs from -1 to 1 on each axis. With an outer width of 100 and an inner one of 40, x
  // = -1 gives 0, x = 0 gives 30 and x = 1 gives 60. An inner box larger than the outer one gets a
  // negative offset, so at x = 0 it sticks out equally on both sides.
  return {(outer.width - inner.width) * (a.x + 1) / 2, (outer.height - inner.height) * (a.y + 1) / 2};
}

// Leading space and the space between children for a main-axis alignment.
std::pair<double, double> spread(MainAxisAlignment a, double remaining, std::size_t count) {
  // Overflowing content has negative space left; taking it as zero keeps the children starting at
  // the leading edge instead of before it or on top of each other.
  if (remaining < 0) remaining = 0;
  switch (a) {
    case MainAxisAlignment::start: return {0, 0};
    case MainAxisAlignment::end: return {remaining, 0};
    case MainAxisAlignment::center: return {remaining / 2, 0};
    // With 60 left and three children, spaceBetween gives {0, 30}, spaceAround {10, 20} and
    // spaceEvenly {15, 15}. The callers add their fixed spacing on top of the second value.
    case MainAxisAlignment::spaceBetween:
      // A single child has no gap to widen, and the check also avoids dividing by zero; the child
      // stays at the start.
      return {0, count > 1 ? remaining / double(count - 1) : 0};
    case MainAxisAlignment::spaceAround:
      return count ? std::pair{remaining / double(count) / 2, remaining / double(count)}
                   : std::pair{0.0, 0.0};
    case MainAxisAlignment::spaceEvenly:
      return {remaining / double(count + 1), remaining / double(count + 1)};
  }
  return {0, 0};
}


}  // namespace

// Padding

Size RenderPadding::performLayout(const BoxConstraints& c) {
  if (auto* ch = child()) {
    ch->layout(c.deflate(padding));
    // The child sits inside the leading edges; the trailing padding shows up only in the size
    // returned below.
    ch->setOffset({padding.left, padding.top});
    return {ch->size().width + padding.horizontal(), ch->size().height + padding.vertical()};
  }
  return {padding.horizontal(), padding.vertical()};
}
namespace {
// The child's share of an extent; an unbounded one stays unbounded, so that text inside does not
// wrap at a huge finite width.
double inside(double extent, double by) {
  return extent >= kUnbounded ? extent : std::max(0.0, extent - by);
}
}  // namespace

// The intrinsic queries take the padding of the other axis off the given extent and add their own
// axis's padding to the answer. With 20 of vertical and 30 of horizontal padding, a query at
// height 100 asks the child at height 80 and adds 30 to its width.
double RenderPadding::minIntrinsicWidth(double h) const {
  return RenderBox::minIntrinsicWidth(inside(h, padding.vertical())) + padding.horizontal();
}
double RenderPadding::maxIntrinsicWidth(double h) const {
  return RenderBox::maxIntrinsicWidth(inside(h, padding.vertical())) + padding.horizontal();
}
double RenderPadding::minIntrinsicHeight(double w) const {
  return RenderBox::minIntrinsicHeight(inside(w, padding.horizontal())) + padding.vertical();
}
double RenderPadding::maxIntrinsicHeight(double w) const {
  return RenderBox::maxIntrinsicHeight(inside(w, padding.horizontal())) + padding.vertical();
}

// Constrained and sized boxes

BoxConstraints RenderConstrainedBox::tightFor(std::optional<double> width,
                                              std::optional<double> height) {
  // A side that is not set gets the range from 0 to unbounded and so adds no limit, while a set
  // side has equal minimum and maximum.
  return {width.value_or(0), width.value_or(kUnbounded), height.value_or(0),
          height.value_or(kUnbounded)};
}

Size RenderConstrainedBox::performLayout(const BoxConstraints& c) {
  BoxConstraints inner = additional.enforce(c);
  if (auto* ch = child()) {
    ch->layout(inner);
    ch->setOffset({});
    return ch->size();
  }
  // Without a child the box is as close to zero size as the combined limits allow, which is how a
  // fixed width and height still take up room when empty.
  return inner.constrain({});
}
double RenderConstrainedBox::minIntrinsicWidth(double h) const {
  // A tight side settles the answer without measuring the child's subtree. Otherwise the child's
  // own figure is brought into the additional limits.
  if (additional.hasTightWidth()) return additional.minWidth;
  return additional.constrainWidth(RenderBox::minIntrinsicWidth(h));
}
double RenderConstrainedBox::maxIntrinsicWidth(double h) const {
  if (additional.hasTightWidth()) return additional.minWidth;
  return additional.constrainWidth(RenderBox::maxIntrinsicWidth(h));
}
double RenderConstrainedBox::minIntrinsicHeight(double w) const {
  if (additional.hasTightHeight()) return additional.minHeight;
  return additional.constrainHeight(RenderBox::minIntrinsicHeight(w));
}
double RenderConstrainedBox::maxIntrinsicHeight(double w) const {
  if (additional.hasTightHeight()) return additional.minHeight;
  return additional.constrainHeight(RenderBox::maxIntrinsicHeight(w));
}

Size RenderLimitedBox::performLayout(const BoxConstraints& c) {
  BoxConstraints inner = c;
  // The cap applies only where the parent set no maximum, and taking the larger of the two keeps
  // the maximum from falling below the minimum.
  if (!c.hasBoundedWidth()) inner.maxWidth = std::max(inner.minWidth, maxWidth);
  if (!c.hasBoundedHeight()) inner.maxHeight = std::max(inner.minHeight, maxHeight);
  if (auto* ch = child()) {
    ch->layout(inner);
    ch->setOffset({});
    return ch->size();
  }
  return inner.constrain({});
}

Size RenderAspectRatio::performLayout(const BoxConstraints& c) {
  Size s;
  // Tight constraints leave no choice, so the ratio is ignored here.
  if (c.isTight()) {
    s = c.smallest();
  } else {
    // Starts from the full width, or derives the width from the height limit when the width is
    // unbounded. With at most 300 by 100 and a ratio of 2, the first try is 300 by 150; that is
    // too high, so the height becomes 100 and the width 200.
    double w = c.hasBoundedWidth() ? c.maxWidth : c.maxHeight * aspectRatio;
    double h = w / aspectRatio;
    if (h > c.maxHeight) {
      h = c.maxHeight;
      w = h * aspectRatio;
    }
    // The minimums come after the maximums and may push the other side past its maximum again,
    // which the final constrain cuts back. Where limits and ratio cannot both hold, the limits
    // win.
    if (w < c.minWidth) {
      w = c.minWidth;
      h = w / aspectRatio;
    }
    if (h < c.minHeight) {
      h = c.minHeight;
      w = h * aspectRatio;
    }
    s = c.constrain({w, h});
  }
  if (auto* ch = child()) {
    // The child gets exactly the size chosen here, so it cannot alter the ratio.
    ch->layout(BoxConstraints::tight(s));
    ch->setOffset({});
  }
  return s;
}

Size RenderIntrinsicSize::performLayout(const BoxConstraints& c) {
  auto* ch = child();
  if (!ch) return c.smallest();
  BoxConstraints inner = c;
  // A side that is already tight is left alone, which also saves the intrinsic query. Otherwise
  // the child is measured first, the result is brought within the parent's limits, and the real
  // layout runs with that side fixed.
  if (axis == Axis::horizontal && !c.hasTightWidth()) {
    double w = c.constrainWidth(readsGeometryOf(ch)->maxIntrinsicWidth(c.maxHeight));
    inner.minWidth = inner.maxWidth = w;
  } else if (axis == Axis::vertical && !c.hasTightHeight()) {
    double h = c.constrainHeight(readsGeometryOf(ch)->maxIntrinsicHeight(c.maxWidth));
    inner.minHeight = inner.maxHeight = h;
  }
  ch->layout(inner);
  ch->setOffset({});
  return ch->size();
}

// Align

Size RenderAlign::performLayout(const BoxConstraints& c) {
  // A side shrinks to the child when a factor is set or when there is no limit to fill. A factor
  // of 1.5 over a child 40 wide asks for 60; an unbounded side without a factor uses 1.
  bool shrinkW = widthFactor || !c.hasBoundedWidth();
  bool shrinkH = heightFactor || !c.hasBoundedHeight();
  auto* ch = child();
  if (!ch) return c.constrain({shrinkW ? 0 : c.maxWidth, shrinkH ? 0 : c.maxHeight});
  // The child is laid out without minimums, since a child forced to fill the box would leave no
  // room to align it in.
  ch->layout(c.loosen());
  Size s = c.constrain({shrinkW ? ch->size().width * widthFactor.value_or(1) : c.maxWidth,
                        shrinkH ? ch->size().height * heightFactor.value_or(1) : c.maxHeight});
  ch->setOffset(alignOffset(alignment, s, ch->size()));
  return s;
}

// Flex

Size RenderFlex::performLayout(const BoxConstraints& c) {
  const Axis axis = direction;
  const double maxMain = maxMainOf(axis, c);
  const double maxCross = maxCrossOf(axis, c);
  const bool boundedMain = maxMain < kUnbounded;
  const bool stretch = crossAxisAlignment == CrossAxisAlignment::stretch;
  const auto& kids = children();
  // The size is unsigned, so subtracting one from an empty list would wrap to a huge number; hence
  // the separate case for no children.
  const double gaps = kids.empty() ? 0 : spacing * double(kids.size() - 1);

  // Stretching makes the cross extent tight, but only when it is bounded; on an unbounded cross
  // axis the children keep their own cross size.
  auto crossConstraints = [&](double minMain, double maxMainSide) {
    return stretch && maxCross < kUnbounded
               ? constraintsOn(axis, minMain, maxMainSide, maxCross, maxCross)
               : constraintsOn(axis, minMain, maxMainSide, 0, maxCross);
  };

  // Inflexible children first, with the whole main axis open.
  int totalFlex = 0;
  double allocated = 0, crossSize = 0;
  for (auto* ch : kids) {
    auto* flexible = dynamic_cast<RenderFlexible*>(ch);
    // Flex needs a finite main extent to share. When the main axis is unbounded, flexible children
    // fall through and are laid out at their own size like the others.
    if (flexible && flexible->flex > 0 && boundedMain) {
      totalFlex += flexible->flex;
      continue;
    }
    // No main limit is passed on, so a child here can come out longer than the whole box. The
    // overflow check further down deals with that.
    ch->layout(crossConstraints(0, kUnbounded));
    allocated += mainOf(axis, ch->size());
    crossSize = std::max(crossSize, crossOf(axis, ch->size()));
  }

  // Flexible children share what is left, by their flex factors.
  if (totalFlex > 0) {
    // Must run after the first pass, which gave the fixed lengths. With a main extent of 300, 90
    // used and 10 of gaps, 200 is free; flex factors 1 and 3 then get 50 and 150. When nothing is
    // left, the shares are zero, not negative.
    double free = std::max(0.0, maxMain - allocated - gaps);
    double perFlex = free / totalFlex;
    for (auto* ch : kids) {
      auto* flexible = dynamic_cast<RenderFlexible*>(ch);
      if (!flexible || flexible->flex <= 0) continue;
      double share = perFlex * flexible->flex;
      // A tight child must fill its share; a loose one may stay smaller, and the length it leaves
      // unused is not given to the other flexible children but ends up in the space that the
      // main-axis alignment spreads.
      ch->layout(crossConstraints(flexible->fit == FlexFit::tight ? share : 0, share));
      allocated += mainOf(axis, ch->size());
      crossSize = std::max(crossSize, crossOf(axis, ch->size()));
    }
  }

  // Baseline alignment lines up the first baselines; the cross size grows to hold them.
  double maxAscent = 0, maxDescent = 0;
  // Baselines only line up across a row. In a column this stays false, and baseline alignment then
  // places children at the cross start.
  const bool byBaseline = crossAxisAlignment == CrossAxisAlignment::baseline && axis == Axis::horizontal;
  if (byBaseline) {
    for (auto* ch : kids) {
      // A child without a baseline stands with its bottom edge on the common line. Two children 20
      // high with ascents of 18 and 10 need 18 + 10 = 28 in height, more than either alone, and
      // the second is placed at 8.
      double ascent = readsGeometryOf(ch)->baseline().value_or(ch->size().height);
      maxAscent = std::max(maxAscent, ascent);
      maxDescent = std::max(maxDescent, ch->size().height - ascent);
    }
    crossSize = std::max(crossSize, maxAscent + maxDescent);
  }

  const double content = allocated + gaps;
  // Filling the main axis is only possible when it is bounded; otherwise the box wraps its content
  // whatever mainAxisSize says.
  double mainSize = mainAxisSize == MainAxisSize::max && boundedMain ? maxMain : content;
  mainSize = std::max(mainSize, minMainOf(axis, c));
  if (boundedMain) mainSize = std::min(mainSize, maxMain);
  if (stretch && maxCross < kUnbounded) crossSize = maxCross;
  Size own = c.constrain(sizeOn(axis, mainSize, crossSize));
  // The extents are read back from the constrained size, because the overflow and the alignment
  // below must be worked out from the size the box really gets.
  mainSize = mainOf(axis, own);
  crossSize = crossOf(axis, own);

  double over = content - mainSize;
  // Half a pixel of tolerance keeps rounding in the children's lengths from being reported as
  // overflow.
  if (over > 0.5) {
    if (axis == Axis::horizontal)
      setOverflow(over, 0);
    else
      setOverflow(0, over);
  }

  auto [leading, between] = spread(mainAxisAlignment, mainSize - content, kids.size());
  double pos = leading;
  for (auto* ch : kids) {
    double childCross = crossOf(axis, ch->size());
    double crossPos = 0;
    switch (crossAxisAlignment) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: crossPos = 0; break;
      case CrossAxisAlignment::end: crossPos = crossSize - childCross; break;
      case CrossAxisAlignment::center: crossPos = (crossSize - childCross) / 2; break;
      case CrossAxisAlignment::baseline:
        crossPos = byBaseline ? maxAscent - ch->baseline().value_or(ch->size().height) : 0;
        break;
    }
    ch->setOffset(offsetOn(axis, pos, crossPos));
    // The fixed spacing and the share from the alignment add up, matching the gaps already counted
    // in content.
    pos += mainOf(axis, ch->size()) + spacing + between;
  }
  return own;
}

void RenderFlex::paint(PaintContext& context, Offset origin) {
  if (overflow().horizontal > 0 || overflow().vertical > 0) {
    // Overflowing content is clipped to the box, with the marker on its edge.
    cairo_save(context.cr());
    cairo_rectangle(context.cr(), origin.dx, origin.dy, size().width, size().height);
    cairo_clip(context.cr());
    paintChildren(context, origin);
    cairo_restore(context.cr());
    // Drawn after the restore, so the marker is not cut by the clip that held the children.
    paintOverflowMarker(context, origin);
    return;
  }
  paintChildren(context, origin);
}

// Answers all four intrinsic queries: along picks width or height, maximum picks the larger or
// smaller measure, and extent is the size given on the other axis.
double RenderFlex::intrinsic(Axis along, bool maximum, double extent) const {
  auto measure = [&](RenderBox* ch) {
    if (along == Axis::horizontal)
      return maximum ? ch->maxIntrinsicWidth(extent) : ch->minIntrinsicWidth(extent);
    return maximum ? ch->maxIntrinsicHeight(extent) : ch->minIntrinsicHeight(extent);
  };
  const auto& kids = children();
  if (along == direction) {
    // Along the main axis: inflexible children add up; flexible ones need their largest share.
    double inflexible = 0, perFlex = 0;
    int totalFlex = 0;
    for (auto* ch : kids) {
      auto* f = dynamic_cast<RenderFlexible*>(ch);
      double m = measure(ch);
      if (f && f->flex > 0) {
        totalFlex += f->flex;
        // The child that needs the most per unit of flex sets the unit for all. If flex 1 needs 40
        // and flex 2 needs 100, the units are 40 and 50, so the total is 50 * 3 = 150 and both fit
        // in their shares.
        perFlex = std::max(perFlex, m / f->flex);
      } else {
        inflexible += m;
      }
    }
    double gaps = kids.empty() ? 0 : spacing * double(kids.size() - 1);
    return inflexible + perFlex * totalFlex + gaps;
  }
  double best = 0;
  // Across the main axis the children lie side by side, so the largest one decides and the spacing
  // plays no part.
  for (auto* ch : kids) best = std::max(best, measure(ch));
  return best;
}
double RenderFlex::minIntrinsicWidth(double h) const { return intrinsic(Axis::horizontal, false, h); }
double RenderFlex::maxIntrinsicWidth(double h) const { return intrinsic(Axis::horizontal, true, h); }
double RenderFlex::minIntrinsicHeight(double w) const { return intrinsic(Axis::vertical, false, w); }
double RenderFlex::maxIntrinsicHeight(double w) const { return intrinsic(Axis::vertical, true, w); }

// Stack

Size RenderStack::performLayout(const BoxConstraints& c) {
  BoxConstraints inner = fit == StackFit::expand ? BoxConstraints::tight(c.biggest()) : c.loosen();
  bool anySized = false;
  double w = c.minWidth, h = c.minHeight;
  for (auto* ch : children()) {
    // Positioned children are left out of the first pass: they do not affect the stack's size, and
    // their own constraints depend on it.
    if (dynamic_cast<RenderPositioned*>(ch)) continue;
    anySized = true;
    ch->layout(inner);
    w = std::max(w, ch->size().width);
    h = std::max(h, ch->size().height);
  }
  // With no child to size it, the stack fills its limits if both sides are bounded and otherwise
  // takes the smallest size allowed.
  Size own = anySized ? c.constrain({w, h})
                      : (c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest());
  for (auto* ch : children()) {
    auto* p = dynamic_cast<RenderPositioned*>(ch);
    if (!p) {
      ch->setOffset(alignOffset(alignment, own, ch->size()));
      continue;
    }
    BoxConstraints pc;
    // Two opposite edges fix the extent and take precedence over an explicit one. In a stack 200
    // wide, left 10 and right 30 give a width of 160. Edges that add up to more than the stack
    // give 0, not a negative width.
    if (p->left && p->right)
      pc.minWidth = pc.maxWidth = std::max(0.0, own.width - *p->left - *p->right);
    else if (p->width)
      pc.minWidth = pc.maxWidth = *p->width;
    if (p->top && p->bottom)
      pc.minHeight = pc.maxHeight = std::max(0.0, own.height - *p->top - *p->bottom);
    else if (p->height)
      pc.minHeight = pc.maxHeight = *p->height;
    p->layout(pc);
    Offset aligned = alignOffset(alignment, own, p->size());
    // The left edge wins over the right one. With only right set, the child's laid-out width is
    // needed to find its x, and with neither the stack's alignment places it. The vertical axis
    // works the same way.
    double x = p->left ? *p->left : p->right ? own.width - *p->right - p->size().width : aligned.dx;
    double y = p->top ? *p->top : p->bottom ? own.height - *p->bottom - p->size().height : aligned.dy;
    p->setOffset({x, y});
  }
  return own;
}

void RenderStack::paint(PaintContext& context, Offset origin) {
  if (clip == Clip::none) return paintChildren(context, origin);
  cairo_save(context.cr());
  cairo_rectangle(context.cr(), origin.dx, origin.dy, size().width, size().height);
  cairo_clip(context.cr());
  paintChildren(context, origin);
  cairo_restore(context.cr());
}

// Wrap

Size RenderWrap::performLayout(const BoxConstraints& c) {
  const Axis axis = direction;
  const double maxMain = maxMainOf(axis, c);
  // Children are limited along the main axis to one full run and left open across it.
  BoxConstraints childLimits = axis == Axis::horizontal ? BoxConstraints{0, c.maxWidth, 0, kUnbounded}
                                                        : BoxConstraints{0, kUnbounded, 0, c.maxHeight};
  struct Run {
    std::vector<RenderBox*> boxes;
    double main = 0, cross = 0;
  };
  // One run exists from the start, so runs.back() is valid for the first child.
  std::vector<Run> runs(1);
  for (auto* ch : children()) {
    ch->layout(childLimits);
    double m = mainOf(axis, ch->size());
    Run& run = runs.back();
    // A run takes its first child even when that is too long, so no empty runs arise. With a limit
    // of 100 and spacing 10, children of 40, 40 and 30 give a run of 90, and the third, which
    // would need 130, starts a new one. The tiny tolerance absorbs rounding in the sum.
    if (!run.boxes.empty() && run.main + spacing + m > maxMain + 1e-9) runs.emplace_back();
    // The last run is fetched again because adding one may reallocate the vector and leave the
    // earlier reference dangling.
    Run& into = runs.back();
    into.main += (into.boxes.empty() ? 0 : spacing) + m;
    into.cross = std::max(into.cross, crossOf(axis, ch->size()));
    into.boxes.push_back(ch);
  }
  double widest = 0, crossTotal = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    widest = std::max(widest, runs[i].main);
    crossTotal += runs[i].cross + (i ? runSpacing : 0);
  }
  if (children().empty()) crossTotal = 0;
  Size own = c.constrain(sizeOn(axis, widest, crossTotal));
  double runPos = 0;
  for (auto& run : runs) {
    // Each run spreads its own leftover, so a short last run has wider gaps than a full one under
    // spaceBetween.
    auto [leading, between] = spread(alignment, mainOf(axis, own) - run.main, run.boxes.size());
    double pos = leading;
    for (auto* ch : run.boxes) {
      ch->setOffset(offsetOn(axis, pos, runPos));
      pos += mainOf(axis, ch->size()) + spacing + between;
    }
    runPos += run.cross + runSpacing;
  }
  // Only the cross direction is checked here: it is where extra runs pile up when the children do
  // not fit the given extent.
  if (crossTotal > crossOf(axis, own) + 0.5) {
    if (axis == Axis::horizontal)
      setOverflow(0, crossTotal - own.height);
    else
      setOverflow(crossTotal - own.width, 0);
  }
  return own;
}

// Container

BoxConstraints RenderDecoratedBox::sizeLimits() const {
  BoxConstraints limitsOrAny = limits.value_or(BoxConstraints{});
  // Explicit width and height narrow the general limits, so performLayout has a single set of
  // limits to work with.
  if (width || height) return limitsOrAny.tighten(width, height);
  return limitsOrAny;
}

Size RenderDecoratedBox::performLayout(const BoxConstraints& c) {
  // Works from the outside in: the margin comes off first, then the box's own limits apply, then
  // the padding. Width and height therefore include the padding but not the margin.
  BoxConstraints outer = c.deflate(margin);
  BoxConstraints sized = sizeLimits().enforce(outer);
  BoxConstraints inner = sized.deflate(padding);
  Size box;
  auto* ch = child();
  if (ch) {
    if (alignment) {
      ch->layout(inner.loosen());
      // Aligned content takes all the room it is given, or shrinks to the child where unbounded.
      Size content{inner.hasBoundedWidth() ? inner.maxWidth : ch->size().width,
                   inner.hasBoundedHeight() ? inner.maxHeight : ch->size().height};
      content = inner.constrain(content);
      // The child's offset is counted from the outer edge of the margin, so both leading insets go
      // in before the alignment within the content area.
      ch->setOffset(Offset{margin.left + padding.left, margin.top + padding.top} +
                    alignOffset(*alignment, content, ch->size()));
      box = {content.width + padding.horizontal(), content.height + padding.vertical()};
    } else {
      ch->layout(inner);
      ch->setOffset({margin.left + padding.left, margin.top + padding.top});
      box = {ch->size().width + padding.horizontal(), ch->size().height + padding.vertical()};
    }
  } else {
    // Without a child the box fills what it is given, and is empty on unbounded sides.
    box = {sized.hasBoundedWidth() ? sized.maxWidth : std::max(sized.minWidth, padding.horizontal()),
           sized.hasBoundedHeight() ? sized.maxHeight
                                    : std::max(sized.minHeight, padding.vertical())};
  }
  // The padded child may not match the box's own limits, so they are applied once more before the
  // margin goes back on.
  box = sized.constrain(box);
  return {box.width + margin.horizontal(), box.height + margin.vertical()};
}

Rect RenderDecoratedBox::decorationRect() const {
  // The size includes the margin, so it is taken off again to get the painted area. A box squeezed
  // smaller than its margins gives an empty rectangle instead of a negative one.
  return {margin.left, margin.top, std::max(0.0, size().width - margin.horizontal()),
          std::max(0.0, size().height - margin.vertical())};
}

void RenderDecoratedBox::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  Rect r = decorationRect();
  r.left += origin.dx;
  r.top += origin.dy;
  if (decoration) painting::paintDecoration(cr, r, *decoration);
  // The clip follows the decoration's shape, so without a decoration nothing is clipped. The
  // decoration itself is painted before the clip, which leaves what it draws outside the shape
  // uncut.
  if (clip != Clip::none && decoration) {
    cairo_save(cr);
    if (decoration->shape == BoxShape::circle) {
      cairo_arc(cr, r.left + r.width / 2, r.top + r.height / 2, std::min(r.width, r.height) / 2, 0,
                2 * M_PI);
      cairo_clip(cr);
    } else {
      painting::clipRounded(cr, r, decoration->borderRadius.value_or(BorderRadius{}));
    }
    paintChildren(context, origin);
    cairo_restore(cr);
  } else {
    paintChildren(context, origin);
  }
}

bool RenderDecoratedBox::hitTestSelf(Offset position) const {
  // A coloured box is a surface: taps on it do not fall through to what lies behind.
  if (takesHits) return true;
  // A colour or a shadow makes the surface solid to taps; a decoration with neither does not. The
  // rectangle leaves the margin out, so taps there do not hit the box itself.
  return decoration && (decoration->color || !decoration->boxShadow.empty()) &&
         decorationRect().contains(position);
}

double RenderDecoratedBox::minIntrinsicWidth(double h) const {
  // A fixed width already includes the padding, so only the margin is added and the child is not
  // measured.
  if (width) return *width + margin.horizontal();
  return RenderBox::minIntrinsicWidth(h) + padding.horizontal() + margin.horizontal();
}
double RenderDecoratedBox::maxIntrinsicWidth(double h) const {
  if (width) return *width + margin.horizontal();
  return RenderBox::maxIntrinsicWidth(h) + padding.horizontal() + margin.horizontal();
}
double RenderDecoratedBox::minIntrinsicHeight(double w) const {
  if (height) return *height + margin.vertical();
  return RenderBox::minIntrinsicHeight(w) + padding.vertical() + margin.vertical();
}
double RenderDecoratedBox::maxIntrinsicHeight(double w) const {
  if (height) return *height + margin.vertical();
  return RenderBox::maxIntrinsicHeight(w) + padding.vertical() + margin.vertical();
}

// Opacity, transforms, clips

void RenderOpacity::paint(PaintContext& context, Offset origin) {
  if (opacity <= 0) return;
  if (opacity >= 1) return paintChildren(context, origin);
  cairo_t* cr = context.cr();
  // The children are drawn into a group and blended once as a whole. Applying the alpha to each of
  // them would let overlapping children show through one another.
  cairo_push_group(cr);
  paintChildren(context, origin);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, opacity);
}

Offset RenderTransform::shift() const {
  // Without a child, the fraction is taken of the box's own size.
  Size s = child() ? child()->size() : size();
  return {translate.dx + fractionalTranslate.dx * s.width,
          translate.dy + fractionalTranslate.dy * s.height};
}

// Must agree with paint's matrix and be undone by fromParent, or hits would miss what is seen. For
// a width of 100, scale 2, shift 10 and offset 5, x = 60 maps to 50 + 20 + 15 = 85.
Offset RenderTransform::toParent(Offset local) const {
  double cx = size().width / 2, cy = size().height / 2;
  Offset scaled{cx + (local.dx - cx) * scale, cy + (local.dy - cy) * scale};
  return scaled + shift() + offset();
}

Offset RenderTransform::fromParent(Offset p) const {
  // Undoes toParent in reverse order: 85 - 15 = 70, then 50 + 20 / 2 = 60.
  Offset q = p - offset() - shift();
  double cx = size().width / 2, cy = size().height / 2;
  // At scale zero everything falls on one point and there is no inverse, so a far-off position is
  // returned that ordinary bounds will not contain, and the division is avoided.
  if (scale == 0) return {-1e12, -1e12};
  return {cx + (q.dx - cx) / scale, cy + (q.dy - cy) / scale};
}

Rect RenderTransform::paintBounds() const {
  Rect own = RenderBox::paintBounds();
  const RenderBox* ch = child();
  if (!ch) return own;
  // Where the child lands: the same mapping as toParent's, without this box's own offset.
  Rect r = ch->paintBounds();
  Offset a = toParent(ch->toParent({r.left, r.top})) - offset();
  Offset b = toParent(ch->toParent({r.left + r.width, r.top + r.height})) - offset();
  // Taking the minimum and maximum over both mapped corners keeps the result right for a negative
  // scale, which swaps them. The box's own bounds stay included.
  double left = std::min({own.left, a.dx, b.dx}), top = std::min({own.top, a.dy, b.dy});
  double right = std::max({own.left + own.width, a.dx, b.dx});
  double bottom = std::max({own.top + own.height, a.dy, b.dy});
  return {left, top, right - left, bottom - top};
}

void RenderTransform::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  cairo_save(cr);
  Offset s = shift();
  double cx = origin.dx + size().width / 2, cy = origin.dy + size().height / 2;
  // Cairo applies the last call to a point first: the centre moves to zero, the scale is applied,
  // and the point then goes back with the shift added.
  cairo_translate(cr, s.dx + cx, s.dy + cy);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -cx, -cy);
  bool culling = context.culling();
  // The children get origins from before the transform, which do not tell where cairo really draws
  // them, so culling by those positions could drop visible content.
  context.suspendCulling(true);
  paintChildren(context, origin);
  // Puts back the earlier state instead of simply turning culling on, so a transform nested in
  // another leaves it suspended for the outer one.
  context.suspendCulling(!culling);
  cairo_restore(cr);
}

void RenderClipRRect::paint(PaintContext& context, Offset origin) {
  if (clip == Clip::none) return paintChildren(context, origin);
  cairo_t* cr = context.cr();
  cairo_save(cr);
  painting::clipRounded(cr, {origin.dx, origin.dy, size().width, size().height}, radius);
  paintChildren(context, origin);
  cairo_restore(cr);
}

Size RenderOffstage::performLayout(const BoxConstraints& c) {
  if (auto* ch = child()) {
    // The child is laid out even when hidden, so its geometry is up to date, but the box then
    // takes the smallest size allowed instead of the child's.
    ch->layout(c);
    ch->setOffset({});
    if (!offstage) return ch->size();
  }
  return c.smallest();
}

void RenderOffstage::paint(PaintContext& context, Offset origin) {
  if (!offstage) paintChildren(context, origin);
}

bool RenderOffstage::hitTestChildren(HitTestResult& result, Offset position) {
  // Hidden children must be skipped here too, as they still have a size and an offset that a hit
  // could land on.
  return !offstage && RenderBox::hitTestChildren(result, position);
}

void RenderBarrier::paint(PaintContext& context, Offset origin) {
  if (color && color->alpha() > 0) {
    cairo_t* cr = context.cr();
    painting::setColor(cr, *color);
    cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
    cairo_fill(cr);
  }
  paintChildren(context, origin);
}

Size RenderCustomPaint::performLayout(const BoxConstraints& c) {
  if (auto* ch = child()) {
    ch->layout(c);
    ch->setOffset({});
    return ch->size();
  }
  return c.constrain(preferredSize);
}

void RenderCustomPaint::paint(PaintContext& context, Offset origin) {
  if (painter) {
    cairo_t* cr = context.cr();
    cairo_save(cr);
    // Moves the origin so that the painter draws from (0, 0) to the box's size; the restore also
    // drops the state it leaves behind, before the children are painted.
    cairo_translate(cr, origin.dx, origin.dy);
    CairoCanvas canvas(cr);
    painter->paint(canvas, size());
    cairo_restore(cr);
  }
  paintChildren(context, origin);
}

Size RenderDivider::performLayout(const BoxConstraints& c) {
  if (axis == Axis::horizontal)
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 0, extent});
  return c.constrain({extent, c.hasBoundedHeight() ? c.maxHeight : 0});
}

void RenderDivider::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  painting::setColor(cr, color);
  if (axis == Axis::horizontal)
    cairo_rectangle(cr, origin.dx, origin.dy + (size().height - thickness) / 2, size().width,
                    thickness);
  else
    cairo_rectangle(cr, origin.dx + (size().width - thickness) / 2, origin.dy, thickness,
                    size().height);
  cairo_fill(cr);
}

Size RenderLayoutBuilder::performLayout(const BoxConstraints& c) {
  // The callback has to come before the child's layout, so that a child it changes is laid out in
  // this same pass.
  if (onConstraints) onConstraints(c);
  return RenderBox::performLayout(c);
}

void RenderInkWell::paint(PaintContext& context, Offset origin) {
  // The tint goes over the children, so they come first. The radius shapes only the tint; the
  // children are not clipped to it.
  paintChildren(context, origin);
  if (overlay.alpha() == 0) return;
  cairo_t* cr = context.cr();
  cairo_save(cr);
  painting::roundedRect(cr, {origin.dx, origin.dy, size().width, size().height}, radius);
  painting::setColor(cr, overlay);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace ui
