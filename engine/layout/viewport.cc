/*
 * Lays out, paints and hit-tests three kinds of scrolled content, each clipped to its own box. For
 * the list and the single child, a scroll controller's notification marks the box for layout;
 * layout then gives the controller the scroll range and view length, reads the offset back and
 * positions the children from it. The list also measures its built rows, estimates the others from
 * their average, and asks through a callback for the range it needs when the built rows do not
 * match it. Pages have no controller here: their positions follow from a fractional page number.
 */
#include "engine/layout/viewport.h"

#include <algorithm>

namespace ui {

namespace {

void clipTo(PaintContext& context, Offset origin, Size size) {
  cairo_rectangle(context.cr(), origin.dx, origin.dy, size.width, size.height);
  cairo_clip(context.cr());
}

}  // namespace

RenderListViewport::RenderListViewport() = default;

// The listener captures this object, and the shared controller may live longer, so it has to be
// removed here.
RenderListViewport::~RenderListViewport() { detach(); }

void RenderListViewport::detach() {
  if (controller_ && listener_) controller_->removeListener(listener_);
  listener_ = 0;
}

// Setting the same controller again does nothing, so no second listener is added. The old listener
// is removed first, because detach() needs the old controller.
void RenderListViewport::setController(std::shared_ptr<ScrollController> controller) {
  if (controller == controller_) return;
  detach();
  controller_ = std::move(controller);
  // A scroll moves rows without changing any widget: the list lays out again.
  if (controller_) listener_ = controller_->addListener([this] { markNeedsLayout(); });
  markNeedsLayout();
}

// With rows of 40 and 60 measured this gives 50; with none measured it gives the estimate, which
// also avoids a division by zero.
double RenderListViewport::average() const {
  return measuredCount_ ? measuredSum_ / measuredCount_ : estimate;
}

// Two kinds of row count at the average: those past the end of measured_, and those inside it that
// still hold a negative mark.
double RenderListViewport::extentOf(int index) const {
  if (index < 0 || index >= int(measured_.size())) return average();
  return measured_[index] >= 0 ? measured_[index] : average();
}

// Adds up the rows before the index, so the cost grows with it. Leading padding is not included;
// performLayout adds it.
double RenderListViewport::startOf(int index) const {
  double at = 0;
  for (int i = 0; i < index && i < itemCount; ++i) at += extentOf(i);
  return at;
}

// With 3 rows measured at 150 in all and 10 items, this is 150 + 50 * 7 = 500.
double RenderListViewport::totalExtent() const {
  // Unmeasured rows all count at the average.
  return measuredSum_ + average() * double(itemCount - measuredCount_);
}

bool RenderListViewport::sizedByConstraints() const {
  // Unless it wraps its rows, the list fills what it is given.
  return !shrinkWrap && constraints().hasBoundedWidth() && constraints().hasBoundedHeight();
}

Size RenderListViewport::performLayout(const BoxConstraints& c) {
  const bool vertical = axis == Axis::vertical;
  const double maxMain = vertical ? c.maxHeight : c.maxWidth;
  const double maxCross = vertical ? c.maxWidth : c.maxHeight;
  // A list cannot fill an unbounded main axis, so there it takes the length of its rows even
  // without shrinkWrap.
  const bool wrap = shrinkWrap || maxMain >= kUnbounded;
  const double padStart = vertical ? padding.top : padding.left;
  const double padEnd = vertical ? padding.bottom : padding.right;
  const double padCross = vertical ? padding.horizontal() : padding.vertical();
  const double crossStart = vertical ? padding.left : padding.top;

  // When the list gets shorter, the measurements past its end go, and sum and count are rebuilt
  // from what remains. Otherwise the average would still include removed rows.
  if (int(measured_.size()) > itemCount) {
    measured_.resize(std::max(0, itemCount));
    measuredSum_ = 0;
    measuredCount_ = 0;
    for (double m : measured_)
      if (m >= 0) measuredSum_ += m, ++measuredCount_;
  }

  // Built rows stretch across the list and take the height they need.
  double rowCross = maxCross < kUnbounded ? std::max(0.0, maxCross - padCross) : kUnbounded;
  BoxConstraints rowLimits = vertical ? BoxConstraints{rowCross < kUnbounded ? rowCross : 0, rowCross, 0, kUnbounded}
                                      : BoxConstraints{0, kUnbounded, rowCross < kUnbounded ? rowCross : 0, rowCross};
  // A row and its separator carry the same index and must be neighbours among the children to
  // share a slot: a row of 48 and its separator of 1 give one slot of 49.
  std::vector<std::pair<int, double>> slots;  // index, row plus separator extent
  double widestCross = 0;
  int builtFirst = itemCount, builtLast = 0;
  for (auto* ch : children()) {
    ch->layout(rowLimits);
    auto* item = dynamic_cast<RenderListItem*>(ch);
    int index = item ? item->index : 0;
    builtFirst = std::min(builtFirst, index);
    builtLast = std::max(builtLast, index + 1);
    if (slots.empty() || slots.back().first != index) slots.emplace_back(index, 0);
    slots.back().second += mainOf(axis, ch->size());
    widestCross = std::max(widestCross, crossOf(axis, ch->size()));
  }
  for (auto [index, extent] : slots) {
    // Children can still be there from a longer list; their indexes have no place in the
    // measurements.
    if (index < 0 || index >= itemCount) continue;
    if (index >= int(measured_.size())) measured_.resize(index + 1, -1);
    double& m = measured_[index];
    // The old measurement leaves the sum before the new one enters, so measuredSum_ stays the sum
    // of the non-negative entries and measuredCount_ their number.
    if (m >= 0) {
      measuredSum_ -= m;
    } else {
      ++measuredCount_;
    }
    m = extent;
    measuredSum_ += m;
  }

  // Computed after the measuring above, so that rows first seen in this layout already count at
  // their real extent.
  const double total = padStart + padEnd + totalExtent();
  // A wrapped list given less room than its rows takes the room and scrolls the rest.
  view_ = wrap ? std::min(total, maxMain) : maxMain;
  // The offset is read after the new range is handed over, so a correction made by the controller
  // counts in this same layout.
  if (controller_) controller_->applyDimensions(total - view_, view_);
  const double offset = controller_ ? controller_->offset() : 0;

  // The rows the view needs, with cacheItems more on each side.
  if (wrap) {
    needed_ = {0, itemCount};
  } else {
    // With rows of 50, no padding, offset 120 and a view of 200, first stops at 2 (that row starts
    // at 100) and last at 7. Three cache rows on each side then give [0, 10), cut to the item
    // count.
    int first = 0;
    double at = padStart;
    while (first < itemCount && at + extentOf(first) <= offset) at += extentOf(first++);
    int last = first;
    while (last < itemCount && at < offset + view_) at += extentOf(last++);
    needed_ = {std::max(0, first - cacheItems), std::min(itemCount, last + cacheItems)};
  }
  // The ends have to be equal: a built range that is too wide asks for a new one just as a narrow
  // one does.
  bool covered = children().empty() ? needed_.first >= needed_.second
                                    : builtFirst == needed_.first && builtLast == needed_.second;
  if (!covered && requestRange) requestRange(needed_.first, needed_.second);

  // Place the built rows from the first one's start; a reversed list grows from its far edge.
  double at = padStart + (children().empty() ? 0 : startOf(builtFirst)) - offset;
  // Each child starts where the one before it ended, so the children must be in index order
  // without gaps. Reversed, in a view of 400, a row of 50 at 0 lands at 350.
  for (auto* ch : children()) {
    double extent = mainOf(axis, ch->size());
    double pos = reverse ? view_ - at - extent : at;
    ch->setOffset(vertical ? Offset{crossStart, pos} : Offset{pos, crossStart});
    at += extent;
  }
  double cross = maxCross < kUnbounded ? maxCross : widestCross + padCross;
  return c.constrain(vertical ? Size{cross, view_} : Size{view_, cross});
}

void RenderListViewport::paint(PaintContext& context, Offset origin) {
  cairo_save(context.cr());
  clipTo(context, origin, size());
  // Child offsets are relative to the viewport, so the visible test uses a rectangle at zero and
  // the origin is added only for painting.
  Rect view{0, 0, size().width, size().height};
  for (auto* ch : children()) {
    Offset o = ch->offset();
    // Cache rows outside the view are laid out but not painted.
    if (o.dx >= view.width || o.dy >= view.height || o.dx + ch->size().width <= 0 ||
        o.dy + ch->size().height <= 0)
      continue;
    context.paintChild(*ch, origin + o);
  }
  cairo_restore(context.cr());
}

// Rows outside the view keep their offsets, so without the bounds check a point beyond the clip
// could hit a row that is not painted.
bool RenderListViewport::hitTestChildren(HitTestResult& result, Offset position) {
  return Rect{0, 0, size().width, size().height}.contains(position) &&
         RenderBox::hitTestChildren(result, position);
}

RenderScrollView::RenderScrollView() = default;

RenderScrollView::~RenderScrollView() { detach(); }

void RenderScrollView::detach() {
  if (controller_ && listener_) controller_->removeListener(listener_);
  listener_ = 0;
}

void RenderScrollView::setController(std::shared_ptr<ScrollController> controller) {
  if (controller == controller_) return;
  detach();
  controller_ = std::move(controller);
  if (controller_) listener_ = controller_->addListener([this] { markNeedsLayout(); });
  markNeedsLayout();
}

Size RenderScrollView::performLayout(const BoxConstraints& c) {
  const bool vertical = axis == Axis::vertical;
  // The child may be as long as it likes along the scroll axis, while across it the incoming
  // limits hold, less the padding.
  BoxConstraints inner = vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kUnbounded}
                                  : BoxConstraints{0, kUnbounded, c.minHeight, c.maxHeight};
  inner = inner.deflate(padding);
  Size content;
  if (auto* ch = child()) {
    ch->layout(inner);
    content = ch->size();
  }
  content = {content.width + padding.horizontal(), content.height + padding.vertical()};
  Size own = c.constrain(content);
  double view = mainOf(axis, own);
  double length = mainOf(axis, content);
  if (controller_) controller_->applyDimensions(length - view, view);
  double offset = controller_ ? controller_->offset() : 0;
  if (auto* ch = child()) {
    double pos = (vertical ? padding.top : padding.left) - offset;
    // Reversed, offset 0 shows the end of the content: with a view of 100 and a length of 300 the
    // child starts at -200, and at offset 200 it starts at 0, padding aside.
    if (reverse) pos = view - length + offset + (vertical ? padding.top : padding.left);
    ch->setOffset(vertical ? Offset{padding.left, pos} : Offset{pos, padding.top});
  }
  return own;
}

