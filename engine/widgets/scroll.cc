/*
 * Supplies a scroll view that holds one whole child, a list that builds only the rows near the
 * view, and a wrapper that runs a refresh. Both scrolling elements use the caller's controller or
 * make their own, and turn drags into jumpTo calls. In the list, a scroll, a new view size or a
 * range set by layout leads to computeRange; a changed range marks the element dirty, and the
 * rebuild keeps rows already built unless the widget or a dependency has changed.
 */
#include "engine/widgets/scroll.h"

#include <algorithm>
#include <cmath>

#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"

namespace ui {

namespace {
class ScrollViewWidget : public Primitive<SingleChildScrollViewProps> {
 public:
  ScrollViewWidget(SingleChildScrollViewProps p, std::vector<Widget> children, Key key)
      : Primitive<SingleChildScrollViewProps>(std::move(p), std::move(children), std::move(key)) {}
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<ScrollViewElement>(shared_from_this());
  }
};
}  // namespace

Widget SingleChildScrollView(SingleChildScrollViewProps p) {
  Widget child = std::move(p.child);
  Key key = p.key;
  std::vector<Widget> children;
  if (child) children.push_back(std::move(child));
  return std::make_shared<const ScrollViewWidget>(std::move(p), std::move(children),
                                                  std::move(key));
}

const SingleChildScrollViewProps& ScrollViewElement::props() const {
  return static_cast<const ScrollViewWidget&>(*widget()).props();
}

ScrollViewElement::ScrollViewElement(Widget widget) : RenderElement(std::move(widget)) {
  controller_ = props().controller;
  if (!controller_) controller_ = own_ = ScrollController::create();
  gestures_.onPanUpdate = [this](DragUpdateDetails d) {
    const bool vertical = props().scrollDirection == Axis::vertical;
    const double delta = vertical ? d.delta.dy : d.delta.dx;
    // Content follows the finger: dragging down 10 lowers the offset by 10, or raises it by 10 in
    // a reversed view.
    const double next = controller_->offset() - (props().reverse ? -delta : delta);
    controller_->jumpTo(std::clamp(next, 0.0, std::max(0.0, controller_->maxScrollExtent())));
  };
}

void ScrollViewElement::update(const Widget& newWidget) {
  const auto& given = static_cast<const ScrollViewWidget&>(*newWidget).props().controller;
  // own_ is kept while a given controller is in use, so going back to none finds the earlier
  // scroll position again.
  if (given)
    controller_ = given;
  else
    controller_ = own_ ? own_ : (own_ = ScrollController::create());
  RenderElement::update(newWidget);
}

const GestureCallbacks* ScrollViewElement::gestures() const {
  // With nothing to scroll it takes no drag: what holds it (a sheet pulled down, a page view)
  // still gets it.
  if (!(controller_->maxScrollExtent() > 0)) return nullptr;
  gestures_.panAxis = props().scrollDirection;
  return &gestures_;
}

namespace {
class ListViewWidget : public Primitive<ListViewProps> {
 public:
  explicit ListViewWidget(ListViewProps p) : Primitive<ListViewProps>(p, {}, p.key) {}
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<LazyListElement>(shared_from_this());
  }
};
}  // namespace

Widget ListViewBuilder(ListViewProps p) {
  return make<ListViewWidget>(std::move(p));
}

Widget ListView(ListViewProps p) {
  if (!p.itemBuilder) {
    // The widgets go into a shared vector, so copying the builder along with the props does not
    // copy them. itemCount is replaced by their number, which keeps index i inside the vector.
    auto children = std::make_shared<std::vector<Widget>>(std::move(p.children));
    p.children.clear();
    p.itemCount = static_cast<int>(children->size());
    p.itemBuilder = [children](BuildContext&, int i) { return (*children)[i]; };
  }
  return ListViewBuilder(std::move(p));
}

const ListViewProps& LazyListElement::props() const {
  return static_cast<const ListViewWidget&>(*widget()).props();
}

