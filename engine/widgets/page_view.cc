/*
 * Turns a controller's fractional page number into the widgets of a paged view. Jumps, drags and
 * animation frames change that number in the controller, which notifies the view's state; the
 * state rebuilds, picks the one or two pages in sight plus the kept ones, and passes them with the
 * number to the layout primitive. Drags go the other way: finger movement divided by the laid-out
 * page length becomes a new page number, and release starts a run to the nearest whole page. The
 * state must attach to a controller before it builds, and detach when the controller is replaced
 * or the view goes.
 */
#include "engine/widgets/page_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/overlay.h"
#include "engine/widgets/basic.h"

namespace ui {

PageController::~PageController() {
  anim_.reset();
}

std::optional<double> PageController::page() const {
  if (!hasClients()) return std::nullopt;
  return page_;
}

// With the count still unknown (-1) just the lower bound applies. With 3 pages 2.9 becomes 2; with
// none the inner max keeps the upper bound at 0, since std::clamp needs ordered bounds.
double PageController::clampPage(double page) const {
  return count_ < 0 ? std::max(0.0, page) : std::clamp(page, 0.0, std::max(0.0, count_ - 1.0));
}

void PageController::setPage(double page) {
  if (anim_) anim_->stop();
  page = clampPage(page);
  if (page == page_) return;
  page_ = page;
  notifyListeners();
}

void PageController::jumpToPage(int page) {
  setPage(page);
}

base::Future<void> PageController::animateToPage(int page, base::Duration duration, Curve curve) {
  if (!anim_) {
    anim_ = std::make_unique<AnimationController>();
    anim_->addListener([this] {
      double t = anim_->value();
      // The end is taken from to_ itself, so rounding or a curve that misses 1 can't leave the
      // view between pages.
      double at = t >= 1 ? to_ : from_ + (to_ - from_) * curve_(t);
      if (at == page_) return;
      page_ = at;
      notifyListeners();
    });
  }
  anim_->stop();
  // Starts from wherever the view is, so a run begun at page 1.3 moves on without a jump.
  from_ = page_;
  to_ = clampPage(page);
  curve_ = curve ? std::move(curve) : Curve(Curves::linear);
  anim_->setDuration(duration);
  return anim_->forward(0);
}

Widget KeepAlive(KeepAliveProps p) {
  return std::make_shared<const KeepAliveWidget>(std::move(p));
}

namespace {

// Looks at the page's outermost widget alone; a KeepAlive deeper inside has no effect.
bool asksToBeKept(const Widget& page) {
  auto* k = dynamic_cast<const KeepAliveWidget*>(page.get());
  return k && k->props.keepAlive;
}

class PageViewWidget : public StatefulWidget {
 public:
  explicit PageViewWidget(PageViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  PageViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class PageViewState : public State<PageViewWidget> {
 public:
  void initState() override { follow(widget().props.controller); }
  void didUpdateWidget(const PageViewWidget& old) override {
    // Two absent controllers compare equal, so a view that made its own keeps it, and its page,
    // across rebuilds.
    if (old.props.controller != widget().props.controller) follow(widget().props.controller);
  }
  void dispose() override { unfollow(); }

  Widget build(BuildContext&) override {
    const PageViewProps& p = widget().props;
    const int count = int(p.children.size());
    // A shorter list leaves the view on its last page.
    controller_->setPageCount(count);
    const double page = controller_->rawPage();
    std::set<int> shown;
    // At 1.5 this gives pages 1 and 2; at 2.0 both round to 2 and the set holds one.
    for (int i : {int(std::floor(page)), int(std::ceil(page))})
      if (i >= 0 && i < count) shown.insert(i);
    for (int i : shown) seen_.insert(i);
    // The bound is tested first, so a shortened list is never indexed past its end.
    std::erase_if(seen_, [&](int i) {
      return i >= count || (!shown.contains(i) && !asksToBeKept(p.children[i]));
    });
    PageViewPrimitiveProps view{
        .scrollDirection = p.scrollDirection, .page = page, .controller = controller_};
    std::vector<Widget> pages;
    for (int i : seen_) {
      view.indexes.push_back(i);
      // The key ties state to the page's index while neighbours come and go.
      pages.push_back(Offstage(!shown.contains(i), p.children[i], ValueKey(i)));
    }
    Widget out = makePrimitive(std::move(view), std::move(pages));
    if (!p.dragEnabled) return out;
    // Drags across the pages only, so a list inside a page still scrolls along its own axis.
    GestureDetectorPrimitiveProps drags{
        .gestures = {.onPanStart = [this](DragStartDetails) { dragStart(); },
                     .onPanUpdate = [this](DragUpdateDetails d) { dragUpdate(d); },
                     .onPanEnd = [this](DragEndDetails) { dragEnd(); },
                     .panAxis = p.scrollDirection}};
    return makePrimitive(std::move(drags), {std::move(out)});
  }

 private:
  void follow(std::shared_ptr<PageController> given) {
    unfollow();
    controller_ = given ? std::move(given) : PageController::create();
    controller_->attach();
    listener_ = controller_->addListener([this] { changed(); });
    // Taken as already reported, so onPageChanged stays silent about the starting page.
    reported_ = int(std::lround(controller_->rawPage()));
  }
  void unfollow() {
    if (!controller_) return;
    controller_->removeListener(listener_);
    controller_->detach();
    controller_.reset();
  }
  void changed() {
    setState([] {});
    int nearest = int(std::lround(controller_->rawPage()));
    if (nearest == reported_) return;
    reported_ = nearest;
    if (widget().props.onPageChanged) widget().props.onPageChanged(nearest);
  }

  double along(Offset o) const {
    return widget().props.scrollDirection == Axis::horizontal ? o.dx : o.dy;
  }
  // Sets the page it already has: no one is notified, but a run in progress stops.
  void dragStart() { controller_->setPage(controller_->rawPage()); }
  void dragUpdate(const DragUpdateDetails& d) {
    double extent = controller_->viewportExtent();
    if (extent <= 0) return;
    // Dragging left by 300 in a 600 wide view adds half a page.
    controller_->setPage(controller_->rawPage() - along(d.delta) / extent);
  }
  // The page nearest the view's middle: a drag past half a page turns it, less springs back.
  void dragEnd() {
    (void)controller_->animateToPage(int(std::lround(controller_->rawPage())),
                                     widget().props.snapDuration, Curves::easeOut);
  }

  std::shared_ptr<PageController> controller_;
  base::Listenable::ListenerId listener_ = 0;
  std::set<int> seen_;
  int reported_ = 0;
};

std::shared_ptr<StateBase> PageViewWidget::createState() const {
  return std::make_shared<PageViewState>();
}

}  // namespace

Widget PageView(PageViewProps p) {
  return make<PageViewWidget>(std::move(p));
}

}  // namespace ui