void RenderScrollView::paint(PaintContext& context, Offset origin) {
  cairo_save(context.cr());
  clipTo(context, origin, size());
  paintChildren(context, origin);
  cairo_restore(context.cr());
}

bool RenderScrollView::hitTestChildren(HitTestResult& result, Offset position) {
  return Rect{0, 0, size().width, size().height}.contains(position) &&
         RenderBox::hitTestChildren(result, position);
}

Size RenderPageViewport::performLayout(const BoxConstraints& c) {
  Size own = c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest();
  const double extent = mainOf(axis, own);
  if (onExtent) onExtent(extent);
  const auto& kids = children();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    kids[i]->layout(BoxConstraints::tight(own));
    // At page 1.25 with an extent of 400, page 1 sits at -100 and page 2 at 300. A child without
    // an entry in indexes uses its own position as its page.
    double at = ((i < indexes.size() ? indexes[i] : int(i)) - page) * extent;
    kids[i]->setOffset(axis == Axis::horizontal ? Offset{at, 0} : Offset{0, at});
  }
  return own;
}

void RenderPageViewport::paint(PaintContext& context, Offset origin) {
  cairo_save(context.cr());
  clipTo(context, origin, size());
  paintChildren(context, origin);
  cairo_restore(context.cr());
}

bool RenderPageViewport::hitTestChildren(HitTestResult& result, Offset position) {
  return Rect{0, 0, size().width, size().height}.contains(position) &&
         RenderBox::hitTestChildren(result, position);
}

}  // namespace ui