void LazyListElement::attachController() {
  controller_ = props().controller ? props().controller
                                   : (controller_ ? controller_ : ScrollController::create());
  controller_->attach();
  listener_ = controller_->addListener([this] {
    if (computeRange() != range_) rangeChanged();
  });
  gestures_.panAxis = props().scrollDirection;
  gestures_.onPanUpdate = [this](DragUpdateDetails d) {
    double delta = props().scrollDirection == Axis::vertical ? d.delta.dy : d.delta.dx;
    controller_->jumpTo(controller_->offset() - (props().reverse ? -delta : delta));
  };
}

void LazyListElement::detachController() {
  if (!controller_) return;
  controller_->removeListener(listener_);
  controller_->detach();
}

void LazyListElement::mount(Element* parent) {
  RenderElement::mount(parent);
}

void LazyListElement::update(const Widget& newWidget) {
  // A new widget may bring another builder or item count, so the kept rows cannot be reused.
  rowsCurrent_ = false;
  auto oldController = props().controller;
  if (static_cast<const ListViewWidget&>(*newWidget).props().controller != oldController) {
    // Order matters: the listener must leave the old controller while controller_ still points to
    // it, and the new widget must be in place before attachController, which reads props().
    detachController();
    setWidget(newWidget);
    attachController();
  }
  RenderElement::update(newWidget);
  gestures_.panAxis = props().scrollDirection;
}

void LazyListElement::unmount() {
  detachController();
  rows_.clear();
  rowsCurrent_ = false;
  RenderElement::unmount();
}

void LazyListElement::dependencyChanged() {
  // The row builders run with this element as their context, so rows may show the value that
  // changed.
  rowsCurrent_ = false;
  RenderElement::dependencyChanged();
}

void LazyListElement::rangeChanged() {
  // Dirty already for another reason, the rows are built afresh.
  if (isDirty()) return;
  markNeedsBuild();
  // Set only if the mark took: a flag left on without a rebuild could let a later one reuse old
  // rows.
  rowsCurrent_ = isDirty();
}

void LazyListElement::setViewportExtent(double extent) {
  viewport_ = extent;
  if (computeRange() != range_) rangeChanged();
}

void LazyListElement::setLayoutRange(int first, int last) {
  layoutRange_ = std::pair{first, last};
  if (computeRange() != range_) rangeChanged();
}

std::pair<int, int> LazyListElement::computeRange() {
  const auto& p = props();
  int count = p.itemCount;
  if (layoutRange_) {
    int first = std::clamp(layoutRange_->first, 0, count);
    // The end is exclusive. With 10 items, {8, 15} becomes {8, 10} and {12, 15} becomes the empty
    // {10, 10}.
    return {first, std::clamp(layoutRange_->second, first, count)};
  }
  // At least 1, so the divisions below never divide by zero.
  double extent = std::max(1.0, p.itemExtent);
  double view = viewport_.value_or(0);
  if (!viewport_) {
    auto* mq = findInherited<class MediaQuery>();
    Size s = mq ? mq->value().size : Size{1280, 720};
    view = p.scrollDirection == Axis::vertical ? s.height : s.width;
  }
  double sep = p.separatorBuilder ? 1 : 0;  // separators are thin; count them as a pixel
  double row = extent + sep;
  // Once measured, the estimate would clamp a scroll short of the end whenever the rows are
  // taller than it.
  if (!measuredByLayout_) controller_->applyDimensions(count * row - view, view);
  double offset = controller_->offset();
  // With an extent of 50, no separators, a view of 600, an offset of 500 and cacheItems 2, first
  // is 10 - 2 = 8 and last is 22 + 2 = 24, if there are that many items.
  int first = std::max(0, static_cast<int>(std::floor(offset / row)) - p.cacheItems);
  int last = std::min(count, static_cast<int>(std::ceil((offset + view) / row)) + p.cacheItems);
  if (p.shrinkWrap) first = 0, last = count;
  // After the item count shrinks, first can lie beyond last; the range is then empty, and the size
  // childWidgets reserves does not go negative.
  return {first, std::max(first, last)};
}

void LazyListElement::performRebuild() {
  // Attached on the first build, since computeRange reads the controller. range_ is set before the
  // base class rebuilds, as childWidgets reads it.
  if (!controller_) attachController();
  range_ = computeRange();
  RenderElement::performRebuild();
}

namespace {
// A row whose builder throws shows the error in its place, like any failed build.
Widget buildRow(const IndexedWidgetBuilder& builder, BuildContext& context, int index) {
  if (!builder) return nullptr;
  try {
    return builder(context, index);
  } catch (...) {
    auto error = std::current_exception();
    base::reportUnhandledError(error);
    return std::make_shared<const ErrorWidget>(ErrorProps{base::describeError(error)});
  }
}
}  // namespace

std::vector<Widget> LazyListElement::childWidgets() const {
  const auto& p = props();
  auto* self = const_cast<LazyListElement*>(this);
  // Reuse holds for one build: the flag is cleared at once, so the next build starts afresh unless
  // rangeChanged sets it again.
  const bool reuse = rowsCurrent_;
  rowsCurrent_ = false;
  const int keptFirst = rowsFirst_;
  const int keptLast = rowsFirst_ + static_cast<int>(rows_.size());
  std::vector<std::pair<Widget, Widget>> rows;
  rows.reserve(static_cast<std::size_t>(range_.second - range_.first));
  for (int i = range_.first; i < range_.second; ++i) {
    if (reuse && i >= keptFirst && i < keptLast) {
      // Kept rows are moved over, separators with them. Going from {0, 10} to {3, 13} moves rows 3
      // to 9 and builds 10 to 12.
      rows.push_back(std::move(rows_[static_cast<std::size_t>(i - keptFirst)]));
      continue;
    }
    auto& [row, separator] = rows.emplace_back();
    // Rows take even keys and separators odd ones (row 3 has 6, its separator 7), so they never
    // clash and an item keeps its key as the range moves.
    row = makePrimitive(ListItemProps{i, false}, {buildRow(p.itemBuilder, *self, i)},
                        ValueKey(static_cast<std::int64_t>(i) * 2));
    if (p.separatorBuilder && i + 1 < p.itemCount) {
      separator =
          makePrimitive(ListItemProps{i, true}, {buildRow(p.separatorBuilder, *self, i)},
                        ValueKey(static_cast<std::int64_t>(i) * 2 + 1));
    }
  }
  std::vector<Widget> out;
  out.reserve(rows.size() * 2);
  for (const auto& [row, separator] : rows) {
    out.push_back(row);
    if (separator) out.push_back(separator);
  }
  rows_ = std::move(rows);
  rowsFirst_ = range_.first;
  return out;
}

namespace {
class RefreshWidget : public StatefulWidget {
 public:
  explicit RefreshWidget(RefreshIndicatorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  RefreshIndicatorProps props;
  std::shared_ptr<StateBase> createState() const override;
};
class RefreshState : public State<RefreshWidget> {
 public:
  Task<> refresh() {
    // A key pressed again during a refresh starts no second one.
    if (busy_ || !widget().props.onRefresh) co_return;
    setState([&] { busy_ = true; });
    try {
      co_await widget().props.onRefresh();
    } catch (...) {
      // A failed refresh is reported and then goes on to the reset below, so the indicator does
      // not stay on and later refreshes can run.
      base::reportUnhandledError(std::current_exception());
    }
    setState([&] { busy_ = false; });
  }
  Widget build(BuildContext&) override {
    auto run = [this] { (void)refresh(); };
    return CallbackShortcuts(
        {.bindings = {{SingleActivator{.key = LogicalKey::f5}, run},
                      {SingleActivator{.key = LogicalKey::keyR, .control = true}, run}},
         .child = makePrimitive(RefreshIndicatorPrimitiveProps{.refreshing = busy_},
                                {widget().props.child})});
  }

 private:
  bool busy_ = false;
};
std::shared_ptr<StateBase> RefreshWidget::createState() const {
  return std::make_shared<RefreshState>();
}
}  // namespace

Widget RefreshIndicator(RefreshIndicatorProps p) {
  return make<RefreshWidget>(std::move(p));
}

bool Scrollable::ensureVisible(BuildContext& context) {
  // Relies on the context being an Element, as static_cast does not check it.
  return ui::ensureVisible(static_cast<Element&>(context));
}

}  // namespace ui
